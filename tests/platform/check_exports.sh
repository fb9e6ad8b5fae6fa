#!/usr/bin/env bash
# check_exports.sh LIBRARY SYMBOL...: the library's dynamic symbol table
# defines exactly the given symbols (sanitizer run-time hooks aside).
set -euo pipefail
library="$1"
shift
expected="$(printf '%s\n' "$@" | sort)"
defined="$(nm -D --defined-only "$library" | awk '{print $NF}' |
           grep -v -E '^(__asan|__ubsan|__tsan|__sanitizer|__lsan)' | sort)"
if [ "$defined" != "$expected" ]; then
  echo "$library exports:"
  echo "$defined"
  echo "expected only:"
  echo "$expected"
  exit 1
fi
echo "$library exports only: $*"
