/*
 * Parses a track's sample description table and the entries in it. TQTstsdAtom::LoadFromMemory
 * reads the table header and walks the entries; ReadEntry limits each one to the bytes left and
 * lets the track type choose its class and list, and the new object then reads its own fixed
 * fields. What follows the fixed part of a video or sound entry, or the last entry, goes to
 * ReadExtraAtoms as boxes. Positions are relative to the table, and FAtomOffset is added wherever
 * an atom needs its own offset. Owner, offset and callbacks are set before an object parses,
 * because parsing is what reports errors.
 */
#include "atoms/sample_descriptions.h"

#include <bit>
#include <cmath>
#include <limits>

#include "atoms/byte_io.h"
#include "atoms/check_numbers.h"
#include "atoms/codec_configuration.h"
#include "atoms/es_descriptor.h"
#include "atoms/hint.h"
#include "atoms/module_kinds.h"
#include "atoms/protection.h"
#include "atoms/sample_entry_extensions.h"
#include "atoms/utility.h"
#include "platform/debug_log.h"
#include "platform/text.h"

namespace tessaly {

namespace {

// Every sample entry's head: its size, its format as stored, six reserved
// bytes and the data reference index.
template <class Size, class Format, class Index>
void ReadEntryHead(ByteReader& r, Size& size, Format& format, Index& index) {
  // The head takes 4 + 4 + 6 + 2 = 16 bytes, so the callers' own fields start at byte 16.
  r.u32(size);
  r.fourcc(format);
  r.skip(6);
  r.u16(index);
}

}  // namespace

// ---- description objects ----

HRESULT TQTSampleDescriptionBase::SetReportFunction(TReportFunction reportFunction) {
  FReportFunction = reportFunction;
  return S_OK;
}

HRESULT TQTSampleDescriptionBase::Report(std::int32_t module, std::int32_t reportType, std::int32_t validationID,
                                         std::string_view message) const {
  return SendReport(FReportFunction, module, reportType, validationID, message);
}

void TQTSampleDescriptionBase::ReportIncomplete(std::int32_t validationID, std::string_view text) const {
  // Without a callback the path is not built at all. With one but no owner, the text goes out
  // without a path.
  if (!FReportFunction) return;
  const std::string path = FOwnerAtom != nullptr ? FOwnerAtom->GetAtomPathString() : std::string();
  Report(MODULE_QUICKTIME, REPORT_ERROR, validationID, std::string(text) + path);
}

bool TQTVideoSampleDescription::SetData(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TQTVideoSampleDescription.SetData", false, [&] {
    // The fixed part runs to the colour table ID at bytes 84-85.
    if (data == nullptr || size < 86) {
      DebugLog("rqv: Error in TQTVideoSampleDescription.SetData - not enough data.");
      ReportIncomplete(QT_VIDEO_DESCRIPTOR_COMPLETENESS, "Incomplete video descriptor. Atom/Box path: ");
      return false;
    }
    ByteReader r(data, size);
    ReadEntryHead(r, SampleDescSize, DataFormat, DataRefIndex);
    Version = r.u16();
    RevisonLevel = r.u16();
    Vendor = r.fourcc();
    TemporalQuality = r.u32();
    SpatialQuality = r.u32();
    Width = r.u16();
    Height = r.u16();
    r.raw(HorResolution);
    r.raw(VerResolution);
    DataSize = r.u32();
    FrameCount = r.u16();
    // Byte 50 is either a length or already the first character. A value above 32 counts as a
    // character, so 'A' (65) starts a plain name, while 5 announces five characters from byte 51.
    const std::uint8_t first = data[50];
    if (first > 32) {
      // No length byte: a NUL-terminated name of printable characters.
      std::int64_t used = 0;
      ReadCountedString(data + 50, size - 51, CompressorName, used);
    } else {
      // At least 86 bytes are known to be present, so lengths up to 31 pass this test without fail
      // (31 + 55 = 86).
      if (size < first + 55) {
        DebugLog("rqv: Error in TQTVideoSampleDescription.SetData - not enough data.");
        return false;
      }
      CompressorName.assign(reinterpret_cast<const char*>(data + 51), first);
    }
    // The name was taken straight from data and the reader still stands at byte 50. This jump
    // passes the 32-byte name field whatever the name's length.
    r.seek(82);
    Depth = r.u16();
    ColorTableID = r.i16();
    // ReadDescription looks for extension boxes from this offset on.
    FDescriptorSize = 86;
    return r.ok();
  });
}

