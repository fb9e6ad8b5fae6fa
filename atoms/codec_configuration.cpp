/*
 * Parses the avcC, mvcC and hvcC boxes from raw bytes into records of bit fields and lists of
 * parameter-set NAL units. A load drops the old contents, checks a minimum size, reads the fixed
 * fields in box order and then walks the length-prefixed units with the same ByteReader. Entry
 * room, unit bytes and parsed records are charged to one budget; once room or bytes are refused,
 * the shared cut flag stays set and later units are read over, yet the load can still succeed. A
 * box that ends early gives E_FAIL but keeps the units stored so far.
 */
#include "atoms/codec_configuration.h"

#include <fmt/format.h>

#include <algorithm>

#include "atoms/check_numbers.h"
#include "atoms/load_budget.h"
#include "atoms/record_io.h"
#include "atoms/utility.h"
#include "platform/debug_log.h"

namespace tessaly {

namespace {

// The raw payload of a NAL unit: emulation prevention removed, then the
// header (headerBytes) dropped. flags gets the first byte of the result.
std::vector<std::uint8_t> Payload(const std::vector<std::uint8_t>& nal, int headerBytes, std::uint8_t* flags) {
  // Removing bytes can only shorten the unit, so a buffer of the input's size is enough; count
  // then tells how much of it was filled.
  std::vector<std::uint8_t> raw(nal.size());
  std::int32_t count = 0;
  if (!nal.empty())
    Remove_emulation_prevention_three_bytes(nal.data(), static_cast<std::int32_t>(nal.size()), raw.data(), count);
  raw.resize(static_cast<std::size_t>(count));
  // Taken before the header is dropped, so it is set even for a unit that is all header: the
  // single byte 0x67 gives flags 0x67 and an empty result.
  if (flags != nullptr) *flags = raw.empty() ? 0 : raw[0];
  if (raw.size() <= static_cast<std::size_t>(headerBytes)) return {};
  return std::vector<std::uint8_t>(raw.begin() + headerBytes, raw.end());
}

// Runs parse over the payload; a payload too short leaves the record zeroed.
template <typename Parse>
void ParsePayload(const std::vector<std::uint8_t>& payload, Parse&& parse) {
  if (payload.empty()) return;
  TBitStream4 bs;
  if (bs.SetData(payload.data(), static_cast<std::int32_t>(payload.size())) != S_OK) return;
  parse(bs);
}

// Reads one length-prefixed NAL unit; false when the box ends before it does.
bool ReadNal(ByteReader& r, std::span<const std::uint8_t>& unit) {
  if (!r.has(2)) return false;
  // The two length bytes are used up even if the unit then proves too long, so after that false
  // the reader no longer stands at a unit and reading must stop. On true, unit is a view into the
  // box's bytes, which the FillEntry and AssignNalu calls copy.
  const std::uint32_t n = r.u16();
  if (!r.has(n)) return false;
  unit = r.span(n);
  return true;
}

// The record of a unit's payload (after its one-byte header), made only for
// a payload of some bytes that the budget pays for. flags gets the unit's
// first byte.
template <typename Record, typename Parse>
std::unique_ptr<Record> ParsedRecord(const std::vector<std::uint8_t>& nal, std::uint8_t& flags, TLoadBudget& budget,
                                     Parse&& parse) {
  // Done before the budget is asked, so the caller's flags are set even when no record is made.
  const auto payload = Payload(nal, 1, &flags);
  // The empty test comes first so that a unit without payload costs the budget nothing.
  if (payload.empty() || !budget.TakeParameterSetBytes(static_cast<std::int64_t>(sizeof(Record)))) return nullptr;
  auto record = std::make_unique<Record>();
  // The record is returned however far the parse gets; fields it did not reach keep the zeroes
  // they were made with.
  ParsePayload(payload, [&](TBitStream4& bs) { parse(bs, *record); });
  return record;
}

// Room in list for count entries, when the budget pays for them; else cut.
template <typename Entry>
void ReserveEntries(std::vector<Entry>& list, std::size_t count, TLoadBudget& budget, bool& cut) {
  // An earlier cut is tested first, so nothing more is charged once something was refused.
  if (cut || !budget.TakeParameterSetBytes(static_cast<std::int64_t>(count * sizeof(Entry)))) {
    cut = true;
    return;
  }
  // All the room is taken at once, so adding entries up to count does not move those already in
  // the list.
  list.reserve(list.size() + count);
}

// A new entry of list (room reserved) for a unit of that many bytes while
// the budget pays for them; past the budget, nullptr and cut set.
template <typename Entry>
Entry* NewEntry(std::vector<Entry>& list, std::size_t bytes, TLoadBudget& budget, bool& cut) {
  // The capacity test keeps emplace_back from growing the list beyond the room that was paid for.
  // Since cut is sticky, a small unit after a refused one is dropped too: the kept entries are an
  // unbroken run from the start, and index i is still the i-th unit of the box.
  if (cut || list.size() == list.capacity() || !budget.TakeParameterSetBytes(static_cast<std::int64_t>(bytes))) {
    cut = true;
    return nullptr;
  }
  return &list.emplace_back();
}

// The unit's bytes were paid for in NewEntry; the record is a second charge, made in ParsedRecord.
// If that one is refused, the entry keeps its bytes and flags with a null record, and cut is not
// set.
void FillEntry(TSequenceParameter& e, std::span<const std::uint8_t> unit, TLoadBudget& budget) {
  e.sequenceParameterSetLength = static_cast<std::uint32_t>(unit.size());
  e.sequenceParameterSetNALUnit.assign(unit.begin(), unit.end());
  e.seq_parameter_set_rbsp = ParsedRecord<h264::Tseq_parameter_set_rbsp>(
      e.sequenceParameterSetNALUnit, e.NAL_Flags, budget,
      [](TBitStream4& bs, auto& rec) { h264::Parse_seq_parameter_set_rbsp(bs, rec); });
}

// The chroma format has to be passed in because a picture set does not carry it, while in H.264 it
// decides how many 8x8 scaling lists the set can hold.
void FillEntry(TPictureParameter& e, std::span<const std::uint8_t> unit, TLoadBudget& budget,
               std::uint32_t chroma_format_idc) {
  e.pictureParameterSetLength = static_cast<std::uint32_t>(unit.size());
  e.pictureParameterSetNALUnit.assign(unit.begin(), unit.end());
  e.pic_parameter_set_rbsp = ParsedRecord<h264::Tpic_parameter_set_rbsp>(
      e.pictureParameterSetNALUnit, e.NAL_Flags, budget,
      [&](TBitStream4& bs, auto& rec) { h264::Parse_pic_parameter_set_rbsp(bs, rec, chroma_format_idc); });
}

void FillEntry(TSequenceParameterExt& e, std::span<const std::uint8_t> unit, TLoadBudget& budget) {
  e.sequenceParameterSetExtLength = static_cast<std::uint32_t>(unit.size());
  e.sequenceParameterSetExtNALUnit.assign(unit.begin(), unit.end());
  e.seq_parameter_set_extension_rbsp = ParsedRecord<h264::Tseq_parameter_set_extension_rbsp>(
      e.sequenceParameterSetExtNALUnit, e.NAL_Flags, budget,
      [](TBitStream4& bs, auto& rec) { h264::Parse_seq_parameter_set_extension_rbsp(bs, rec); });
}

// count units into list, each kept while the budget pays for it; false when
// the box ended inside them. extra goes to FillEntry after the unit.
template <typename Entry, typename... Extra>
bool ReadEntries(ByteReader& r, std::uint32_t count, std::vector<Entry>& list, TLoadBudget& budget, bool& cut,
                 Extra... extra) {
  // Each unit takes at least its two length bytes.
  ReserveEntries(list, std::min<std::size_t>(count, static_cast<std::size_t>(r.remaining() / 2)), budget, cut);
  // The loop runs over the full count even after a cut, because the reader must pass every unit to
  // reach the field that follows them. With a count of 31 and 10 bytes left, room is made for 5
  // entries and ReadNal ends the loop when the bytes run out.
  for (std::uint32_t i = 0; i < count; ++i) {
    std::span<const std::uint8_t> unit;
    if (!ReadNal(r, unit)) return false;
    if (Entry* e = NewEntry(list, unit.size(), budget, cut)) FillEntry(*e, unit, budget, extra...);
  }
  return true;
}

// Sequence and picture parameter sets, shared by avcC and mvcC. False when
// the box ended inside them.
template <typename Record>
bool ReadParameterSets(ByteReader& r, Record& rec, std::vector<TSequenceParameter>& sps,
                       std::vector<TPictureParameter>& pps, TLoadBudget& budget, bool& cut) {
  // Sets must be read first: the picture sets need the chroma format found in them. The same
  // budget and cut go to both lists, so a cut among the sequence sets also drops all the picture
  // sets.
  if (!ReadEntries(r, rec.numOfSequenceParameterSets, sps, budget, cut)) return false;
  // A box that ends right after the sequence parameter sets has no picture sets.
  if (r.remaining() == 0) return true;
  rec.numOfPictureParameterSets = r.u8();
  // The picture sets are read with the chroma format of the last sequence set.
  const std::uint32_t chroma_format_idc = !sps.empty() && sps.back().seq_parameter_set_rbsp
                                              ? sps.back().seq_parameter_set_rbsp->seq_parameter_set_data.chroma_format_idc
                                              : 0;
  // After a cut, the last sequence set is the last one kept. If it has no record, or the list is
  // empty, the picture sets are parsed with chroma format 0.
  return ReadEntries(r, rec.numOfPictureParameterSets, pps, budget, cut, chroma_format_idc);
}

// The one line of a box whose units went past the file's budget.
void ReportCut(std::string_view className, bool cut) {
  if (cut) DebugLog(fmt::format("rqv: Error in {}.LoadFromMemory - parameter sets past the file's budget are not kept.",
                                className));
}

// The first length bytes of value (no more than it holds).
std::vector<std::uint8_t> FirstBytes(const std::vector<std::uint8_t>& value, std::uint32_t length) {
  // Clamped both ways: with 4 bytes held, a length of 10 gives 4 bytes and a length of 2 gives the
  // first 2.
  const std::size_t n = length < value.size() ? length : value.size();
  return std::vector<std::uint8_t>(value.begin(), value.begin() + static_cast<std::ptrdiff_t>(n));
}

template <typename T>
T* EntryAt(const std::vector<std::unique_ptr<T>>& list, int index) {
  if (index < 0 || index >= static_cast<int>(list.size())) return nullptr;
  return list[static_cast<std::size_t>(index)].get();
}
// The entries of a box stay where they are once it is loaded.
template <typename T>
T* EntryAt(const std::vector<T>& list, int index) {
  // The negative test has to come before the cast to size_t, where -1 would turn into a huge
  // index.
  if (index < 0 || index >= static_cast<int>(list.size())) return nullptr;
  return const_cast<T*>(&list[static_cast<std::size_t>(index)]);
}

// An entry takes the length and NAL bytes of value (no more bytes than it holds).
void CopyNal(std::vector<std::uint8_t>& unit, std::uint32_t& length, const std::vector<std::uint8_t>& from,
             std::uint32_t fromLength) {
  // FirstBytes builds a new vector before unit is replaced, so from may be the same vector as
  // unit.
  unit = FirstBytes(from, fromLength);
  // Taken from the bytes really copied, so the length and the vector agree even when fromLength
  // was too large.
  length = static_cast<std::uint32_t>(unit.size());
}
// Replaces the stored bytes and their length; NAL_Flags and the parsed record of the entry are
// left as they are.
void SetEntry(TSequenceParameter& e, const TSequenceParameter& v) {
  CopyNal(e.sequenceParameterSetNALUnit, e.sequenceParameterSetLength, v.sequenceParameterSetNALUnit,
          v.sequenceParameterSetLength);
}
void SetEntry(TPictureParameter& e, const TPictureParameter& v) {
  CopyNal(e.pictureParameterSetNALUnit, e.pictureParameterSetLength, v.pictureParameterSetNALUnit,
          v.pictureParameterSetLength);
}
void SetEntry(TSequenceParameterExt& e, const TSequenceParameterExt& v) {
  CopyNal(e.sequenceParameterSetExtNALUnit, e.sequenceParameterSetExtLength, v.sequenceParameterSetExtNALUnit,
          v.sequenceParameterSetExtLength);
}

// The setters of avcC and mvcC: an index past the list changes nothing.
template <typename T>
void SetEntryAt(const std::vector<T>& list, int index, const T& value) {
  if (T* e = EntryAt(list, index)) SetEntry(*e, value);
}

// The first six bytes of avcC and mvcC.
template <typename Record>
void ReadAvcHead(ByteReader& r, Record& rec) {
  // Takes twelve bytes in all: the box's size and type, four bytes each, then four single-byte
  // fields. The caller must have checked the size, as nothing is tested here.
  rec.AtomSize = r.u32();
  rec.AtomType = r.u32();
  rec.configurationVersion = r.u8();
  rec.AVCProfileIndication = r.u8();
  rec.profile_compatibility = r.u8();
  rec.AVCLevelIndication = r.u8();
}

}  // namespace

// ---- avcC ----

HRESULT TMP4avcCBox::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TMP4avcCBox.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    // Lists and record are reset before the size check, so a box that is too short ends up empty
    // instead of showing the previous load.
    ClearLists();
    FAVCDecoderConfigurationRecord = {};
    // 14 is the twelve bytes of ReadAvcHead plus the two packed bytes after them, so the reads up
    // to the sequence set count need no checks of their own.
    if (size < 14) {
      ReportIncompleteBox(QT_UNNUMBERED_REPORT);
      return E_FAIL;
    }
    auto& rec = FAVCDecoderConfigurationRecord;
    ByteReader r(data, size);
    ReadAvcHead(r, rec);
    const std::uint32_t b4 = r.u8();
    // For example, 0xFF gives reserved1 63 and lengthSizeMinusOne 3, which means four-byte NAL
    // lengths in the samples.
    rec.reserved1 = b4 >> 2;
    rec.lengthSizeMinusOne = b4 & 3;
    const std::uint32_t b5 = r.u8();
    rec.reserved2 = b5 >> 5;
    // The low five bits, so at most 31 sets: 0xE1 gives reserved2 7 and one set.
    rec.numOfSequenceParameterSets = b5 & 31;
    TBudgetScope budget(*this, size);
    bool cut = false;
    const bool read = ReadParameterSets(r, rec, FSequenceParameterList, FPictureParameterList, *budget, cut);
    if (!read) {
      ReportCut("TMP4avcCBox", cut);
      ReportIncompleteBox(QT_UNNUMBERED_REPORT);
      return E_FAIL;
    }
    // The three packed bytes and the count need four bytes. With fewer left, or another profile,
    // these fields stay zero and the load still succeeds.
    if (r.remaining() > 3 && AvcConfigHasChromaFields(rec.AVCProfileIndication)) {
      std::uint32_t b = r.u8();
      rec.reserved3 = b >> 2;
      // For example, 0xFD gives reserved3 63 and chroma_format 1, which is 4:2:0.
      rec.chroma_format = b & 3;
      b = r.u8();
      rec.reserved4 = b >> 3;
      // For example, 0xFA gives reserved4 31 and a value of 2, so 10-bit luma.
      rec.bit_depth_luma_minus8 = b & 7;
      b = r.u8();
      rec.reserved5 = b >> 3;
      rec.bit_depth_chroma_minus8 = b & 7;
      rec.numOfSequenceParameterSetExt = r.u8();
      if (!ReadEntries(r, rec.numOfSequenceParameterSetExt, FSequenceParameterExtList, *budget, cut)) {
        ReportCut("TMP4avcCBox", cut);
        ReportIncompleteBox(QT_UNNUMBERED_REPORT);
        return E_FAIL;
      }
    }
    // A cut is reported but is no failure. The record then keeps the counts read from the box,
    // which can be larger than the sizes of the lists, so loops over entries should use the Count
    // methods.
    ReportCut("TMP4avcCBox", cut);
    return S_OK;
  });
}

