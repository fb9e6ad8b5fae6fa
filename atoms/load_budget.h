#pragma once
// What one file's bytes allow the records made from them to cost. Records
// whose count the bytes do not bound (parsed parameter sets, samples that a
// count alone claims) draw on one budget per file, so no input, however
// crafted, costs memory far beyond its size.
#include <cstdint>

#include "atoms/base_atom.h"

namespace tessaly {

class TLoadBudget {
 public:
  // Parameter-set entries and their parsed records: eight bytes of memory
  // for each byte, and 1 MiB for any file.
  static constexpr std::int64_t kParameterSetBytesPerByte = 8;
  static constexpr std::int64_t kParameterSetBytesBase = 1 << 20;
  // Samples listed without table bytes behind them: one for each 16 bytes,
  // and 100,000 for any file.
  static constexpr std::int64_t kBytesPerUnbackedSample = 16;
  static constexpr std::int64_t kUnbackedSamplesBase = 100000;

  explicit TLoadBudget(std::int64_t fileBytes);

  // Takes bytes from the parameter-set allowance; false (nothing taken) when
  // too few are left.
  bool TakeParameterSetBytes(std::int64_t bytes);
  // One sample listed by its count alone; false when none is left.
  bool TakeUnbackedSample();
  std::int64_t UnbackedSamplesLeft() const { return FUnbackedSamples; }

 private:
  std::int64_t FParameterSetBytes;
  std::int64_t FUnbackedSamples;
};

// The header-less root of a parsed file: its children are the top-level
// atoms, and it holds the file's budget.
class TQTRootAtom final : public TQTBaseAtom {
 public:
  explicit TQTRootAtom(std::int64_t fileBytes) : TQTBaseAtom(nullptr), FBudget(fileBytes) {}
  TLoadBudget& Budget() { return FBudget; }

 private:
  TLoadBudget FBudget;
};

// The budget of the parsed file that atom belongs to, or nullptr for an atom
// outside one (a box loaded on its own).
TLoadBudget* FindLoadBudget(TQTBaseAtom& atom);

// The file's budget, or else one of the atom's own bytes held by the scope.
class TBudgetScope {
 public:
  TBudgetScope(TQTBaseAtom& atom, std::int64_t ownBytes);
  TLoadBudget& operator*() { return *FBudget; }
  TLoadBudget* operator->() { return FBudget; }

 private:
  TLoadBudget FOwn;
  TLoadBudget* FBudget;
};

}  // namespace tessaly