// The version picks the layout, and only the record for that version is filled. The accessors
// below switch on Version in the same way, so they read the record that was filled here.
bool TQTSoundSampleDescription::SetData(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TQTSoundSampleDescription.SetData", false, [&] {
    auto fail = [&] {
      DebugLog("rqv: Error in TQTSoundSampleDescription.SetData - not enough data.");
      ReportIncomplete(QT_SOUND_DESCRIPTOR_COMPLETENESS, "Incomplete sound descriptor. Atom/Box path: ");
      return false;
    };
    // The minimum applies before the version is known, so an entry of an unknown version needs 36
    // bytes too.
    if (data == nullptr || size < 36) return fail();
    ByteReader r(data, size);
    ReadEntryHead(r, SampleDescSize, DataFormat, DataRefIndex);
    Version = r.u16();
    auto readV0 = [&](TQTSoundSampleDescriptionV0& v) {
      // Steps back over the version already read, because each record keeps its own copy of it.
      r.seek(16);
      v.Version = r.u16();
      v.RevisonLevel = r.u16();
      v.Vendor = r.fourcc();
      v.NumberOfChannels = r.u16();
      v.SampleSize = r.u16();
      v.CompressionID = r.i16();
      v.PacketSize = r.u16();
      v.SampleRate = r.u16();
    };
    switch (Version) {
      case 0:
        readV0(QTSoundSampleDescriptionV0);
        FDescriptorSize = 36;
        break;
      case 1: {
        auto& v = QTSoundSampleDescriptionV1;
        readV0(v);
        if (size < 52) return fail();
        // readV0 stops at byte 34, after the integer half of the rate. The seek passes the
        // fraction, and the four words that follow end at byte 52.
        r.seek(36);
        v.samplesPerPacket = r.u32();
        v.bytesPerPacket = r.u32();
        v.bytesPerFrame = r.u32();
        v.bytesPerSample = r.u32();
        FDescriptorSize = 52;
        break;
      }
      case 2: {
        // The last field ends at byte 72.
        if (size < 72) return fail();
        auto& v = QTSoundSampleDescriptionV2;
        r.seek(16);
        v.Version = r.u16();
        v.RevisonLevel = r.u16();
        v.Vendor = r.fourcc();
        v.Always3 = r.u16();
        v.Always16 = r.u16();
        v.AlwaysMinus2 = r.i16();
        v.Always0 = r.u16();
        v.Always65536 = r.u32();
        v.sizeOfStructOnly = r.u32();
        // Read as one integer first, so the byte order is settled before the bits are viewed as a
        // double: 0x40E5888000000000 becomes 44100.0. Both forms are kept.
        const std::uint64_t bits = r.u64();
        v.audioSampleRate = static_cast<std::int64_t>(bits);
        v.audioSampleRateD = std::bit_cast<double>(bits);
        v.numAudioChannels = r.u32();
        v.always7F000000 = r.u32();
        v.constBitsPerChannel = r.u32();
        v.formatSpecificFlags = r.u32();
        v.constBytesPerAudioPacket = r.u32();
        v.constLPCMFramesPerAudioPacket = r.u32();
        FDescriptorSize = 72;
        break;
      }
      default:
        // Other versions are accepted with only the head understood, so ReadDescription passes
        // everything from byte 16 on to the box reader.
        FDescriptorSize = 16;
        break;
    }
    return r.ok();
  });
}

std::uint32_t TQTSoundSampleDescription::Vendor() const {
  switch (Version) {
    case 0: return QTSoundSampleDescriptionV0.Vendor;
    case 1: return QTSoundSampleDescriptionV1.Vendor;
    case 2: return QTSoundSampleDescriptionV2.Vendor;
    default: return 0;
  }
}

std::uint32_t TQTSoundSampleDescription::NumberOfChannels() const {
  switch (Version) {
    case 0: return QTSoundSampleDescriptionV0.NumberOfChannels;
    case 1: return QTSoundSampleDescriptionV1.NumberOfChannels;
    case 2: return QTSoundSampleDescriptionV2.numAudioChannels;
    default: return 0;
  }
}

