/*
 * Keeps atoms as a tree in which a parent owns its children, and reads, writes, locates and names
 * them. A container's load reads its own header and then walks the bytes behind it; LoadChild
 * prepares a child, loads it, which may recurse, and adds it to the parent. Types without a row in
 * the container's table become header-only atoms. Problems in the data go to the report callback
 * with the atom's path, and a load can still answer S_OK after them, so its result does not tell
 * whether the data was well formed.
 */
#include "atoms/base_atom.h"

#include <fmt/format.h>

#include "atoms/check_numbers.h"
#include "atoms/module_kinds.h"
#include "atoms/record_io.h"
#include "atoms/utility.h"
#include "platform/debug_log.h"
#include "platform/text.h"

namespace tessaly {

TQTBaseAtom::TQTBaseAtom(TQTBaseAtom* owner) : FOwnerAtom(owner) {}

TQTBaseAtom::~TQTBaseAtom() {
  // The children go first; each lets go of the pair it shares.
  FChildAtoms.clear();
  ReleaseCallbacks();
}

void TQTBaseAtom::ReleaseCallbacks() {
  // fetch_sub returns the count before the decrement, so 1 means this atom was the last holder.
  // The acquire-release order makes the other holders' use of the pair complete before it is
  // deleted.
  if (FCallbacks != nullptr && FCallbacks->Uses.fetch_sub(1, std::memory_order_acq_rel) == 1) delete FCallbacks;
  FCallbacks = nullptr;
}

void TQTBaseAtom::SetCallbacks(TReportFunction report, TProgressMessageFunction progress) {
  if (FCallbacks != nullptr && FCallbacks->Report == report && FCallbacks->Progress == progress) return;
  // A shared pair is replaced, not changed, so atoms that still share the old one keep their
  // callbacks. The new functions came in by value and outlive the release.
  ReleaseCallbacks();
  if (!report && !progress) return;
  FCallbacks = new TAtomCallbacks{report, progress};
}

void TQTBaseAtom::TakeCallbacksOf(const TQTBaseAtom& owner) {
  // Without this test an atom given itself could delete the pair and then take it back.
  if (owner.FCallbacks == FCallbacks) return;
  ReleaseCallbacks();
  FCallbacks = owner.FCallbacks;
  if (FCallbacks != nullptr) FCallbacks->Uses.fetch_add(1, std::memory_order_relaxed);
}

HRESULT TQTBaseAtom::AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) {
  return Guarded("TQTBaseAtom.AssignAtom", E_FAIL, [&] {
    if (!FChildAtoms.empty()) {
      DebugLog("rqv: Error in TQTBaseAtom.AssignAtom - child atoms/boxes must be empty.");
      return E_FAIL;
    }
    if (source == nullptr) return E_FAIL;
    FAtomSize = source->FAtomSize;
    FAtomType = source->FAtomType;
    FAtomExtendedSize = source->FAtomExtendedSize;
    FAtomOffset = source->FAtomOffset;
    FOwnerAtom = newOwner;
    // FOwnerAtom must be newOwner by now. While this atom is not yet in that owner's list, the sum
    // covers all the children and gives the position after the last; without an owner it is 0.
    FAtomOffset = CalculateAtomOffset();
    return S_OK;
  });
}

HRESULT TQTBaseAtom::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TQTBaseAtom.LoadFromMemory", E_FAIL, [&] {
    ByteReader r(data, size);
    FAtomSize = r.u32();
    FAtomType = r.fourcc();
    // A reload must not keep an earlier 64-bit size, because ChildrenStart takes a nonzero value
    // as the sign of a 16-byte header.
    FAtomExtendedSize = 0;
    if (FAtomSize == 1) {
      FAtomExtendedSize = static_cast<std::int64_t>(r.u64());
      if (FAtomExtendedSize == 0) {
        ReportError(QT_BASE_ATOM_EXTENDED_SIZE_CHECK,
                    "Invalid base atom/box extended size = 0. Atom/Box path: " + GetAtomPathString());
        DebugLog("rqv: Error in TQTBaseAtom.LoadFromMemory - invalid atom/box extended size.");
      }
    }
    if (const TProgressMessageFunction progress = ProgressFunction()) {
      std::string line = "Loading ";
      line += FourCCToString(FAtomType);
      line += " atom/box : ";
      line += GetAtomPathString();
      progress(line);
    }
    return S_OK;
  });
}

