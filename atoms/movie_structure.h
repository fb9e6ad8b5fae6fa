#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "atoms/base_atom.h"

namespace tessaly {

class TQTmvhdAtom;
class TQTtkhdAtom;
class TQTmdhdAtom;
class TQThdlrAtom;
class TQTstsdAtom;
class TQTsttsAtom;
class TQTcttsAtom;
class TQTstscAtom;
class TQTstszAtom;
class TQTstcoAtom;
class TQTco64Atom;
class TQTstssAtom;
class TQTcslgAtom;
class TMP4sdtpBox;
class TMP4saizBox;
class TMP4saioBox;
class TQTtrakAtom;
class TQTmdiaAtom;
class TQTminfAtom;
class TQTdinfAtom;
class TQTstblAtom;

// One sample of a track: where it lies, its size and its sync kind.
struct TTrackSampleInfo {
  std::int64_t Offset = 0;
  std::int64_t Size = 0;
  std::int32_t SampleType = 0;
};
using PTrackSampleInfo = const TTrackSampleInfo*;

// Sync kinds of TTrackSampleInfo::SampleType.
constexpr std::int32_t kSampleTypeSync = 5;
constexpr std::int32_t kSampleTypeNonSync = 6;
// The track has no stss.
constexpr std::int32_t kSampleTypeUnknown = 7;

// One chunk of a track: its offset and the bytes of all its samples.
struct TTrakChunkInfo {
  std::int64_t Offset = 0;
  std::int64_t Size = 0;
};
using PTrakChunkInfo = const TTrakChunkInfo*;

class TQTmoovAtom : public TQTContainerAtom {
 public:
  using TQTContainerAtom::TQTContainerAtom;
  TQTmvhdAtom* QTmvhdAtom() const { return FQTmvhdAtom; }
  int TracksCount() const { return static_cast<int>(FTracks.size()); }
  // The index-th trak child in file order; nullptr outside 0..TracksCount-1.
  TQTtrakAtom* GetTrack(int index) const;
  // The first track whose track header carries this ID, or nullptr.
  TQTtrakAtom* FindTrack(std::uint32_t trackID) const;
  // How many samples the tracks with a constant sample size (no size table)
  // may still list while they load, shared by all of them; null: only each
  // track's own limit applies.

 protected:
  std::span<const TChildRow> ChildTable() const override;
  const TContainerReports& Reports() const override;
  void ClearShortcuts() override;
  void ChildAdded(TQTBaseAtom* child) override;
  std::string_view ClassName() const override { return "TQTmoovAtom"; }

 private:
  TQTmvhdAtom* FQTmvhdAtom = nullptr;
  std::vector<TQTtrakAtom*> FTracks;
};

// The name GetTrackTypeName gives a handler type (a four-character code
// value): "Video" for vide and so on, empty for the others.
const std::string& TrackTypeNameOf(std::uint32_t trackType);

class TQTtrakAtom : public TQTContainerAtom {
 public:
  using TQTContainerAtom::TQTContainerAtom;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  // "trak[<track ID>]"
  std::string GetAtomName() const override;

  std::uint32_t TrackID() const { return FTrackID; }
  TQTtkhdAtom* QTtkhdAtom() const { return FQTtkhdAtom; }
  TQTmdiaAtom* QTmdiaAtom() const { return FQTmdiaAtom; }
  // The stbl reached through the mdia, minf and stbl shortcuts, or nullptr.
  TQTstblAtom* SampleTable() const;

  // Handler subtype of the first mdia's first hdlr as a code value ('vide'
  // compares as fourcc("vide")); 0 when either is missing.
  std::uint32_t GetTrackType() const;
  // "Video", "Audio", ... or an empty text.
  std::string GetTrackTypeName() const;

  // Samples (at most 10,001 from the tables, then any fragment samples).
  const std::vector<TTrackSampleInfo>& TrackSampleInfoList() const { return FTrackSampleInfoList; }
  bool BuildTrackSampleInfoList();
  bool AddSampleToList(std::int64_t offset, std::int64_t size, std::int32_t sampleType);