std::uint32_t TQTSoundSampleDescription::SampleSize() const {
  switch (Version) {
    case 0: return QTSoundSampleDescriptionV0.SampleSize;
    case 1: return QTSoundSampleDescriptionV1.SampleSize;
    default: return 0;
  }
}

std::uint32_t TQTSoundSampleDescription::SampleRate() const {
  switch (Version) {
    case 0: return QTSoundSampleDescriptionV0.SampleRate;
    case 1: return QTSoundSampleDescriptionV1.SampleRate;
    case 2: {
      // Rounding comes before the range test, so the test sees the value that is converted:
      // 47999.6 becomes 48000.
      const double rate = std::round(QTSoundSampleDescriptionV2.audioSampleRateD);
      // NaN fails both comparisons.
      if (!(rate >= 0.0 && rate <= static_cast<double>(std::numeric_limits<std::uint32_t>::max()))) return 0;
      // The range test has to come first, since converting a double that does not fit the integer
      // type is undefined behaviour.
      return static_cast<std::uint32_t>(rate);
    }
    default: return 0;
  }
}

bool TQTTextSampleDescription::SetData(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TQTTextSampleDescription.SetData", false, [&] {
    // The fixed fields end at byte 59. The name's length byte would come next, but an entry that
    // stops before it is accepted and has no name.
    if (data == nullptr || size < 59) {
      ReportIncomplete(QT_VIDEO_DESCRIPTOR_COMPLETENESS, "Incomplete video descriptor. Atom/Box path: ");
      return false;
    }
    ByteReader r(data, size);
    ReadEntryHead(r, SampleDescSize, DataFormat, DataRefIndex);
    DisplayFlags = r.u32();
    TextJustification = r.i32();
    // A braced list is evaluated left to right, so the three reads fill R, G and B in stored
    // order. Function arguments would give no such guarantee.
    BackgroundColor = {r.u16(), r.u16(), r.u16()};
    DefaultTextBox.Top = r.u16();
    DefaultTextBox.Left = r.u16();
    DefaultTextBox.Bottom = r.u16();
    DefaultTextBox.Right = r.u16();
    Reserved = r.u64();
    FontNumber = r.u16();
    FontFace = r.u16();
    Reserved1 = r.u8();
    Reserved2 = r.u16();
    ForegroundColor = {r.u16(), r.u16(), r.u16()};
    // Drops the name of an earlier SetData, which would otherwise remain when this entry has none.
    TextName.clear();
    // A name running past the entry is left empty.
    if (size >= 60) {
      // The length byte is not part of the name: a length of 5 needs an entry of at least 65
      // bytes.
      const std::uint8_t length = data[59];
      if (60 + static_cast<std::int64_t>(length) <= size)
        TextName.assign(reinterpret_cast<const char*>(data + 60), length);
    }
    return r.ok();
  });
}

HRESULT TQTftabAtom::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TQTftabAtom.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    // Also empties FontName, so a load that fails below does not keep the name from an earlier
    // one.
    FRecord = {};
    ByteReader r(data, size);
    FRecord._Size = r.u32();
    FRecord._Type = r.fourcc();
    FRecord.Count = r.u16();
    FRecord.FontIdentifier = r.u16();
    FRecord.FontNameLength = r.u8();
    // The fields before the name take 4 + 4 + 2 + 2 + 1 = 13 bytes, so a name of 4 characters
    // needs 17. The test must precede the assignment below, which reads data directly and not
    // through the reader.
    if (size < 13 || size < 13 + static_cast<std::int64_t>(FRecord.FontNameLength)) {
      ReportError(QT_FTAB_COMPLETENESS, "Incomplete ftab atom/box. Atom/Box path: " + GetAtomPathString());
      return E_FAIL;
    }
    FRecord.FontName.assign(reinterpret_cast<const char*>(data + 13), FRecord.FontNameLength);
    return S_OK;
  });
}