HRESULT TMP4avcCBox::AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) {
  return Guarded("TMP4avcCBox.AssignAtom", E_FAIL, [&] {
    HRESULT hr;
    const auto* src = AssignAtomBase<TMP4avcCBox>(*this, source, newOwner, hr);
    if (src == nullptr) return hr;
    ClearLists();
    auto& d = FAVCDecoderConfigurationRecord;
    const auto& s = src->FAVCDecoderConfigurationRecord;
    d.AtomSize = s.AtomSize;
    d.AtomType = s.AtomType;
    d.configurationVersion = s.configurationVersion;
    d.AVCProfileIndication = s.AVCProfileIndication;
    d.profile_compatibility = s.profile_compatibility;
    d.AVCLevelIndication = s.AVCLevelIndication;
    d.reserved1 = s.reserved1;
    d.lengthSizeMinusOne = s.lengthSizeMinusOne;
    d.reserved2 = s.reserved2;
    d.numOfSequenceParameterSets = s.numOfSequenceParameterSets;
    d.numOfPictureParameterSets = s.numOfPictureParameterSets;
    // An entry owns its record through a unique_ptr and cannot be copied whole, so length and
    // bytes are copied into a new entry, whose record stays null.
    for (const auto& e : src->FSequenceParameterList) {
      TSequenceParameter& n = FSequenceParameterList.emplace_back();
      n.sequenceParameterSetLength = e.sequenceParameterSetLength;
      n.sequenceParameterSetNALUnit = e.sequenceParameterSetNALUnit;
    }
    for (const auto& e : src->FPictureParameterList) {
      TPictureParameter& n = FPictureParameterList.emplace_back();
      n.pictureParameterSetLength = e.pictureParameterSetLength;
      n.pictureParameterSetNALUnit = e.pictureParameterSetNALUnit;
    }
    return S_OK;
  });
}