  // Chunks (every chunk of the chunk offset table).
  const std::vector<TTrakChunkInfo>& TrackChunkInfoList() const { return FTrackChunkInfoList; }
  bool BuildTrackChunkInfoList();
  PTrakChunkInfo GetTrackChunkInfo(std::int64_t index) const;
  int TrackChunkInfoCount() const { return static_cast<int>(FTrackChunkInfoList.size()); }
  // True when every chunk offset is greater than the one before it.
  bool ChunksIncremental() const { return FChunksIncremental; }

 protected:
  std::span<const TChildRow> ChildTable() const override;
  const TContainerReports& Reports() const override;
  void ClearShortcuts() override;
  void ChildAdded(TQTBaseAtom* child) override;
  std::string_view ClassName() const override { return "TQTtrakAtom"; }

 private:
  std::uint32_t FTrackID = 0;
  std::vector<TTrackSampleInfo> FTrackSampleInfoList;
  std::vector<TTrakChunkInfo> FTrackChunkInfoList;
  TQTtkhdAtom* FQTtkhdAtom = nullptr;
  TQTmdiaAtom* FQTmdiaAtom = nullptr;
  bool FChunksIncremental = false;
};

class TQTmdiaAtom : public TQTContainerAtom {
 public:
  using TQTContainerAtom::TQTContainerAtom;
  // Handler subtype read as a big-endian number ('v' in the top byte).
  std::uint32_t TrackType() const { return FTrackType; }
  TQTmdhdAtom* QTmdhdAtom() const { return FQTmdhdAtom; }
  TQThdlrAtom* QThdlrAtom() const { return FQThdlrAtom; }
  TQTminfAtom* QTminfAtom() const { return FQTminfAtom; }

 protected:
  std::span<const TChildRow> ChildTable() const override;
  const TContainerReports& Reports() const override;
  std::uint32_t ChildTrackType() const override { return FTrackType; }
  void ClearShortcuts() override;
  void ChildAdded(TQTBaseAtom* child) override;
  std::string_view ClassName() const override { return "TQTmdiaAtom"; }

 private:
  std::uint32_t FTrackType = 0;
  TQTmdhdAtom* FQTmdhdAtom = nullptr;
  TQThdlrAtom* FQThdlrAtom = nullptr;
  TQTminfAtom* FQTminfAtom = nullptr;
};

class TQTminfAtom : public TQTContainerAtom {
 public:
  TQTminfAtom(TQTBaseAtom* owner, std::uint32_t trackType) : TQTContainerAtom(owner), FTrackType(trackType) {}
  explicit TQTminfAtom(TQTBaseAtom* owner) : TQTminfAtom(owner, 0) {}
  std::uint32_t TrackType() const { return FTrackType; }
  TQThdlrAtom* QThdlrAtom() const { return FQThdlrAtom; }
  TQTdinfAtom* QTdinfAtom() const { return FQTdinfAtom; }
  TQTstblAtom* QTstblAtom() const { return FQTstblAtom; }

 protected:
  std::span<const TChildRow> ChildTable() const override;
  const TContainerReports& Reports() const override;
  std::uint32_t ChildTrackType() const override { return FTrackType; }
  void ClearShortcuts() override;
  void ChildAdded(TQTBaseAtom* child) override;
  std::string_view ClassName() const override { return "TQTminfAtom"; }

 private:
  std::uint32_t FTrackType = 0;
  TQThdlrAtom* FQThdlrAtom = nullptr;
  TQTdinfAtom* FQTdinfAtom = nullptr;
  TQTstblAtom* FQTstblAtom = nullptr;
};

class TQTstblAtom : public TQTContainerAtom {
 public:
  TQTstblAtom(TQTBaseAtom* owner, std::uint32_t trackType) : TQTContainerAtom(owner), FTrackType(trackType) {}
  explicit TQTstblAtom(TQTBaseAtom* owner) : TQTstblAtom(owner, 0) {}
  std::uint32_t TrackType() const { return FTrackType; }
  // Each names the last child of its type, nullptr when there is none.
  TQTstsdAtom* QTstsdAtom() const { return FQTstsdAtom; }
  TQTsttsAtom* QTsttsAtom() const { return FQTsttsAtom; }
  TQTcttsAtom* QTcttsAtom() const { return FQTcttsAtom; }
  TQTstscAtom* QTstscAtom() const { return FQTstscAtom; }
  TQTstszAtom* QTstszAtom() const { return FQTstszAtom; }
  TQTstcoAtom* QTstcoAtom() const { return FQTstcoAtom; }
  TQTco64Atom* QTco64Atom() const { return FQTco64Atom; }
  TQTstssAtom* QTstssAtom() const { return FQTstssAtom; }
  TQTcslgAtom* QTcslgAtom() const { return FQTcslgAtom; }
  TMP4sdtpBox* MP4sdtpBox() const { return FMP4sdtpBox; }
  TMP4saizBox* MP4saizBox() const { return FMP4saizBox; }
  TMP4saioBox* MP4saioBox() const { return FMP4saioBox; }

