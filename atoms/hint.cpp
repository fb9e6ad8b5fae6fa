/*
 * Loads the hint-track boxes of an MP4 file from memory into their records. Each loader runs
 * inside Guarded, lets the base class load first, reads size and type, and checks the length
 * before it takes the remaining fields. The two sample entries then pass the bytes after their
 * fixed part to ReadExtraChildAtoms, with a table that maps child types to the classes created for
 * them.
 */
#include "atoms/hint.h"

#include "atoms/check_numbers.h"
#include "atoms/protection.h"
#include "atoms/record_io.h"
#include "atoms/utility.h"
#include "platform/debug_log.h"

namespace tessaly {
namespace {

constexpr TChildRow kRtpChildren[] = {
    {fourcc("tims"), CreateAtom<TMP4timsBox>},
    {fourcc("tsro"), CreateAtom<TMP4tsroBox>},
    {fourcc("snro"), CreateAtom<TMP4snroBox>},
};

constexpr TChildRow kRtmpChildren[] = {
    {fourcc("amhp"), CreateAtom<TMP4amhpBox>},
    {fourcc("amto"), CreateAtom<TMP4amtoBox>},
};

}  // namespace

HRESULT TMP4rtp_Box::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TMP4rtp_Box.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    ClearChildAtoms();
    TMP4RtpHintSampleDescriptor& rec = FMP4RtpHintSampleDescriptor;
    ByteReader r(data, size);
    rec.AtomSize = r.u32();
    rec.AtomType = r.fourcc();
    // Fixed part: 8 header bytes, 6 reserved, three 16-bit fields and one 32-bit field make 24,
    // which is also where the children start.
    if (size < 24) {
      ReportError(QT_UNNUMBERED_REPORT, "Incomplete rtp atom/box. Atom/Box path: " + GetAtomPathString());
      return E_FAIL;
    }
    // Skips the header and the six reserved bytes.
    r.seek(14);
    rec.DataReferenceIndex = r.u16();
    rec.hinttrackversion = r.u16();
    rec.highestcompatibleversion = r.u16();
    rec.maxpacketsize = r.u32();
    return ReadExtraChildAtoms(*this, data, size, 24, kRtpChildren, "TMP4rtp_Box.LoadFromMemory");
  });
}

HRESULT TMP4ValueBox::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  // ClassName and IncompleteID come from the derived class, so one body serves all four boxes and
  // still reports under the right name.
  return Guarded(std::string(ClassName()) + ".LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    ByteReader r(data, size);
    FSize = r.u32();
    FType = FourCCBigEndian(r.fourcc());
    if (size < 12) {
      ReportIncompleteAtom(IncompleteID());
      return E_FAIL;
    }
    FValue = r.u32();
    return S_OK;
  });
}

HRESULT TMP4rtmpBox::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TMP4rtmpBox.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    ClearChildAtoms();
    TMP4AdobeMuxHintSampleEntryBox& rec = FMP4AdobeMuxHintSampleEntryBox;
    ByteReader r(data, size);
    rec.AtomSize = r.u32();
    rec.AtomType = FourCCBigEndian(r.fourcc());
    // Two bytes shorter than the RTP entry, because the packet size here has 16 bits.
    if (size < 22) {
      DebugLog("rqv: Error in TMP4rtmpBox.LoadFromMemory - invalid atom/box.");
      return E_FAIL;
    }
    r.raw(rec.Reserved);
    rec.DataReferenceIndex = r.u16();
    rec.HintTrackVersion = r.u16();
    rec.HighestCompatibleVersion = r.u16();
    rec.MaxPacketSize = r.u16();
    return ReadExtraChildAtoms(*this, data, size, 22, kRtmpChildren, "TMP4rtmpBox.ReadExtraAtoms");
  });
}

HRESULT TMP4amhpBox::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TMP4amhpBox.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    TMP4AdobeMuxHintProcessBox& rec = *FMP4AdobeMuxHintProcessBox;
    // Emptied before any check, so a failed reload leaves no entries of the earlier one.
    rec.ClearList();
    ByteReader r(data, size);
    rec.AtomSize = r.u32();
    rec.AtomType = FourCCBigEndian(r.fourcc());
    if (size < 13) {
      ReportIncompleteAtom(QT_AMHP_COMPLETENESS);
      return E_FAIL;
    }
    rec.Version = r.u8();
    rec.Flags = r.u24();
    rec.ModeCount = r.u8();
    // An entry takes 3 bytes, so the count is checked against the data before anything is
    // allocated. On failure ModeCount keeps the stored value while the list is empty.
    if (!CountFits(r, rec.ModeCount, 3)) {
      ReportIncompleteAtom(QT_AMHP_COMPLETENESS);
      return E_FAIL;
    }
    for (std::uint32_t i = 0; i < rec.ModeCount; ++i) {
      auto e = std::make_unique<TMuxHintProcessEntry>();
      e->HintTrackMode = r.u8();
      // Five flags from the top bit down, then three reserved bits: 0xA8 sets the trailer length,
      // mode and packet count flags and clears the rest.
      const std::uint8_t bits = r.u8();
      e->TrailerLengthField = bits >> 7;
      e->LengthField = (bits >> 6) & 1;
      e->ModeField = (bits >> 5) & 1;
      e->ConstructorCountField = (bits >> 4) & 1;
      e->PacketCountField = (bits >> 3) & 1;
      e->Reserved = bits & 7;
      e->TrailerDefaultSize = r.u8();
      rec.MuxHintProcessEntryList.push_back(std::move(e));
    }
    return S_OK;
  });
}

}  // namespace tessaly