// The result points into the box's own list, so a change made through it changes the box. It is no
// longer valid after ClearLists, which LoadFromMemory and AssignAtom also call.
TSequenceParameter* TMP4avcCBox::GetSequenceParameter(int index) const {
  return Guarded("TMP4avcCBox.GetSequenceParameter", static_cast<TSequenceParameter*>(nullptr),
                 [&] { return EntryAt(FSequenceParameterList, index); });
}
TPictureParameter* TMP4avcCBox::GetPictureParameter(int index) const {
  return Guarded("TMP4avcCBox.GetPictureParameter", static_cast<TPictureParameter*>(nullptr),
                 [&] { return EntryAt(FPictureParameterList, index); });
}
TSequenceParameterExt* TMP4avcCBox::GetSequenceParameterExt(int index) const {
  return Guarded("TMP4avcCBox.GetSequenceParameterExt", static_cast<TSequenceParameterExt*>(nullptr),
                 [&] { return EntryAt(FSequenceParameterExtList, index); });
}

void TMP4avcCBox::SetSequenceParameter(int index, const TSequenceParameter& value) {
  Guarded("TMP4avcCBox.SetSequenceParameter", 0, [&] {
    SetEntryAt(FSequenceParameterList, index, value);
    return 0;
  });
}
void TMP4avcCBox::SetPictureParameter(int index, const TPictureParameter& value) {
  Guarded("TMP4avcCBox.SetPictureParameter", 0, [&] {
    SetEntryAt(FPictureParameterList, index, value);
    return 0;
  });
}
void TMP4avcCBox::SetSequenceParameterExt(int index, const TSequenceParameterExt& value) {
  Guarded("TMP4avcCBox.SetSequenceParameterExt", 0, [&] {
    SetEntryAt(FSequenceParameterExtList, index, value);
    return 0;
  });
}