 protected:
  std::span<const TChildRow> ChildTable() const override;
  const TContainerReports& Reports() const override;
  std::uint32_t ChildTrackType() const override { return FTrackType; }
  void ClearShortcuts() override;
  void ChildAdded(TQTBaseAtom* child) override;
  std::string_view ClassName() const override { return "TQTstblAtom"; }

 private:
  std::uint32_t FTrackType = 0;
  TQTstsdAtom* FQTstsdAtom = nullptr;
  TQTsttsAtom* FQTsttsAtom = nullptr;
  TQTcttsAtom* FQTcttsAtom = nullptr;
  TQTstscAtom* FQTstscAtom = nullptr;
  TQTstszAtom* FQTstszAtom = nullptr;
  TQTstcoAtom* FQTstcoAtom = nullptr;
  TQTco64Atom* FQTco64Atom = nullptr;
  TQTstssAtom* FQTstssAtom = nullptr;
  TQTcslgAtom* FQTcslgAtom = nullptr;
  TMP4sdtpBox* FMP4sdtpBox = nullptr;
  TMP4saizBox* FMP4saizBox = nullptr;
  TMP4saioBox* FMP4saioBox = nullptr;
};

class TQTdinfAtom : public TQTContainerAtom {
 public:
  using TQTContainerAtom::TQTContainerAtom;

 protected:
  std::span<const TChildRow> ChildTable() const override;
  const TContainerReports& Reports() const override;
  std::string_view ClassName() const override { return "TQTdinfAtom"; }
};

class TQTedtsAtom : public TQTContainerAtom {
 public:
  using TQTContainerAtom::TQTContainerAtom;

 protected:
  std::span<const TChildRow> ChildTable() const override;
  const TContainerReports& Reports() const override;
  std::string_view ClassName() const override { return "TQTedtsAtom"; }
};

class TQTudtaAtom : public TQTContainerAtom {
 public:
  using TQTContainerAtom::TQTContainerAtom;

 protected:
  std::span<const TChildRow> ChildTable() const override;
  const TContainerReports& Reports() const override;
  // Codes whose first byte is 0xA9 are user data text atoms.
  std::unique_ptr<TQTBaseAtom> CreateChild(std::uint32_t type) override;
  std::string_view ClassName() const override { return "TQTudtaAtom"; }
};

class TMP4metaBox : public TQTContainerAtom {
 public:
  using TQTContainerAtom::TQTContainerAtom;

 protected:
  std::span<const TChildRow> ChildTable() const override;
  const TContainerReports& Reports() const override;
  // The ISO form (version word, then hdlr) starts 4 bytes later.
  std::int64_t ChildrenStart(const std::uint8_t* data, std::int64_t size) const override;
  std::string_view ClassName() const override { return "TMP4metaBox"; }
};

class TMP4mvexBox : public TQTContainerAtom {
 public:
  using TQTContainerAtom::TQTContainerAtom;

 protected:
  std::span<const TChildRow> ChildTable() const override;
  const TContainerReports& Reports() const override;
  std::string_view ClassName() const override { return "TMP4mvexBox"; }
};

class TMP4mfraBox : public TQTContainerAtom {
 public:
  using TQTContainerAtom::TQTContainerAtom;

 protected:
  std::span<const TChildRow> ChildTable() const override;
  const TContainerReports& Reports() const override;
  std::string_view ClassName() const override { return "TMP4mfraBox"; }
};

}  // namespace tessaly
