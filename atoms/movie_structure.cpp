/*
 * Gives the container atoms of a movie file what sets each apart: the child codes it knows with
 * their factories, the reports for damaged content, and direct pointers to often used children.
 * TQTContainerAtom is the common base, and the classes here plug into it by overriding ChildTable,
 * Reports, ClearShortcuts and ChildAdded. Shortcuts are plain pointers to children and own
 * nothing, so they have to be cleared before those children go away. The track atom goes further
 * and builds its sample list once its children have loaded, while udta and meta adjust how
 * children are created or found.
 */
#include "atoms/movie_structure.h"

#include <fmt/format.h>

#include "atoms/check_numbers.h"
#include "atoms/metadata.h"
#include "atoms/media_headers.h"
#include "atoms/movie_headers.h"
#include "atoms/sample_descriptions.h"
#include "atoms/fragments.h"
#include "atoms/protection_data.h"
#include "atoms/random_access.h"
#include "atoms/sample_tables.h"
#include "atoms/track_references.h"
#include "atoms/segments.h"
#include "atoms/utility.h"
#include "platform/debug_log.h"

namespace tessaly {
namespace {

// Sets shortcut to child when child is of the shortcut's class.
template <class T>
void TakeShortcut(TQTBaseAtom* child, T*& shortcut) {
  // A child of another class leaves the shortcut as it was. If two children of the same class
  // arrive, the later one replaces the earlier.
  if (auto* typed = dynamic_cast<T*>(child)) shortcut = typed;
}

// A row ties a four-character code to the factory for its class. A new child kind needs a row
// here, and, if the parent should reach it directly, also a shortcut that is set in ChildAdded and
// reset in ClearShortcuts.
constexpr TChildRow kMoovChildren[] = {
    {fourcc("mvhd"), CreateAtom<TQTmvhdAtom>},
    {fourcc("trak"), CreateAtom<TQTtrakAtom>},
    {fourcc("mvex"), CreateAtom<TMP4mvexBox>},
    {fourcc("meta"), CreateAtom<TMP4metaBox>},
    {fourcc("udta"), CreateAtom<TQTudtaAtom>},
    {fourcc("ctab"), CreateAtom<TQTctabAtom>},
    {fourcc("pssh"), CreateAtom<TMP4psshBox>},
};

// Shares the udta and meta rows with moov, so metadata of the movie and of a single track is
// parsed by the same classes.
constexpr TChildRow kTrakChildren[] = {
    {fourcc("tkhd"), CreateAtom<TQTtkhdAtom>},
    {fourcc("mdia"), CreateAtom<TQTmdiaAtom>},
    {fourcc("edts"), CreateAtom<TQTedtsAtom>},
    {fourcc("udta"), CreateAtom<TQTudtaAtom>},
    {fourcc("meta"), CreateAtom<TMP4metaBox>},
    {fourcc("tref"), CreateAtom<TMP4trefBox>},
    {fourcc("load"), CreateAtom<TQTloadAtom>},
    {fourcc("tapt"), CreateAtom<TMP4taptBox>},
};

constexpr TChildRow kMdiaChildren[] = {
    {fourcc("mdhd"), CreateAtom<TQTmdhdAtom>},
    {fourcc("hdlr"), CreateAtom<TQThdlrAtom>},
    {fourcc("minf"), CreateAtom<TQTminfAtom>},
};

// hdlr is listed here as well as under mdia. Both use the same class, so only the parent tells the
// two handlers apart, and track type lookups use the one under mdia.
constexpr TChildRow kMinfChildren[] = {
    {fourcc("vmhd"), CreateAtom<TQTvmhdAtom>},
    {fourcc("smhd"), CreateAtom<TQTsmhdAtom>},
    {fourcc("hdlr"), CreateAtom<TQThdlrAtom>},
    {fourcc("dinf"), CreateAtom<TQTdinfAtom>},
    {fourcc("stbl"), CreateAtom<TQTstblAtom>},
    {fourcc("nmhd"), CreateAtom<TMP4nmhdBox>},
    {fourcc("gmhd"), CreateAtom<TQTgmhdAtom>},
    {fourcc("hmhd"), CreateAtom<TMP4hmhdBox>},
    {fourcc("mvci"), CreateAtom<TMP4mvciBox>},
};

// Chunk offsets come in a 32-bit form, stco, and a 64-bit form, co64. Each has its own class and
// its own shortcut, so code that needs offsets must look at both.
constexpr TChildRow kStblChildren[] = {
    {fourcc("stsd"), CreateAtom<TQTstsdAtom>},
    {fourcc("stts"), CreateAtom<TQTsttsAtom>},
    {fourcc("ctts"), CreateAtom<TQTcttsAtom>},
    {fourcc("stss"), CreateAtom<TQTstssAtom>},
    {fourcc("stsc"), CreateAtom<TQTstscAtom>},
    {fourcc("stsz"), CreateAtom<TQTstszAtom>},
    {fourcc("stco"), CreateAtom<TQTstcoAtom>},
    {fourcc("co64"), CreateAtom<TQTco64Atom>},
    {fourcc("cslg"), CreateAtom<TQTcslgAtom>},
    {fourcc("sdtp"), CreateAtom<TMP4sdtpBox>},
    {fourcc("saiz"), CreateAtom<TMP4saizBox>},
    {fourcc("saio"), CreateAtom<TMP4saioBox>},
};

constexpr TChildRow kDinfChildren[] = {
    {fourcc("dref"), CreateAtom<TQTdrefAtom>},
};

constexpr TChildRow kEdtsChildren[] = {
    {fourcc("elst"), CreateAtom<TQTelstAtom>},
};

// Only fixed codes are listed. Text atoms, whose first byte is 0xA9, are handled in
// TQTudtaAtom::CreateChild.
constexpr TChildRow kUdtaChildren[] = {
    {fourcc("meta"), CreateAtom<TMP4metaBox>},
    // 3GPP files keep their tag boxes here.
    {fourcc("auth"), CreateAtom<TMP4authBox>},
    {fourcc("titl"), CreateAtom<TMP4titlBox>},
    {fourcc("dscp"), CreateAtom<TMP4dscpBox>},
    {fourcc("cprt"), CreateAtom<TMP4cprtBox>},
};

// The class of user data text atoms (codes beginning with 0xA9); header-only
// while none is set.
constexpr TAtomFactory kUdtaTextAtomFactory = CreateAtom<TQTudtatextAtom>;

constexpr TChildRow kMetaChildren[] = {
    {fourcc("hdlr"), CreateAtom<TQThdlrAtom>},
    {fourcc("dinf"), CreateAtom<TQTdinfAtom>},
    {fourcc("keys"), CreateAtom<TQTkeysAtom>},
    {fourcc("ilst"), CreateAtom<TQTilstAtom>},
};

constexpr TChildRow kMvexChildren[] = {
    {fourcc("mehd"), CreateAtom<TMP4mehdBox>},
    {fourcc("trex"), CreateAtom<TMP4trexBox>},
    {fourcc("leva"), CreateAtom<TMP4levaBox>},
    {fourcc("trep"), CreateAtom<TMP4trepBox>},
};

constexpr TChildRow kMfraChildren[] = {
    {fourcc("mfro"), CreateAtom<TMP4mfroBox>},
    {fourcc("tfra"), CreateAtom<TMP4tfraBox>},
};

// Fills the three common members at compile time and leaves the others at their defaults. The
// texts are held as views, so they must be string literals or other storage that outlives the
// reports.
constexpr TContainerReports ContainerReports(std::int32_t id, std::string_view text, std::string_view debugLine = {}) {
  TContainerReports r;
  r.IncompleteID = id;
  r.IncompleteText = text;
  r.IncompleteDebugLine = debugLine;
  return r;
}

constexpr TContainerReports kMoovReports =
    ContainerReports(QT_MOOV_COMPLETENESS, "Incomplete moov atom/box. Atom/Box path: ");
constexpr TContainerReports kTrakReports =
    ContainerReports(QT_TRAK_COMPLETENESS, "Incomplete trak atom/box. Atom/Box path: ");
constexpr TContainerReports kMdiaReports =
    ContainerReports(QT_MDIA_COMPLETENESS, "Incomplete mdia atom/box. Atom/Box path: ");
constexpr TContainerReports kMinfReports =
    ContainerReports(QT_MINF_COMPLETENESS, "Incomplete minf atom/box. Atom/Box path: ");
constexpr TContainerReports kStblReports =
    ContainerReports(QT_STBL_COMPLETENESS, "Incomplete stbl atom/box. Atom/Box path: ");
// Passes a debug line too, as the edts, meta and mfra reports do; the others leave it empty.
constexpr TContainerReports kDinfReports =
    ContainerReports(QT_DINF_COMPLETENESS, "Incomplete dinf atom/box. Atom/Box path: ",
                     "rqv: Error in TQTdinfAtom.LoadFromMemory - incomplete atom/box.");
constexpr TContainerReports kEdtsReports =
    ContainerReports(QT_EDTS_COMPLETENESS, "Incomplete edts atom/box. Atom/Box path: ",
                     "rqv: Error in TQTedtsAtom.LoadFromMemory - incomplete atom/box.");
// Fewer than 5 bytes left end the loop, so a 4-byte zero terminator passes.
constexpr TContainerReports kUdtaReports = [] {
  TContainerReports r = ContainerReports(QT_UDTA_COMPLETENESS, "Incomplete udta atom/box. Atom/Box path: ");
  r.MinRemaining = 5;
  return r;
}();
constexpr TContainerReports kMetaReports = [] {
  TContainerReports r = ContainerReports(QT_UNNUMBERED_REPORT, "Incomplete meta atom/box. Atom/Box path: ",
                                         "rqv: Error in TMP4metaBox.LoadFromMemory - incomplete atom/box.");
  // The meta reports use the same unnumbered ID for incomplete content and for a child of length
  // zero, so the ID does not tell the two apart.
  r.ZeroLengthID = QT_UNNUMBERED_REPORT;
  return r;
}();
constexpr TContainerReports kMvexReports =
    ContainerReports(QT_MVEX_COMPLETENESS, "Incomplete mvex atom/box. Atom/Box path: ");
constexpr TContainerReports kMfraReports = [] {
  TContainerReports r = ContainerReports(QT_MFRA_COMPLETENESS, "Incomplete mfra box. Box path: ",
                                         "rqv: Error in TMP4mfraBox.LoadFromMemory - incomplete atom.");
  // A format string that takes one integer and prints it as at least eight hex digits: 4096
  // becomes 0x00001000. Changing the placeholder means changing the call that fills it.
  r.ZeroLengthText = "Box with zero length found at 0x{:08X} .";
  return r;
}();

}  // namespace

// ---- moov ----

std::span<const TChildRow> TQTmoovAtom::ChildTable() const { return kMoovChildren; }
const TContainerReports& TQTmoovAtom::Reports() const { return kMoovReports; }

// Drops the pointers without deleting anything. A pointer left behind here would dangle once the
// children are replaced, and old tracks would still be counted beside the new ones.
void TQTmoovAtom::ClearShortcuts() {
  FQTmvhdAtom = nullptr;
  FTracks.clear();
}

// Tracks are kept in the order they are added, and that order is the index GetTrack uses. A
// repeated mvhd replaces the shortcut, while a repeated trak becomes one more track.
void TQTmoovAtom::ChildAdded(TQTBaseAtom* child) {
  TakeShortcut(child, FQTmvhdAtom);
  if (auto* track = dynamic_cast<TQTtrakAtom*>(child)) FTracks.push_back(track);
}

// The index counts from 0 and is unrelated to the track ID; outside the range the result is
// nullptr.
TQTtrakAtom* TQTmoovAtom::GetTrack(int index) const {
  return Guarded("TQTmoovAtom.GetTrack", static_cast<TQTtrakAtom*>(nullptr), [&] {
    if (index < 0 || index >= TracksCount()) return static_cast<TQTtrakAtom*>(nullptr);
    return FTracks[static_cast<std::size_t>(index)];
  });
}

// Scans in list order, so if two tracks share an ID the first one is returned. No match gives
// nullptr.
TQTtrakAtom* TQTmoovAtom::FindTrack(std::uint32_t trackID) const {
  return Guarded("TQTmoovAtom.FindTrack", static_cast<TQTtrakAtom*>(nullptr), [&] {
    for (TQTtrakAtom* track : FTracks)
      if (track->TrackID() == trackID) return track;
    return static_cast<TQTtrakAtom*>(nullptr);
  });
}

// ---- trak ----

std::span<const TChildRow> TQTtrakAtom::ChildTable() const { return kTrakChildren; }
const TContainerReports& TQTtrakAtom::Reports() const { return kTrakReports; }

void TQTtrakAtom::ClearShortcuts() {
  FQTtkhdAtom = nullptr;
  FQTmdiaAtom = nullptr;
  // 0 stands for no track header yet.
  FTrackID = 0;
}

void TQTtrakAtom::ChildAdded(TQTBaseAtom* child) {
  if (auto* tkhd = dynamic_cast<TQTtkhdAtom*>(child)) {
    FQTtkhdAtom = tkhd;
    // This is a copy taken when the child is added, so the header has to be loaded by then.
    // Changing TrackID later through the header's reference does not update it.
    FTrackID = tkhd->QTTrackHeader().TrackID;
  }
  TakeShortcut(child, FQTmdiaAtom);
}

HRESULT TQTtrakAtom::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return GuardedLine("Error in TQTtrakAtom.LoadFromMemory call...", E_FAIL, [&] {
    // The children must be loaded first, because the sample list is built from what they hold. If
    // this step fails, its result is returned and no list is built.
    const HRESULT hr = TQTContainerAtom::LoadFromMemory(data, size);
    if (hr != S_OK) return hr;
    // A failure here is only logged and the load still returns S_OK, so a track with unusable
    // sample tables stays in the tree and its other atoms can be read.
    if (!BuildTrackSampleInfoList())
      DebugLog("Error in TQTtrakAtom.LoadFromMemory - error building sample info list call...");
    return S_OK;
  });
}