// Empties the lists, and with them the parsed records; the counts in
// FAVCDecoderConfigurationRecord are not touched.
void TMP4avcCBox::ClearLists() {
  Guarded("TMP4avcCBox.ClearLists", 0, [&] {
    FSequenceParameterList.clear();
    FPictureParameterList.clear();
    FSequenceParameterExtList.clear();
    return 0;
  });
}

// ---- mvcC ----

HRESULT TMP4mvcCBox::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TMP4mvcCBox.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    ClearLists();
    FMVCDecoderConfigurationRecord = {};
    // The same fixed part as avcC: twelve bytes of head and two packed bytes.
    if (size < 14) {
      ReportIncompleteBox(QT_UNNUMBERED_REPORT);
      return E_FAIL;
    }
    auto& rec = FMVCDecoderConfigurationRecord;
    ByteReader r(data, size);
    ReadAvcHead(r, rec);
    const std::uint32_t b4 = r.u8();
    // This byte is split differently from avcC, with two flags on top: 0x83 gives
    // complete_representation 1, explicit_au_track 0, reserved1 0 and lengthSizeMinusOne 3.
    rec.complete_representation = b4 >> 7;
    rec.explicit_au_track = (b4 >> 6) & 1;
    rec.reserved1 = (b4 >> 2) & 15;
    rec.lengthSizeMinusOne = b4 & 3;
    const std::uint32_t b5 = r.u8();
    rec.reserved2 = b5 >> 7;
    // Seven bits here against five in avcC, so 0xE1 means 97 sets here and 1 set there.
    rec.numOfSequenceParameterSets = b5 & 127;
    TBudgetScope budget(*this, size);
    bool cut = false;
    const bool read = ReadParameterSets(r, rec, FSequenceParameterList, FPictureParameterList, *budget, cut);
    // Reported before read is tested, so one call serves both the failing and the normal exit.
    ReportCut("TMP4mvcCBox", cut);
    if (!read) {
      ReportIncompleteBox(QT_UNNUMBERED_REPORT);
      return E_FAIL;
    }
    return S_OK;
  });
}

