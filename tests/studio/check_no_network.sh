#!/bin/sh
# Fails when any of the given programs or modules needs Qt's network module,
# directly or through another library: the program makes no network request.
#   check_no_network.sh FILE...
status=0
for file in "$@"; do
  if ! deps="$(ldd "$file" 2>&1)"; then
    echo "check_no_network: cannot read the libraries of $file: $deps" >&2
    status=1
    continue
  fi
  if printf '%s\n' "$deps" | grep -q 'libQt6Network'; then
    echo "check_no_network: $file needs libQt6Network" >&2
    status=1
  fi
done
exit $status
