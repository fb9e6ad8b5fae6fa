#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <atomic>
#include <typeinfo>
#include <vector>

#include "atoms/box_header.h"
#include "atoms/byte_io.h"
#include "atoms/check_numbers.h"
#include "atoms/fourcc.h"
#include "atoms/utility.h"
#include "platform/callbacks.h"
#include "platform/hresult.h"

namespace tessaly {

// Sends a UTF-8 message for the whole file (stream -1) through report;
// E_FAIL when no report function is set.
HRESULT SendReport(const TReportFunction& report, std::int32_t module, std::int32_t reportType,
                   std::int32_t validationID, std::string_view message);

class TQTBaseAtom;

// The report and progress callbacks of atoms: one pair is shared by an atom
// and the children it loads, so a tree of atoms holds one between them.
struct TAtomCallbacks {
  TReportFunction Report;
  TProgressMessageFunction Progress;
  std::atomic<std::int32_t> Uses{1};
};

// atom as a T, or nullptr: the exact class is tried first, since an atom is
// nearly always of the class its code makes, then any class derived from T.
template <typename T, typename A>
T* AtomAs(A* atom) {
  if (atom == nullptr) return nullptr;
  if (typeid(*atom) == typeid(T)) return static_cast<T*>(atom);
  return dynamic_cast<T*>(atom);
}

// Base of every atom (box) in memory, and the class of every atom whose type
// the model does not know (a header-only atom).
class TQTBaseAtom {
 public:
  explicit TQTBaseAtom(TQTBaseAtom* owner = nullptr);
  virtual ~TQTBaseAtom();
  TQTBaseAtom(const TQTBaseAtom&) = delete;
  TQTBaseAtom& operator=(const TQTBaseAtom&) = delete;

  // Copies header and offset from source into this childless atom, which
  // takes its place at the end of newOwner's children.
  virtual HRESULT AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner);
  // data points at the atom's size field; size is the atom's byte count.
  virtual HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size);
  // Writes the header (and, in classes that can, the body) into a buffer of
  // the atom's size.
  virtual HRESULT SaveToMemory(std::uint8_t* data, std::int64_t size) const;
  virtual std::string GetAtomName() const;

  std::uint32_t AtomSize() const { return FAtomSize; }
  void SetAtomSize(std::uint32_t v) { FAtomSize = v; }
  std::uint32_t AtomType() const { return FAtomType; }
  void SetAtomType(std::uint32_t v) { FAtomType = v; }
  std::int64_t AtomExtendedSize() const { return FAtomExtendedSize; }
  void SetAtomExtendedSize(std::int64_t v) { FAtomExtendedSize = v; }
  TQTBaseAtom* OwnerAtom() const { return FOwnerAtom; }
  void SetOwnerAtom(TQTBaseAtom* owner) { FOwnerAtom = owner; }
  std::int64_t AtomOffset() const { return FAtomOffset; }
  void SetAtomOffset(std::int64_t v) { FAtomOffset = v; }

  // The 64-bit size: the extended size when the size field is 0 or 1.
  std::int64_t GetAtomSize() const;
  // 16 with a 64-bit size, else 8.
  std::int64_t HeaderSize() const { return FAtomSize == 1 ? 16 : 8; }
  int GetAtomIndex() const;
  int AtomIndex() const { return GetAtomIndex(); }

  const std::vector<std::unique_ptr<TQTBaseAtom>>& ChildAtoms() const { return FChildAtoms; }
  int ChildCount() const { return static_cast<int>(FChildAtoms.size()); }
  TQTBaseAtom* ChildAtom(int index) const;
  TQTBaseAtom* AddChildAtom(std::unique_ptr<TQTBaseAtom> atom);
  std::unique_ptr<TQTBaseAtom> ExtractChildAtom(int index);
  void ClearChildAtoms();

  bool FindAtom(std::uint32_t atomType, TQTBaseAtom*& atom) const;
  bool FindAtomEx(std::uint32_t atomType, int startAtomIndex, TQTBaseAtom*& atom, int& atomIndex) const;
  // The first direct child of this type, when it is of class T.
  template <typename T>
  T* FindChild(std::uint32_t atomType) const {
    TQTBaseAtom* a = nullptr;
    return FindAtom(atomType, a) ? AtomAs<T>(a) : nullptr;
  }

  // Offset from the owner's offset, header and elder siblings' sizes.
  std::int64_t CalculateAtomOffset() const;
  // Names from the outermost owner down, joined by "-", then the offset part.
  std::string GetAtomPathString() const;

  HRESULT SetReportFunction(TReportFunction reportFunction);
  HRESULT SetProgressFunction(TProgressMessageFunction progressFunction);
  TReportFunction ReportFunction() const { return FCallbacks != nullptr ? FCallbacks->Report : TReportFunction(); }
  TProgressMessageFunction ProgressFunction() const {
    return FCallbacks != nullptr ? FCallbacks->Progress : TProgressMessageFunction();
  }
  // Takes both callbacks of owner, sharing its pair.
  void TakeCallbacksOf(const TQTBaseAtom& owner);

  HRESULT Report(std::int32_t module, std::int32_t reportType, std::int32_t validationID,
                 std::string_view message) const;
  // Module 32, type Error.
  HRESULT ReportError(std::int32_t validationID, std::string_view message) const;
  // "Incomplete xxxx atom/box. Atom/Box path: <path>"
  HRESULT ReportIncompleteAtom(std::int32_t validationID) const;
  // "Incomplete xxxx box. Box path: <path>"
  HRESULT ReportIncompleteBox(std::int32_t validationID) const;

 protected:
  std::uint32_t FAtomSize = 0;
  std::uint32_t FAtomType = 0;
  std::int64_t FAtomExtendedSize = 0;
  TQTBaseAtom* FOwnerAtom = nullptr;
  std::vector<std::unique_ptr<TQTBaseAtom>> FChildAtoms;
  std::int64_t FAtomOffset = 0;

 private:
  // Both callbacks, shared; nullptr while neither is set.
  TAtomCallbacks* FCallbacks = nullptr;
  void SetCallbacks(TReportFunction report, TProgressMessageFunction progress);
  void ReleaseCallbacks();
};