TSequenceParameter* TMP4mvcCBox::GetSequenceParameter(int index) const {
  return Guarded("TMP4mvcCBox.GetSequenceParameter", static_cast<TSequenceParameter*>(nullptr),
                 [&] { return EntryAt(FSequenceParameterList, index); });
}
TPictureParameter* TMP4mvcCBox::GetPictureParameter(int index) const {
  return Guarded("TMP4mvcCBox.GetPictureParameter", static_cast<TPictureParameter*>(nullptr),
                 [&] { return EntryAt(FPictureParameterList, index); });
}
void TMP4mvcCBox::SetSequenceParameter(int index, const TSequenceParameter& value) {
  Guarded("TMP4mvcCBox.SetSequenceParameter", 0, [&] {
    SetEntryAt(FSequenceParameterList, index, value);
    return 0;
  });
}
void TMP4mvcCBox::SetPictureParameter(int index, const TPictureParameter& value) {
  Guarded("TMP4mvcCBox.SetPictureParameter", 0, [&] {
    SetEntryAt(FPictureParameterList, index, value);
    return 0;
  });
}
void TMP4mvcCBox::ClearLists() {
  Guarded("TMP4mvcCBox.ClearLists", 0, [&] {
    FSequenceParameterList.clear();
    FPictureParameterList.clear();
    return 0;
  });
}