// Adds the track ID to the code so that several tracks can be told apart: track 2 reads "trak[2]".
// Before a track header is added the number is 0.
std::string TQTtrakAtom::GetAtomName() const { return FourCCToString(FAtomType) + fmt::format("[{}]", FTrackID); }

// Follows the shortcuts from mdia to minf to stbl. Any of the three may be absent, so callers must
// expect nullptr.
TQTstblAtom* TQTtrakAtom::SampleTable() const {
  if (FQTmdiaAtom == nullptr || FQTmdiaAtom->QTminfAtom() == nullptr) return nullptr;
  return FQTmdiaAtom->QTminfAtom()->QTstblAtom();
}

// Looks the handler up by code on each call instead of using the shortcuts. The result is the code
// as stored, or 0 when mdia or its hdlr is absent.
std::uint32_t TQTtrakAtom::GetTrackType() const {
  return Guarded("TQTtrakAtom.GetTrackType", std::uint32_t{0}, [&] {
    const auto* mdia = FindChild<TQTmdiaAtom>(fourcc("mdia"));
    const auto* hdlr = mdia ? mdia->FindChild<TQThdlrAtom>(fourcc("hdlr")) : nullptr;
    return hdlr ? hdlr->QTHandlerReference().ComponentSubType : std::uint32_t{0};
  });
}