// Creates the class of a known child type. trackType is the handler subtype
// (read big-endian) that media containers hand down; most classes ignore it.
using TAtomFactory = std::unique_ptr<TQTBaseAtom> (*)(TQTBaseAtom* owner, std::uint32_t trackType);

template <typename T>
std::unique_ptr<TQTBaseAtom> CreateAtom(TQTBaseAtom* owner, std::uint32_t trackType) {
  if constexpr (std::is_constructible_v<T, TQTBaseAtom*, std::uint32_t>) {
    return std::make_unique<T>(owner, trackType);
  } else {
    (void)trackType;
    return std::make_unique<T>(owner);
  }
}

// One row of a container's table of known children.
struct TChildRow {
  std::uint32_t Type;
  TAtomFactory Create;
};

const TChildRow* FindChildRow(std::span<const TChildRow> table, std::uint32_t type);

// How a container words its reports.
struct TContainerReports {
  std::int32_t IncompleteID = QT_UNNUMBERED_REPORT;
  // Put in front of the container's path, e.g. "Incomplete moov atom/box. Atom/Box path: ".
  std::string_view IncompleteText;
  // Written before the incomplete report when set.
  std::string_view IncompleteDebugLine;
  std::int32_t ZeroLengthID = QT_ATOM_WITH_ZERO_LENGTH_CHECK;
  // Filled with the container's own offset.
  std::string_view ZeroLengthText = "Atom/Box with zero length found at 0x{:08X} .";
  // The loop ends silently when fewer bytes remain (udta: 5).
  int MinRemaining = 4;
};

// Why the child loop met a header it could not take.
enum class TChildLoopStop {
  ShortHeader,  // too few bytes left for the header
  ZeroSize,     // size 0, or a 64-bit size of 2^63 or more
  Overrun,      // the child runs past the bytes
  Undersized,   // the child is smaller than its own header
};

// What differs between the walks over children.
struct TChildLoopPolicy {
  // Fewer bytes left end the loop without a stop.
  std::int64_t MinRemaining = 4;
  // A size field of 1 announces a 64-bit size; else it is a size below the header.
  bool LargeSizes = true;
  // A child smaller than its header is kept header-only and stepped over;
  // else it ends the loop.
  bool StepOverUndersized = true;
};

// The child loop: turns bytes into children of owner; bytesOffset is the
// file offset of bytes[0], so every child's offset is where it stands. The
// loop steps by each child's declared size whatever the child read, and
// never past the bytes. create answers the class for a type (nullptr:
// header-only); added is told of each child after it was added; stopped is
// told why the loop ended early, and of each undersized child stepped over.
template <typename Create, typename Added, typename Stopped>
void LoadChildBoxes(TQTBaseAtom& owner, std::span<const std::uint8_t> bytes, std::int64_t bytesOffset,
                    const TChildLoopPolicy& policy, Create&& create, Added&& added, Stopped&& stopped);

// A loaded child: given owner's callbacks and its file offset, read from
// data[0, size) and added to owner.
TQTBaseAtom* LoadChild(TQTBaseAtom& owner, std::unique_ptr<TQTBaseAtom> child, const std::uint8_t* data,
                       std::int64_t size, std::int64_t offset);

// The container loop over data[start, size) with the container's reports:
// a malformed header ends it with the container's incomplete or zero-length
// report. Answers S_OK after a normal end or a reported stop.
template <typename Create, typename Added>
HRESULT LoadChildAtoms(TQTBaseAtom& container, const std::uint8_t* data, std::int64_t size,
                       std::int64_t start, const TContainerReports& reports, Create&& create,
                       Added&& added);

// The boxes (32-bit sizes only) that follow a body's own fields, the first at
// firstOffset in the file: a type in rows loads through its class, any other
// becomes a header-only atom. A box below 8 bytes ends the walk; one running
// past the end ends it after overrun().
template <typename Overrun>
void LoadTrailingBoxes(TQTBaseAtom& owner, const std::uint8_t* data, std::int64_t size, std::int64_t firstOffset,
                       std::span<const TChildRow> rows, Overrun&& overrun);