bool TQTSubtitleSampleDescription::SetData(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TQTSubtitleSampleDescription.SetData", false, [&] {
    if (data == nullptr || size < 46) {
      // This class is an atom and does not derive from TQTSampleDescriptionBase, so it cannot use
      // ReportIncomplete. Without an owner nothing is reported.
      if (ReportFunction() && FOwnerAtom != nullptr)
        Report(MODULE_QUICKTIME, REPORT_ERROR, QT_VIDEO_DESCRIPTOR_COMPLETENESS,
               "Incomplete subtitle descriptor. Atom/Box path: " + FOwnerAtom->GetAtomPathString());
      return false;
    }
    ByteReader r(data, size);
    ReadEntryHead(r, SampleDescSize, DataFormat, DataRefIndex);
    DisplayFlags = r.u32();
    Reserved1 = r.u8();
    Reserved2 = r.u8();
    Reserved3 = r.u32();
    DefaultTextBox.Top = r.u16();
    DefaultTextBox.Left = r.u16();
    DefaultTextBox.Bottom = r.u16();
    DefaultTextBox.Right = r.u16();
    Reserved4 = r.u32();
    FontIdentifier = r.u16();
    FontFace = r.u8();
    FontSize = r.u8();
    ForegroundColor = {r.u8(), r.u8(), r.u8(), r.u8()};
    // The entry's head doubles as this atom's header, so that the font
    // table's path names the entry.
    FAtomSize = static_cast<std::uint32_t>(SampleDescSize);
    FAtomType = DataFormat;
    // FontTable looks only at child 0, so a table from an earlier SetData has to go before the new
    // one is added.
    ClearChildAtoms();
    auto table = std::make_unique<TQTftabAtom>(this);
    // Must be set before the load below, which is where an incomplete font table is reported.
    table->SetReportFunction(ReportFunction());
    table->SetAtomOffset(FAtomOffset + 46);
    // The result is not checked: a font table that fails to load is still added and the entry
    // still counts as read. An entry of exactly 46 bytes gives the table 0 bytes, which makes it
    // report itself as incomplete.
    table->LoadFromMemory(data + 46, size - 46);
    AddChildAtom(std::move(table));
    return r.ok();
  });
}

// Gives nullptr until a SetData call has got past its size check.
TQTftabAtom* TQTSubtitleSampleDescription::FontTable() const {
  return ChildCount() > 0 ? dynamic_cast<TQTftabAtom*>(ChildAtom(0)) : nullptr;
}

HRESULT TQTtmcdAtom::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TQTtmcdAtom.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    // The 16-byte head, 4 skipped bytes, three 4-byte words and one final byte make 33.
    if (size < 33) {
      ReportError(QT_TMCD_COMPLETENESS, "Incomplete tmcd atom/box. Atom/Box path: " + GetAtomPathString());
      return E_FAIL;
    }
    ByteReader r(data, size);
    ReadEntryHead(r, FRecord.AtomSize, FRecord.AtomType, FRecord.DataReferenceIndex);
    r.skip(4);
    FRecord.Flags = r.u32();
    FRecord.TimeScale = r.u32();
    FRecord.FrameDuration = r.u32();
    FRecord.NumberOfFrames = r.u8();
    return S_OK;
  });
}

// Keeps only the common head. Whatever follows byte 16 in the entry is left out of the record, and
// its length does not affect the result.
HRESULT TQTCommonDescriptorAtom::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TQTCommonDescriptorAtom.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    if (size < 16) {
      ReportError(QT_UNNUMBERED_REPORT, "Incomplete description atom/box. Atom/Box path: " + GetAtomPathString());
      return E_FAIL;
    }
    ByteReader r(data, size);
    ReadEntryHead(r, FRecord.AtomSize, FRecord.AtomType, FRecord.DataReferenceIndex);
    return S_OK;
  });
}

// ---- stsd ----