std::string TQTtrakAtom::GetTrackTypeName() const {
  return Guarded("TQTtrakAtom.GetTrackTypeName", std::string(), [&] {
    // The case labels are built with fourcc, so they match the stored form that GetTrackType
    // returns; the converted value in TQTmdiaAtom is not meant for this switch. Codes not listed,
    // and the 0 of a track without a handler, give an empty name.
    switch (GetTrackType()) {
      case fourcc("tmcd"): return std::string("TimeCode");
      case fourcc("vide"): return std::string("Video");
      case fourcc("sbtl"): return std::string("Subtitle");
      case fourcc("soun"): return std::string("Audio");
      case fourcc("clcp"): return std::string("Closed Captions");
      case fourcc("text"): return std::string("Text");
      default: return std::string();
    }
  });
}

// ---- mdia ----

std::span<const TChildRow> TQTmdiaAtom::ChildTable() const { return kMdiaChildren; }
const TContainerReports& TQTmdiaAtom::Reports() const { return kMdiaReports; }

void TQTmdiaAtom::ClearShortcuts() {
  // Reset together with the pointers, so a reload without a handler does not keep the old type.
  FTrackType = 0;
  FQTmdhdAtom = nullptr;
  FQThdlrAtom = nullptr;
  FQTminfAtom = nullptr;
}

