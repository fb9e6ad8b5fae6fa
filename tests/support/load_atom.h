#pragma once
// Loads one atom class from a byte fixture with a report collector attached.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "atoms/base_atom.h"
#include "capture.h"

namespace tessaly::test {

template <typename T>
struct LoadedAtom {
  std::unique_ptr<T> atom;
  ReportCollector reports;
  HRESULT result = E_FAIL;
  T* operator->() const { return atom.get(); }
};

// Sets atom's offset and report function, then loads it; size < 0 hands the
// whole buffer.
inline HRESULT LoadReporting(TQTBaseAtom& atom, ReportCollector& reports, const std::vector<std::uint8_t>& bytes,
                             std::int64_t size, std::int64_t offset) {
  atom.SetAtomOffset(offset);
  atom.SetReportFunction(reports.Function());
  return atom.LoadFromMemory(bytes.data(), size < 0 ? static_cast<std::int64_t>(bytes.size()) : size);
}

// size < 0 hands the whole buffer; args go to T's constructor after the parent.
template <typename T, typename... Args>
std::unique_ptr<LoadedAtom<T>> LoadAtom(const std::vector<std::uint8_t>& bytes, std::int64_t size = -1,
                                        std::int64_t offset = 0x100, Args&&... args) {
  auto l = std::make_unique<LoadedAtom<T>>();
  l->atom = std::make_unique<T>(nullptr, std::forward<Args>(args)...);
  l->result = LoadReporting(*l->atom, l->reports, bytes, size, offset);
  return l;
}

// At offset 0, where the fixture stands for a whole file.
template <typename T>
std::unique_ptr<LoadedAtom<T>> LoadAtomAtZero(const std::vector<std::uint8_t>& bytes) {
  return LoadAtom<T>(bytes, -1, 0);
}

// Loads bytes as T with no report function, for tests of what it shows.
template <typename T, typename... Args>
std::unique_ptr<T> LoadAtomQuietly(const std::vector<std::uint8_t>& bytes, std::int64_t offset = 0, Args&&... args) {
  auto atom = std::make_unique<T>(nullptr, std::forward<Args>(args)...);
  atom->SetAtomOffset(offset);
  atom->LoadFromMemory(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  return atom;
}

// Writes atom into a buffer of its declared size.
inline std::vector<std::uint8_t> SaveAtom(const TQTBaseAtom& atom, HRESULT* result = nullptr) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(atom.GetAtomSize()), 0xEE);
  const HRESULT hr = atom.SaveToMemory(out.data(), static_cast<std::int64_t>(out.size()));
  if (result != nullptr) *result = hr;
  return out;
}

}  // namespace tessaly::test