namespace {

// Maps a box type to the function that creates its atom. ReadExtraAtoms uses this table and
// SampleEntryExtensionTable hands it out, so a new row reaches the users of both.
constexpr TChildRow kExtensionRows[] = {
    {fourcc("pasp"), CreateAtom<TMP4paspBox>},
    {fourcc("fiel"), CreateAtom<TMP4fielBox>},
    {fourcc("colr"), CreateAtom<TMP4colrBox>},
    {fourcc("wave"), CreateAtom<TMP4waveBox>},
    {fourcc("btrt"), CreateAtom<TMP4btrtBox>},
    {fourcc("clap"), CreateAtom<TMP4clapBox>},
    {fourcc("chan"), CreateAtom<TQTchanAtom>},
    {fourcc("vwid"), CreateAtom<TMP4vwidBox>},
    {fourcc("esds"), CreateAtom<TMP4esdsBox>},
    {fourcc("avcC"), CreateAtom<TMP4avcCBox>},
    {fourcc("mvcC"), CreateAtom<TMP4mvcCBox>},
    {fourcc("hvcC"), CreateAtom<TMP4hvcCBox>},
    {fourcc("sinf"), CreateAtom<TMP4sinfBox>},
    {fourcc("uuid"), CreateAtom<TMP4uuidBox>},
    {fourcc("encv"), CreateAtom<TMP4encvBox>},
    {fourcc("enca"), CreateAtom<TMP4encaBox>},
    {fourcc("encr"), CreateAtom<TMP4encrBox>},
    {fourcc("rtmp"), CreateAtom<TMP4rtmpBox>},
};

}  // namespace

// The span views a table with static storage, so it stays valid for the whole run of the program.
std::span<const TChildRow> SampleEntryExtensionTable() { return kExtensionRows; }

// A list added to the class must be cleared here as well, or a second load would append to the
// entries of the first.
void TQTstsdAtom::ClearLists() {
  FVideoDescriptors.clear();
  FSoundDescriptors.clear();
  FTimecodeDescriptors.clear();
  FHintDescriptors.clear();
  FClosedCaptionDescriptors.clear();
  FTextDescriptors.clear();
  FSubtitleDescriptors.clear();
  FCommonDescriptors.clear();
}

HRESULT TQTstsdAtom::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TQTstsdAtom.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    // Lists and children are emptied before the size test, so a failed load leaves no entries from
    // an earlier one.
    ClearLists();
    ClearChildAtoms();
    if (data == nullptr || size < 16) {
      ReportIncompleteAtom(QT_STSD_COMPLETENESS);
      return E_FAIL;
    }
    ByteReader r(data, size);
    FQTSampleDescriptionAtom.AtomSize = r.u32();
    FQTSampleDescriptionAtom.AtomType = r.u32();
    const std::uint32_t word = r.u32();
    // The top byte is the version and the lower 24 bits are the flags: 0x01000002 gives version 1
    // and flags 2.
    FQTSampleDescriptionAtom.Version = word >> 24;
    FQTSampleDescriptionAtom.Flags = word & 0xFFFFFF;
    FQTSampleDescriptionAtom.NumberOfEntries = r.u32();

    const auto count = static_cast<std::int32_t>(FQTSampleDescriptionAtom.NumberOfEntries);
    std::int64_t position = 16;
    // Tells a loop stopped by an entry from one that ran through the count. Only after a full run
    // does position mark the end of the last entry, where further boxes may start.
    bool ended = false;
    // Every entry consumes at least 8 bytes, so the bytes bound the loop
    // whatever the count claims.
    for (std::int32_t i = 0; i < count; ++i) {
      const std::int64_t used = ReadEntry(data, size, position);
      if (used <= 0) {
        ended = true;
        break;
      }
      position += used;
    }
    if (!ended && position < size) ReadExtraAtoms(data + position, size - position, position);
    // An entry that ends the loop does not fail the table; the entries stored up to then stay
    // available.
    return S_OK;
  });
}