void TQTmdiaAtom::ChildAdded(TQTBaseAtom* child) {
  TakeShortcut(child, FQTmdhdAtom);
  TakeShortcut(child, FQTminfAtom);
  if (auto* hdlr = dynamic_cast<TQThdlrAtom*>(child)) {
    FQThdlrAtom = hdlr;
    // Converted to big-endian form, unlike the result of TQTtrakAtom::GetTrackType. Convert one of
    // them before comparing the two.
    FTrackType = FourCCBigEndian(hdlr->QTHandlerReference().ComponentSubType);
  }
}

// ---- minf ----

std::span<const TChildRow> TQTminfAtom::ChildTable() const { return kMinfChildren; }
const TContainerReports& TQTminfAtom::Reports() const { return kMinfReports; }

void TQTminfAtom::ClearShortcuts() {
  FQThdlrAtom = nullptr;
  FQTdinfAtom = nullptr;
  FQTstblAtom = nullptr;
}

// Only these three children get a shortcut; others, such as vmhd and smhd, are passed over here.
void TQTminfAtom::ChildAdded(TQTBaseAtom* child) {
  TakeShortcut(child, FQThdlrAtom);
  TakeShortcut(child, FQTdinfAtom);
  TakeShortcut(child, FQTstblAtom);
}