HRESULT TQTBaseAtom::SaveToMemory(std::uint8_t* data, std::int64_t size) const {
  return Guarded("TQTBaseAtom.SaveToMemory", E_FAIL, [&] {
    ByteWriter w(data, size);
    w.u32(FAtomSize);
    w.putFourcc(FAtomType);
    // Follows the same rule as loading: the header takes 16 bytes when the size field is 1, else
    // 8.
    if (FAtomSize == 1) w.u64(FAtomExtendedSize);
    if (!w.ok()) return InvalidBlockSize("TQTBaseAtom");
    return S_OK;
  });
}

std::string TQTBaseAtom::GetAtomName() const { return FourCCToString(FAtomType); }

std::int64_t TQTBaseAtom::GetAtomSize() const {
  // A size field of 24 gives 24; a field of 1 with an extended size of 5000000000 gives the
  // latter. An atom loaded with a field of 0 answers 0, as loading clears the extended size.
  if (FAtomSize == 0 || FAtomSize == 1) return FAtomExtendedSize;
  return FAtomSize;
}

int TQTBaseAtom::GetAtomIndex() const {
  if (FOwnerAtom == nullptr) return -1;
  const auto& list = FOwnerAtom->FChildAtoms;
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].get() == this) return static_cast<int>(i);
  return -1;
}

TQTBaseAtom* TQTBaseAtom::ChildAtom(int index) const {
  if (index < 0 || index >= ChildCount()) return nullptr;
  return FChildAtoms[static_cast<std::size_t>(index)].get();
}

TQTBaseAtom* TQTBaseAtom::AddChildAtom(std::unique_ptr<TQTBaseAtom> atom) {
  if (!atom) return nullptr;
  atom->FOwnerAtom = this;
  FChildAtoms.push_back(std::move(atom));
  return FChildAtoms.back().get();
}

std::unique_ptr<TQTBaseAtom> TQTBaseAtom::ExtractChildAtom(int index) {
  if (index < 0 || index >= ChildCount()) return nullptr;
  auto it = FChildAtoms.begin() + index;
  std::unique_ptr<TQTBaseAtom> atom = std::move(*it);
  FChildAtoms.erase(it);
  // Only the owner link is cut. The atom keeps its offset and its share of the callbacks, and the
  // remaining siblings keep their offsets.
  atom->FOwnerAtom = nullptr;
  return atom;
}

void TQTBaseAtom::ClearChildAtoms() { FChildAtoms.clear(); }

// Looks at direct children only and leaves atom untouched when it finds none, so callers must set
// it beforehand or test the result.
bool TQTBaseAtom::FindAtom(std::uint32_t atomType, TQTBaseAtom*& atom) const {
  for (const auto& child : FChildAtoms) {
    if (child->FAtomType == atomType) {
      atom = child.get();
      return true;
    }
  }
  return false;
}

bool TQTBaseAtom::FindAtomEx(std::uint32_t atomType, int startAtomIndex, TQTBaseAtom*& atom,
                             int& atomIndex) const {
  // A negative start counts as 0. To go through several children of one type, pass the last
  // atomIndex plus 1.
  for (int i = startAtomIndex < 0 ? 0 : startAtomIndex; i < ChildCount(); ++i) {
    if (FChildAtoms[static_cast<std::size_t>(i)]->FAtomType == atomType) {
      atom = FChildAtoms[static_cast<std::size_t>(i)].get();
      atomIndex = i;
      return true;
    }
  }
  return false;
}

