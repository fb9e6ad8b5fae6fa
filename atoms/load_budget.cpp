/*
 * Turns a file's size into two allowances and hands them out until they run out. A scope finds the
 * budget by climbing the owners to the root, and uses its own when that root is not a parsed file.
 */
#include "atoms/load_budget.h"

#include <algorithm>
#include <limits>

namespace tessaly {
namespace {

std::int64_t Allowance(std::int64_t base, std::int64_t bytes, std::int64_t perByte) {
  bytes = std::max<std::int64_t>(bytes, 0);
  // Dividing first avoids overflow; huge sizes get the maximum. With base 1,048,576 and 8 per
  // byte, 1,000 bytes give 1,056,576.
  if (bytes > (std::numeric_limits<std::int64_t>::max() - base) / perByte) return std::numeric_limits<std::int64_t>::max();
  return base + bytes * perByte;
}

}  // namespace

TLoadBudget::TLoadBudget(std::int64_t fileBytes)
    : FParameterSetBytes(Allowance(kParameterSetBytesBase, fileBytes, kParameterSetBytesPerByte)),
      FUnbackedSamples(kUnbackedSamplesBase + std::max<std::int64_t>(fileBytes, 0) / kBytesPerUnbackedSample) {}

bool TLoadBudget::TakeParameterSetBytes(std::int64_t bytes) {
  // A negative request would raise the balance if subtracted.
  if (bytes < 0 || bytes > FParameterSetBytes) return false;
  FParameterSetBytes -= bytes;
  return true;
}

bool TLoadBudget::TakeUnbackedSample() {
  if (FUnbackedSamples <= 0) return false;
  --FUnbackedSamples;
  return true;
}

TLoadBudget* FindLoadBudget(TQTBaseAtom& atom) {
  TQTBaseAtom* root = &atom;
  while (root->OwnerAtom() != nullptr) root = root->OwnerAtom();
  auto* file = dynamic_cast<TQTRootAtom*>(root);
  return file != nullptr ? &file->Budget() : nullptr;
}

TBudgetScope::TBudgetScope(TQTBaseAtom& atom, std::int64_t ownBytes) : FOwn(ownBytes) {
  FBudget = FindLoadBudget(atom);
  if (FBudget == nullptr) FBudget = &FOwn;
}

}  // namespace tessaly