// A container whose children come from one table of known types.
class TQTContainerAtom : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;

 protected:
  virtual std::span<const TChildRow> ChildTable() const = 0;
  virtual const TContainerReports& Reports() const = 0;
  // Track type handed to the children's factories.
  virtual std::uint32_t ChildTrackType() const { return 0; }
  // Where the first child starts (after any leading fields).
  virtual std::int64_t ChildrenStart(const std::uint8_t* data, std::int64_t size) const;
  virtual std::unique_ptr<TQTBaseAtom> CreateChild(std::uint32_t type);
  virtual void ClearShortcuts() {}
  virtual void ChildAdded(TQTBaseAtom* child) { (void)child; }
  // Name used in the guard's debug line ("TQTmoovAtom").
  virtual std::string_view ClassName() const = 0;
};

// ---- implementation of the loop templates ----

namespace detail {
HRESULT ReportContainerIncomplete(TQTBaseAtom& container, const TContainerReports& reports);
HRESULT ReportContainerZeroLength(TQTBaseAtom& container, const TContainerReports& reports);
std::unique_ptr<TQTBaseAtom> MakeHeaderOnlyAtom(TQTBaseAtom& owner, const TBoxHeader& header, std::int64_t offset);
// The bytes from start on; none when start lies outside.
inline std::span<const std::uint8_t> BytesFrom(const std::uint8_t* data, std::int64_t size, std::int64_t start) {
  if (data == nullptr || start < 0 || start >= size) return {};
  return {data + start, static_cast<std::size_t>(size - start)};
}
}  // namespace detail

template <typename Create, typename Added, typename Stopped>
void LoadChildBoxes(TQTBaseAtom& owner, std::span<const std::uint8_t> bytes, std::int64_t bytesOffset,
                    const TChildLoopPolicy& policy, Create&& create, Added&& added, Stopped&& stopped) {
  const auto size = static_cast<std::int64_t>(bytes.size());
  std::int64_t position = 0;
  while (size - position >= policy.MinRemaining) {
    const std::int64_t remaining = size - position;
    TBoxHeader header;
    if (ReadBoxHeader(bytes.subspan(static_cast<std::size_t>(position)), header, policy.LargeSizes) !=
        TBoxHeaderRead::Complete) {
      stopped(TChildLoopStop::ShortHeader);
      return;
    }
    const std::int64_t childSize = header.Size();
    if (childSize <= 0) {
      stopped(TChildLoopStop::ZeroSize);
      return;
    }
    if (childSize > remaining) {
      stopped(TChildLoopStop::Overrun);
      return;
    }
    const bool undersized = childSize < header.HeaderSize;
    if (undersized && !policy.StepOverUndersized) {
      stopped(TChildLoopStop::Undersized);
      return;
    }
    const std::uint8_t* p = bytes.data() + position;
    const std::int64_t offset = bytesOffset + position;
    std::unique_ptr<TQTBaseAtom> child;
    if (!undersized) child = create(header.Type);
    TQTBaseAtom* raw = child ? LoadChild(owner, std::move(child), p, childSize, offset)
                             : owner.AddChildAtom(detail::MakeHeaderOnlyAtom(owner, header, offset));
    if (undersized) stopped(TChildLoopStop::Undersized);
    added(raw);
    position += childSize;
  }
}

template <typename Create, typename Added>
HRESULT LoadChildAtoms(TQTBaseAtom& container, const std::uint8_t* data, std::int64_t size,
                       std::int64_t start, const TContainerReports& reports, Create&& create,
                       Added&& added) {
  TChildLoopPolicy policy;
  policy.MinRemaining = reports.MinRemaining;
  LoadChildBoxes(container, detail::BytesFrom(data, size, start), container.AtomOffset() + start, policy,
                 std::forward<Create>(create), std::forward<Added>(added), [&](TChildLoopStop stop) {
                   if (stop == TChildLoopStop::ZeroSize) detail::ReportContainerZeroLength(container, reports);
                   else detail::ReportContainerIncomplete(container, reports);
                 });
  return S_OK;
}

template <typename Overrun>
void LoadTrailingBoxes(TQTBaseAtom& owner, const std::uint8_t* data, std::int64_t size, std::int64_t firstOffset,
                       std::span<const TChildRow> rows, Overrun&& overrun) {
  TChildLoopPolicy policy;
  policy.MinRemaining = 8;
  policy.LargeSizes = false;
  policy.StepOverUndersized = false;
  LoadChildBoxes(
      owner, detail::BytesFrom(data, size, 0), firstOffset, policy,
      [&](std::uint32_t type) {
        const TChildRow* row = FindChildRow(rows, type);
        return row != nullptr ? row->Create(&owner, 0) : nullptr;
      },
      [](TQTBaseAtom*) {},
      [&](TChildLoopStop stop) {
        if (stop == TChildLoopStop::Overrun) overrun();
      });
}

}  // namespace tessaly