std::int64_t TQTBaseAtom::CalculateAtomOffset() const {
  if (FOwnerAtom == nullptr) return 0;
  std::int64_t offset = FOwnerAtom->FAtomOffset;
  // An owner that itself has no owner adds no header. With an owner at 100, an 8-byte header and
  // elder siblings of 24 and 40 bytes, the result is 172; directly under a root at 0 it is 64.
  if (FOwnerAtom->FOwnerAtom != nullptr) offset += FOwnerAtom->HeaderSize();
  for (const auto& sibling : FOwnerAtom->FChildAtoms) {
    if (sibling.get() == this) break;
    offset += sibling->GetAtomSize();
  }
  return offset;
}

std::string TQTBaseAtom::GetAtomPathString() const {
  // The atom always names itself (a four-NUL terminator has type 0 too).
  const TQTBaseAtom* chain[32];
  std::size_t depth = 0;
  std::vector<const TQTBaseAtom*> deeper;
  // The walk goes upwards, so chain gets the 32 innermost atoms and deeper the outer ones. An
  // ancestor of type 0 ends the path and is not named.
  for (const TQTBaseAtom* a = this; a != nullptr && (a == this || a->FAtomType != 0); a = a->FOwnerAtom) {
    if (depth < std::size(chain)) chain[depth++] = a;
    else deeper.push_back(a);
  }
  std::string path;
  path.reserve(5 * (depth + deeper.size()) + 29);
  // Both lists run from inner to outer, so each is read backwards, deeper first.
  for (auto it = deeper.rbegin(); it != deeper.rend(); ++it) {
    if (!path.empty()) path += '-';
    path += (*it)->GetAtomName();
  }
  for (std::size_t i = depth; i-- > 0;) {
    if (!path.empty()) path += '-';
    path += chain[i]->GetAtomName();
  }
  if (FAtomOffset != 0) {
    // " (Offset: 0x" + 16 upper-case hexadecimal digits + ")"
    char text[29] = " (Offset: 0x";
    // The literal fills indexes 0 to 11 and the digits 12 to 27. Once the bracket is at 28 there
    // is no terminating NUL, hence the explicit length in append.
    WriteHexDigits(text + 12, static_cast<std::uint64_t>(FAtomOffset), 16);
    text[28] = ')';
    path.append(text, 29);
  }
  return path;
}

HRESULT TQTBaseAtom::SetReportFunction(TReportFunction reportFunction) {
  SetCallbacks(reportFunction, ProgressFunction());
  return S_OK;
}

HRESULT TQTBaseAtom::SetProgressFunction(TProgressMessageFunction progressFunction) {
  SetCallbacks(ReportFunction(), progressFunction);
  return S_OK;
}

HRESULT SendReport(const TReportFunction& report, std::int32_t module, std::int32_t reportType,
                   std::int32_t validationID, std::string_view message) {
  if (!report) return E_FAIL;
  const std::u16string text = Utf8ToUtf16(message);
  // The pointer is good only until report returns, as text is a local string.
  return report(module, reportType, text.c_str(), validationID, -1);
}

HRESULT TQTBaseAtom::Report(std::int32_t module, std::int32_t reportType, std::int32_t validationID,
                            std::string_view message) const {
  return SendReport(ReportFunction(), module, reportType, validationID, message);
}

HRESULT TQTBaseAtom::ReportError(std::int32_t validationID, std::string_view message) const {
  return Report(MODULE_QUICKTIME, REPORT_ERROR, validationID, message);
}

HRESULT TQTBaseAtom::ReportIncompleteAtom(std::int32_t validationID) const {
  // Tested before the message is built, so no path is put together when nobody receives it.
  if (!ReportFunction()) return E_FAIL;
  return ReportError(validationID,
                     "Incomplete " + FourCCToString(FAtomType) + " atom/box. Atom/Box path: " + GetAtomPathString());
}