// ---- stbl ----

std::span<const TChildRow> TQTstblAtom::ChildTable() const { return kStblChildren; }
const TContainerReports& TQTstblAtom::Reports() const { return kStblReports; }

// Must reset each pointer that ChildAdded can set. If a shortcut is added there and forgotten
// here, a reload of a table without that child leaves a pointer to the old one.
void TQTstblAtom::ClearShortcuts() {
  FQTstsdAtom = nullptr;
  FQTsttsAtom = nullptr;
  FQTcttsAtom = nullptr;
  FQTstscAtom = nullptr;
  FQTstszAtom = nullptr;
  FQTstcoAtom = nullptr;
  FQTco64Atom = nullptr;
  FQTstssAtom = nullptr;
  FQTcslgAtom = nullptr;
  FMP4sdtpBox = nullptr;
  FMP4saizBox = nullptr;
  FMP4saioBox = nullptr;
}

// A child is matched by its class, not by its code. Tables that the file does not contain keep a
// null shortcut, so users of stbl must test before they read.
void TQTstblAtom::ChildAdded(TQTBaseAtom* child) {
  TakeShortcut(child, FQTstsdAtom);
  TakeShortcut(child, FQTsttsAtom);
  TakeShortcut(child, FQTcttsAtom);
  TakeShortcut(child, FQTstscAtom);
  TakeShortcut(child, FQTstszAtom);
  TakeShortcut(child, FQTstcoAtom);
  TakeShortcut(child, FQTco64Atom);
  TakeShortcut(child, FQTstssAtom);
  TakeShortcut(child, FQTcslgAtom);
  TakeShortcut(child, FMP4sdtpBox);
  TakeShortcut(child, FMP4saizBox);
  TakeShortcut(child, FMP4saioBox);
}

// ---- dinf, edts, udta, meta, mvex, mfra ----

std::span<const TChildRow> TQTdinfAtom::ChildTable() const { return kDinfChildren; }
const TContainerReports& TQTdinfAtom::Reports() const { return kDinfReports; }

// The span only views a constant table with static storage, so it stays valid after the call.
std::span<const TChildRow> TQTedtsAtom::ChildTable() const { return kEdtsChildren; }
const TContainerReports& TQTedtsAtom::Reports() const { return kEdtsReports; }

std::span<const TChildRow> TQTudtaAtom::ChildTable() const { return kUdtaChildren; }
const TContainerReports& TQTudtaAtom::Reports() const { return kUdtaReports; }

// Listed codes come first. Any other code that begins with 0xA9 becomes a text atom, and
// everything else gives nullptr, meaning this container has no class for it.
std::unique_ptr<TQTBaseAtom> TQTudtaAtom::CreateChild(std::uint32_t type) {
  if (const TChildRow* row = FindChildRow(ChildTable(), type)) return row->Create(this, 0);
  TAtomFactory textFactory = kUdtaTextAtomFactory;
  if (FourCCFirstByte(type) == 0xA9 && textFactory != nullptr) return textFactory(this, 0);
  return nullptr;
}

std::span<const TChildRow> TMP4metaBox::ChildTable() const { return kMetaChildren; }
const TContainerReports& TMP4metaBox::Reports() const { return kMetaReports; }

// The meta atom comes in two forms: one with 4 bytes of version and flags before its children, and
// one without. This picks the start that fits the data.
std::int64_t TMP4metaBox::ChildrenStart(const std::uint8_t* data, std::int64_t size) const {
  const std::int64_t start = TQTContainerAtom::ChildrenStart(data, size);
  // With the extra 4 bytes, the first child begins at byte 12 and its type is at byte 16, so zeros
  // at 8 and "hdlr" at 16 identify that form. Without them, bytes 8 to 11 hold the first child's
  // size, which is normally not zero. The size test comes first because bytes 16 to 19 are read. A
  // meta atom whose first child is not hdlr keeps the plain start.
  if (size >= 20 && ReadBE32(data + 8) == 0 && std::memcmp(data + 16, "hdlr", 4) == 0) return start + 4;
  return start;
}

std::span<const TChildRow> TMP4mvexBox::ChildTable() const { return kMvexChildren; }
const TContainerReports& TMP4mvexBox::Reports() const { return kMvexReports; }

// For mfra and mvex, the table and the reports are all that is defined here.
std::span<const TChildRow> TMP4mfraBox::ChildTable() const { return kMfraChildren; }
const TContainerReports& TMP4mfraBox::Reports() const { return kMfraReports; }

}  // namespace tessaly