// ---- hvcC ----

std::int64_t ThevcNalu::RecordBytes(std::uint32_t nalUnitType) {
  // HEVC types 32, 33 and 34 are VPS, SPS and PPS. The cases must match the switch in AssignNalu,
  // or a record would be made that the budget was not charged for.
  switch (nalUnitType) {
    case 32: return static_cast<std::int64_t>(sizeof(hevc::Tvideo_parameter_set_rbsp));
    case 33: return static_cast<std::int64_t>(sizeof(hevc::Tseq_parameter_set_rbsp));
    case 34: return static_cast<std::int64_t>(sizeof(hevc::Tpic_parameter_set_rbsp));
    default: return 0;
  }
}

bool ThevcNalu::AssignNalu(const std::uint8_t* data, std::uint32_t size, std::uint32_t nalUnitType, bool parse) {
  return GuardedLine("Error in ThevcNalu.AssignNalu call...", false, [&] {
    // Null data gives an empty range whatever size says, and the length is then taken from the
    // bytes stored.
    nalUnit.assign(data, data + (data != nullptr ? size : 0));
    nalUnitLength = static_cast<std::uint32_t>(nalUnit.size());
    FNAL_unit_type = nalUnitType;
    // All three are dropped first, so a unit that is assigned again cannot keep a record of its
    // former type.
    video_parameter_set_rbsp.reset();
    seq_parameter_set_rbsp.reset();
    pic_parameter_set_rbsp.reset();
    // Records only for a VPS, SPS or PPS with a payload after its header.
    if (!parse || nalUnitType < 32 || nalUnitType > 34 || nalUnit.size() <= 2) return true;
    // The two-byte NAL unit header stays in front; emulation prevention is
    // removed from the payload after it.
    std::vector<std::uint8_t> payload;
    if (nalUnit.size() > 2) {
      payload.resize(nalUnit.size() - 2);
      std::int32_t count = 0;
      Remove_emulation_prevention_three_bytes(nalUnit.data() + 2, static_cast<std::int32_t>(payload.size()),
                                              payload.data(), count);
      payload.resize(static_cast<std::size_t>(count));
    }
    switch (nalUnitType) {
      case 32:
        video_parameter_set_rbsp = std::make_unique<hevc::Tvideo_parameter_set_rbsp>();
        ParsePayload(payload, [&](TBitStream4& bs) { hevc::Parse_video_parameter_set_rbsp(bs, *video_parameter_set_rbsp); });
        break;
      case 33:
        seq_parameter_set_rbsp = std::make_unique<hevc::Tseq_parameter_set_rbsp>();
        ParsePayload(payload, [&](TBitStream4& bs) { hevc::Parse_seq_parameter_set_rbsp(bs, *seq_parameter_set_rbsp); });
        break;
      // Type 34 is the one value left here, since the test above let through just 32 to 34.
      default:
        pic_parameter_set_rbsp = std::make_unique<hevc::Tpic_parameter_set_rbsp>();
        ParsePayload(payload, [&](TBitStream4& bs) { hevc::Parse_pic_parameter_set_rbsp(bs, *pic_parameter_set_rbsp); });
        break;
    }
    return true;
  });
}