HRESULT TQTBaseAtom::ReportIncompleteBox(std::int32_t validationID) const {
  if (!ReportFunction()) return E_FAIL;
  return ReportError(validationID, "Incomplete " + FourCCToString(FAtomType) + " box. Box path: " + GetAtomPathString());
}

const TChildRow* FindChildRow(std::span<const TChildRow> table, std::uint32_t type) {
  for (const auto& row : table)
    if (row.Type == type) return &row;
  return nullptr;
}

TQTBaseAtom* LoadChild(TQTBaseAtom& owner, std::unique_ptr<TQTBaseAtom> child, const std::uint8_t* data,
                       std::int64_t size, std::int64_t offset) {
  // Offset and callbacks must be in place before the load: its messages use both, and a container
  // derives its children's offsets from its own.
  child->SetAtomOffset(offset);
  child->TakeCallbacksOf(owner);
  // The result is not looked at, so a child whose load fails still joins the tree. It joins after
  // loading, and until then GetAtomIndex answers -1 for it.
  child->LoadFromMemory(data, size);
  // The innermost box whose load ran out of memory names the failure.
  if (TAllocationWatch::FailedWithoutBox()) TAllocationWatch::NoteBox(child->GetAtomPathString());
  return owner.AddChildAtom(std::move(child));
}

namespace detail {

HRESULT ReportContainerIncomplete(TQTBaseAtom& container, const TContainerReports& reports) {
  // The debug line is written even when no report function is set.
  if (!reports.IncompleteDebugLine.empty()) DebugLog(reports.IncompleteDebugLine);
  if (!container.ReportFunction()) return E_FAIL;
  return container.ReportError(reports.IncompleteID,
                               std::string(reports.IncompleteText) + container.GetAtomPathString());
}

HRESULT ReportContainerZeroLength(TQTBaseAtom& container, const TContainerReports& reports) {
  if (!container.ReportFunction()) return E_FAIL;
  return container.ReportError(reports.ZeroLengthID,
                               fmt::format(fmt::runtime(reports.ZeroLengthText), container.AtomOffset()));
}

std::unique_ptr<TQTBaseAtom> MakeHeaderOnlyAtom(TQTBaseAtom& owner, const TBoxHeader& header, std::int64_t offset) {
  // The fields come from the header already parsed, so nothing is loaded and no progress line is
  // sent.
  auto atom = std::make_unique<TQTBaseAtom>(&owner);
  atom->SetAtomSize(header.SizeField);
  atom->SetAtomType(header.Type);
  atom->SetAtomExtendedSize(header.ExtendedSize);
  atom->SetAtomOffset(offset);
  atom->TakeCallbacksOf(owner);
  return atom;
}

}  // namespace detail

HRESULT TQTContainerAtom::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  const std::string where = std::string(ClassName()) + ".LoadFromMemory";
  return Guarded(where, E_FAIL, [&] {
    // Comes first because ChildrenStart depends on the extended size read here. The shortcuts are
    // cleared before the walk, since ChildAdded runs during it.
    TQTBaseAtom::LoadFromMemory(data, size);
    ClearShortcuts();
    return LoadChildAtoms(
        *this, data, size, ChildrenStart(data, size), Reports(),
        [this](std::uint32_t type) { return CreateChild(type); },
        [this](TQTBaseAtom* child) { ChildAdded(child); });
  });
}

std::int64_t TQTContainerAtom::ChildrenStart(const std::uint8_t*, std::int64_t) const {
  return FAtomExtendedSize != 0 ? 16 : 8;
}

std::unique_ptr<TQTBaseAtom> TQTContainerAtom::CreateChild(std::uint32_t type) {
  const TChildRow* row = FindChildRow(ChildTable(), type);
  // nullptr for an unknown type is not an error: the loop then keeps the child header-only and
  // steps over its bytes.
  return row ? row->Create(this, ChildTrackType()) : nullptr;
}

}  // namespace tessaly
