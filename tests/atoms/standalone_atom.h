#pragma once
// Loads one atom class standalone from bytes, collecting its reports.
#include <memory>
#include <utility>

#include "atoms/base_atom.h"
#include "box_builder.h"
#include "capture.h"
#include "load_atom.h"

namespace tessaly::test {

template <class T>
using StandaloneAtom = LoadedAtom<T>;

template <class T, class... Args>
std::unique_ptr<StandaloneAtom<T>> LoadStandalone(const Bytes& bytes, std::int64_t offset, Args&&... args) {
  return LoadAtom<T>(bytes, -1, offset, std::forward<Args>(args)...);
}

// Loads bytes as T, writes it back into a block of the same size and answers
// that block (empty when the write failed).
template <class T>
Bytes WriteBackStandalone(const Bytes& bytes) {
  T atom(nullptr);
  if (atom.LoadFromMemory(bytes.data(), static_cast<std::int64_t>(bytes.size())) != S_OK) return {};
  Bytes out(bytes.size(), 0xCC);
  if (atom.SaveToMemory(out.data(), static_cast<std::int64_t>(out.size())) != S_OK) return {};
  return out;
}

}  // namespace tessaly::test