std::int64_t TQTstsdAtom::ReadEntry(const std::uint8_t* data, std::int64_t size, std::int64_t position) {
  const std::int64_t left = size - position;
  // With fewer than 4 bytes left the size field cannot be read, and the 0 used instead falls into
  // the test below.
  const std::int64_t declared = left >= 4 ? ReadBE32(data + position) : 0;
  if (declared < 8) {
    // No room for another entry, a size of 0 or one smaller than a header.
    ReportIncompleteAtom(QT_STSD_COMPLETENESS);
    return 0;
  }
  // An entry that claims too much is cut to what is there: with 84 bytes left and 120 declared, it
  // is parsed as 84 bytes.
  const bool runsPast = declared > left;
  const std::int64_t entrySize = runsPast ? left : declared;
  std::int64_t used = 0;
  // Only video and sound entries ask for the extension step. A subtitle entry reads the bytes
  // behind its fixed part itself, as its font table, and a text entry reads its name there.
  switch (FTrackType) {
    case kTrackTypeVideo: used = ReadDescription(FVideoDescriptors, data, position, entrySize, true); break;
    case kTrackTypeSound: used = ReadDescription(FSoundDescriptors, data, position, entrySize, true); break;
    case kTrackTypeText: used = ReadDescription(FTextDescriptors, data, position, entrySize, false); break;
    case kTrackTypeSubtitle:
      used = ReadDescription(FSubtitleDescriptors, data, position, entrySize, false);
      break;
    case kTrackTypeTimecode:
      used = ReadEntryAtom<TQTtmcdAtom>(FTimecodeDescriptors, data, position, entrySize);
      break;
    case kTrackTypeHint: used = ReadEntryAtom<TMP4rtp_Box>(FHintDescriptors, data, position, entrySize); break;
    case kTrackTypeClosedCaption:
      used = ReadEntryAtom<TQTCommonDescriptorAtom>(FClosedCaptionDescriptors, data, position, entrySize);
      break;
    default: used = ReadEntryAtom<TQTCommonDescriptorAtom>(FCommonDescriptors, data, position, entrySize); break;
  }
  if (used > 0 && runsPast) {
    // Kept as far as it goes, but nothing can follow it.
    ReportIncompleteAtom(QT_STSD_COMPLETENESS);
    // The entry is already in its list at this point; the 0 only stops the caller's loop.
    return 0;
  }
  return used;
}

template <class T>
std::int64_t TQTstsdAtom::ReadDescription(TList<T>& list, const std::uint8_t* data, std::int64_t position,
                                          std::int64_t entrySize, bool extensions) {
  auto entry = std::make_unique<T>(this);
  // Only descriptions that are atoms have an offset. It must be set before SetData, which derives
  // the font table's offset from it.
  if constexpr (std::is_base_of_v<TQTBaseAtom, T>) entry->SetAtomOffset(FAtomOffset + position);
  entry->SetReportFunction(ReportFunction());
  // On failure the entry is destroyed here and never reaches the list, and the 0 ends the caller's
  // loop.
  if (!entry->SetData(data + position, entrySize)) return 0;
  // The move below empties entry, so the object is reached through this pointer afterwards. It
  // stays valid because the list owns the object itself, not a copy.
  T* kept = entry.get();
  list.push_back(std::move(entry));
  // Types without DescriptorSize, such as the text description, compile without this step.
  if constexpr (requires { kept->DescriptorSize(); }) {
    const std::int64_t start = kept->DescriptorSize();
    // For a 120-byte video entry with its 86-byte fixed part, the last 34 bytes are read as boxes.
    // A failure there does not undo the entry.
    if (extensions && start < entrySize) ReadExtraAtoms(data + position + start, entrySize - start, position + start);
  }
  return entrySize;
}

template <class T, class Base>
std::int64_t TQTstsdAtom::ReadEntryAtom(TList<Base>& list, const std::uint8_t* data, std::int64_t position,
                                        std::int64_t entrySize) {
  // T is the class created and Base the list's element type, so a list of a base class could also
  // take derived entries.
  auto entry = std::make_unique<T>(this);
  entry->SetAtomOffset(FAtomOffset + position);
  // Comes before the load so that the entry can report problems found while it is parsed.
  entry->TakeCallbacksOf(*this);
  if (entry->LoadFromMemory(data + position, entrySize) != S_OK) return 0;
  list.push_back(std::move(entry));
  return entrySize;
}

// The boxes become children of the table, not of the entry they follow, so those of several
// entries share one child list. LoadFromMemory clears that list once, before the first entry;
// clearing it here would lose the boxes of earlier entries.
HRESULT TQTstsdAtom::ReadExtraAtoms(const std::uint8_t* data, std::int64_t size, std::int64_t relativeOffset) {
  return Guarded("TQTstsdAtom.ReadExtraAtoms", E_FAIL, [&] {
    // Never read past the entry.
    LoadTrailingBoxes(*this, data, size, FAtomOffset + relativeOffset, kExtensionRows,
                      [&] { ReportIncompleteAtom(QT_STSD_COMPLETENESS); });
    return S_OK;
  });
}

}  // namespace tessaly
