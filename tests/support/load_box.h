#pragma once
// Loads one box class from a byte fixture, collecting its reports.
#include <functional>
#include <memory>

#include "box_builder.h"
#include "capture.h"
#include "load_atom.h"

namespace tessaly::test {

template <typename T>
struct LoadedBox {
  std::unique_ptr<ReportCollector> reports = std::make_unique<ReportCollector>();
  std::unique_ptr<T> box;
  HRESULT result = E_FAIL;
  T* operator->() const { return box.get(); }
};

// size < 0: hand over every byte; otherwise only the first size bytes.
// prepare, when given, runs on the new box before it loads.
template <typename T>
LoadedBox<T> LoadBox(const Bytes& bytes, std::int64_t size = -1, std::int64_t offset = 0x40,
                     const std::function<void(T&)>& prepare = {}) {
  LoadedBox<T> l;
  l.box = std::make_unique<T>(nullptr);
  if (prepare) prepare(*l.box);
  l.result = LoadReporting(*l.box, *l.reports, bytes, size, offset);
  return l;
}

// Writes a box into a buffer of its own size.
inline Bytes SaveBox(const TQTBaseAtom& atom, std::int64_t size, HRESULT expected = S_OK) {
  Bytes out(static_cast<std::size_t>(size), 0xEE);
  const HRESULT hr = atom.SaveToMemory(out.data(), size);
  if (hr != expected) out.clear();
  return out;
}

}  // namespace tessaly::test