bool ThevcArray::LoadFromMemory(ByteReader& r, TLoadBudget& budget, bool& cut) {
  return Guarded("ThevcArray.LoadFromMemory", false, [&] {
    if (!r.has(3)) return false;
    const std::uint32_t b = r.u8();
    array_completeness = b >> 7;
    reserved = (b >> 6) & 1;
    // For example, 0xA1 gives array_completeness 1, reserved 0 and type 33, an SPS array.
    NAL_unit_type = b & 63;
    numNalus = r.u16();
    // numNalus can claim up to 65535 units, so room is limited by the bytes left: each unit needs
    // at least its two length bytes, and 10 bytes left make room for 5.
    ReserveEntries(Nalus, std::min<std::size_t>(numNalus, static_cast<std::size_t>(r.remaining() / 2)), budget, cut);
    for (std::uint32_t i = 0; i < numNalus; ++i) {
      std::span<const std::uint8_t> unit;
      if (!ReadNal(r, unit)) return false;
      ThevcNalu* nalu = NewEntry(Nalus, unit.size(), budget, cut);
      // The loop goes on instead of stopping, because the next array starts only after all units
      // of this one have been passed.
      if (nalu == nullptr) continue;
      // A unit of a header alone has nothing to parse.
      const bool parse = unit.size() > 2 && budget.TakeParameterSetBytes(ThevcNalu::RecordBytes(NAL_unit_type));
      nalu->AssignNalu(unit.data(), static_cast<std::uint32_t>(unit.size()), NAL_unit_type, parse);
    }
    return true;
  });
}

ThevcNalu* ThevcArray::GethevcNalu(int index) const { return EntryAt(Nalus, index); }

int ThevcArray::NaluIndex(std::uint32_t type) const {
  // Compares the type stored with each unit, which LoadFromMemory takes from the array's header
  // byte and not from the unit itself.
  for (std::size_t i = 0; i < Nalus.size(); ++i)
    if (Nalus[i].FNAL_unit_type == type) return static_cast<int>(i);
  return -1;
}

ThevcArray* THEVCDecoderConfigurationRecord::GethevcArray(int index) const { return EntryAt(Arrays, index); }

int THEVCDecoderConfigurationRecord::ArrayIndex(std::uint32_t type) const {
  // An array counts only through the units it holds, so one announced for this type but without
  // kept units is passed over.
  for (std::size_t i = 0; i < Arrays.size(); ++i)
    if (Arrays[i].NaluIndex(type) >= 0) return static_cast<int>(i);
  return -1;
}

HRESULT TMP4hvcCBox::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TMP4hvcCBox.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    // A new record is made before the size check, so the accessor has one to return after a failed
    // load as well. References taken from the accessor earlier end here.
    FHEVCDecoderConfigurationRecord = std::make_unique<THEVCDecoderConfigurationRecord>();
    // 31 is the eight bytes of size and type plus 23 bytes of fixed fields, up to and including
    // numOfArrays.
    if (size < 31) {
      ReportIncompleteBox(QT_UNNUMBERED_REPORT);
      return E_FAIL;
    }
    auto& rec = *FHEVCDecoderConfigurationRecord;
    ByteReader r(data, size);
    rec.AtomSize = r.u32();
    rec.AtomType = r.u32();
    rec.configurationVersion = r.u8();
    std::uint32_t b = r.u8();
    rec.general_profile_space = b >> 6;
    rec.general_tier_flag = (b >> 5) & 1;
    rec.general_profile_idc = b & 31;
    rec.general_profile_compatibility_flags = r.u32();
    // Six bytes, or 48 bits, which is why the field is 64 bits wide.
    rec.general_constraint_indicator_flags = r.take(6);
    rec.general_level_idc = r.u8();
    const std::uint32_t w = r.u16();
    rec.reserved1 = w >> 12;
    // The low twelve bits of the word: 0xF004 gives reserved1 15 and a value of 4.
    rec.min_spatial_segmentation_idc = w & 0xFFF;
    b = r.u8();
    rec.reserved2 = b >> 2;
    rec.parallelismType = b & 3;
    b = r.u8();
    rec.reserved3 = b >> 2;
    rec.chromaFormat = b & 3;
    b = r.u8();
    rec.reserved4 = b >> 3;
    rec.bitDepthLumaMinus8 = b & 7;
    b = r.u8();
    rec.reserved5 = b >> 3;
    rec.bitDepthChromaMinus8 = b & 7;
    rec.avgFrameRate = r.u16();
    b = r.u8();
    rec.constantFrameRate = b >> 6;
    // For example, 0x0F gives constantFrameRate 0, one temporal layer, temporalIdNested 1 and
    // lengthSizeMinusOne 3.
    rec.numTemporalLayers = (b >> 3) & 7;
    rec.temporalIdNested = (b >> 2) & 1;
    rec.lengthSizeMinusOne = b & 3;
    rec.numOfArrays = r.u8();
    TBudgetScope budget(*this, size);
    bool cut = false;
    // Each array takes at least its three header bytes.
    ReserveEntries(rec.Arrays, std::min<std::size_t>(rec.numOfArrays, static_cast<std::size_t>(r.remaining() / 3)),
                   *budget, cut);
    for (std::uint32_t i = 0; i < rec.numOfArrays; ++i) {
      ThevcArray a;
      // An array past the budget is read over, its units not kept.
      const bool keep = !cut && rec.Arrays.size() < rec.Arrays.capacity();
      // Set before the load so that the array, which will be thrown away, takes nothing from the
      // budget while its units are passed.
      if (!keep) cut = true;
      const bool complete = a.LoadFromMemory(r, *budget, cut);
      // An array cut short keeps the NAL units it holds.
      if (keep && (complete || !a.Nalus.empty())) rec.Arrays.push_back(std::move(a));
      // After a short array the reader's position means nothing, so no further array is tried;
      // those already in the record stay.
      if (!complete) {
        ReportCut("TMP4hvcCBox", cut);
        ReportIncompleteBox(QT_UNNUMBERED_REPORT);
        return E_FAIL;
      }
    }
    ReportCut("TMP4hvcCBox", cut);
    return S_OK;
  });
}

HRESULT TMP4hvcCBox::AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) {
  return Guarded("TMP4hvcCBox.AssignAtom", E_FAIL, [&] {
    HRESULT hr;
    AssignAtomBase<TMP4hvcCBox>(*this, source, newOwner, hr);
    return hr;
  });
}

}  // namespace tessaly
