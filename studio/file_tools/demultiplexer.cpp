/*
 * Pulls the samples of one track out of a parsed movie and hands their bytes to the receiver
 * functions. The calls run in a fixed order: set the parser, select a track by index or ID, then
 * demultiplex. Selecting caches pointers into the parser's atom tree and builds a chunk map, and
 * the later steps work from that state, so it must be ejected before the tree goes away. Tracks
 * with chunk offsets are read chunk by chunk, others from the movie fragments. Both ways end in
 * SendSample, which turns the length prefixes of avc1 and hvc1 samples into start codes.
 */
#include "studio/file_tools/demultiplexer.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "atoms/codec_configuration.h"
#include "atoms/fourcc.h"
#include "atoms/fragments.h"
#include "atoms/movie_headers.h"
#include "atoms/movie_structure.h"
#include "atoms/processing.h"
#include "atoms/sample_descriptions.h"
#include "atoms/sample_tables.h"
#include "atoms/utility.h"
#include "platform/debug_log.h"

namespace tessaly {
namespace {

constexpr std::size_t kBufferSize = 10485760;
// Four bytes long, like the longest prefix that is converted, so samples with 4-byte prefixes keep
// their length.
constexpr std::uint8_t kStartCode[4] = {0, 0, 0, 1};

// Bytes per stsz unit of the PCM formats, before the channel count.
std::int64_t PcmFactor(std::uint32_t format) {
  switch (format) {
    case fourcc("twos"):
    case fourcc("sowt"): return 2;
    case fourcc("fl32"):
    case fourcc("in32"):
    case fourcc("23ni"): return 4;
    case fourcc("fl64"): return 8;
    // Unlisted formats get 1, which the caller takes as "no factor", so their channel count is
    // left out as well.
    default: return 1;
  }
}

}  // namespace

// Walks the units of one sample and copies each behind a start code. Source and destination must
// not overlap, because the copies use memcpy and the output can run ahead of the input.
bool NALLengthPrefixToStartCode(const std::uint8_t* source, std::int64_t length, int prefixSize,
                                std::vector<std::uint8_t>& destination, std::int64_t& written) {
  written = 0;
  if (prefixSize != 1 && prefixSize != 2 && prefixSize != 4) {
    DebugLog("rqv: Error in NALLengthPrefixToStartCode - invalid NAL unit length size.");
    return false;
  }
  if (length <= 0) return true;
  // Each unit takes at least its prefix and gains 4 - prefix bytes.
  const std::int64_t bound = length + length / prefixSize * (4 - prefixSize);
  // The worst case is a run of empty units: 10 bytes with 2-byte prefixes are five units of 4
  // output bytes, and the bound is 10 + 5 * 2 = 20. The vector grows but never shrinks, so a
  // reused one may be longer than the result; written is the length that counts.
  if (static_cast<std::int64_t>(destination.size()) < bound) destination.resize(static_cast<std::size_t>(bound));
  std::uint8_t* out = destination.data();
  std::int64_t position = 0;
  // Trailing bytes too few to form a prefix are dropped without an error.
  while (length - position >= prefixSize) {
    std::int64_t unit = 0;
    for (int i = 0; i < prefixSize; ++i) unit = unit << 8 | source[position + i];
    position += prefixSize;
    // A unit that claims more than is left is cut to what is there. With 2-byte prefixes, 00 05 AA
    // BB announces 5 bytes but has 2, so the output is 00 00 00 01 AA BB and written is 6.
    unit = std::min(unit, length - position);
    std::memcpy(out + written, kStartCode, 4);
    if (unit > 0) std::memcpy(out + written + 4, source + position, static_cast<std::size_t>(unit));
    written += 4 + unit;
    position += unit;
  }
  return true;
}

TQTDemultiplexer::TQTDemultiplexer() = default;

TQTDemultiplexer::~TQTDemultiplexer() = default;

// Keeps the first reason, which comes from the innermost step, when outer steps fail in turn. An
// operation must clear FLastError at its start, or an old reason hides the new one. The answer is
// false so that callers can return it directly.
bool TQTDemultiplexer::Fail(const std::string& reason) {
  if (FLastError.empty()) FLastError = reason;
  return false;
}

TQTmoovAtom* TQTDemultiplexer::FirstMovie() const {
  if (FQuickTimeParser == nullptr || FQuickTimeParser->MainAtom() == nullptr) return nullptr;
  return FQuickTimeParser->MainAtom()->FindChild<TQTmoovAtom>(fourcc("moov"));
}

std::uint32_t TQTDemultiplexer::RetreiveTracksCount() {
  const TQTmoovAtom* moov = FirstMovie();
  return moov == nullptr ? 0 : static_cast<std::uint32_t>(moov->TracksCount());
}

HRESULT TQTDemultiplexer::SetQuickTimeParser(TQuickTimeParser* QuickTimeParser) {
  return Guarded("TQTDemultiplexer.SetQuickTimeParser", E_FAIL, [&] {
    // The pointer is kept but not owned. It must be stored before the tracks are counted, because
    // the count reads it. A null parser gives 0 tracks, so each later selection by index is
    // refused.
    FQuickTimeParser = QuickTimeParser;
    ResetSelection();
    FTracksCount = RetreiveTracksCount();
    return S_OK;
  });
}

// Call this before the parser or its atom tree is destroyed; the cached atom pointers would dangle
// otherwise.
HRESULT TQTDemultiplexer::EjectParser() {
  FQuickTimeParser = nullptr;
  ResetSelection();
  FTracksCount = 0;
  return S_OK;
}

// Drops what was derived from the selected track. The parser, the track count, the receiver
// functions, the last error and the buffers stay. A newly cached atom pointer belongs in this list
// too, or it would survive into the next selection.
void TQTDemultiplexer::ResetSelection() {
  FFixedSampleSizeMultCoef = 1;
  FQTmoovAtom = nullptr;
  FQTtrakAtom = nullptr;
  FQTtkhdAtom = nullptr;
  FQTmdiaAtom = nullptr;
  FQTminfAtom = nullptr;
  FQTstblAtom = nullptr;
  FQTstsdAtom = nullptr;
  FQTstscAtom = nullptr;
  FQTstszAtom = nullptr;
  FQTstcoAtom = nullptr;
  FQTco64Atom = nullptr;
  FMP4avcCBox = nullptr;
  FMP4hvcCBox = nullptr;
  FTrackDataFormat.clear();
  FTrackDataFormatCode = 0;
  FtrackID = 0;
  FChunksCount = 0;
  ClearChunkMapList();
}

HRESULT TQTDemultiplexer::GetTracksCount(std::uint32_t& TracksCount) {
  TracksCount = 0;
  if (FQuickTimeParser == nullptr) {
    DebugLog("rqv: Error in TQTDemultiplexer.GetTracksCount - QuickTime parser not set.");
    return E_FAIL;
  }
  // This is the count taken when the parser was set; tracks added to or removed from the tree
  // since then do not show.
  TracksCount = FTracksCount;
  return S_OK;
}

HRESULT TQTDemultiplexer::SetTrackIndexToDemultiplex(std::uint32_t Index) {
  return Guarded("TQTDemultiplexer.SetTrackIndexToDemultiplex", E_FAIL, [&]() -> HRESULT {
    FLastError.clear();
    // Logs and records the missing atom, then gives the code to return, so each lookup below can
    // leave in one statement.
    auto missing = [&](const char* what) {
      DebugLogFmt("rqv: Error in TQTDemultiplexer.SetTrackIndexToDemultiplex - {} not found.", what);
      Fail(fmt::format("track {}: {} not found", Index, what));
      return E_FAIL;
    };
    if (FQuickTimeParser == nullptr) {
      DebugLog("rqv: Error in TQTDemultiplexer.SetTrackIndexToDemultiplex - QuickTime parser not set.");
      Fail("no file is loaded");
      return E_FAIL;
    }
    if (Index >= FTracksCount) {
      DebugLog("rqv: Error in TQTDemultiplexer.SetTrackIndexToDemultiplex - invalid track index.");
      Fail(fmt::format("there is no track {} (the file has {})", Index, FTracksCount));
      return E_INVALIDARG;
    }
    // The reset comes after the index check, so an index out of range leaves the earlier selection
    // usable. It comes before the lookups so that atoms of two tracks never mix.
    ResetSelection();
    FTrackIndexToDemultiplex = Index;
    FQTmoovAtom = FirstMovie();
    FQTtrakAtom = FQTmoovAtom ? FQTmoovAtom->GetTrack(static_cast<int>(Index)) : nullptr;
    if (FQTtrakAtom == nullptr) return missing("trak atom");
    FQTtkhdAtom = FQTtrakAtom->FindChild<TQTtkhdAtom>(fourcc("tkhd"));
    if (FQTtkhdAtom == nullptr) return missing("tkhd atom");
    FtrackID = FQTtkhdAtom->QTTrackHeader().TrackID;
    FQTmdiaAtom = FQTtrakAtom->FindChild<TQTmdiaAtom>(fourcc("mdia"));
    if (FQTmdiaAtom == nullptr) return missing("mdia atom");
    FQTminfAtom = FQTmdiaAtom->FindChild<TQTminfAtom>(fourcc("minf"));
    if (FQTminfAtom == nullptr) return missing("minf atom");
    FQTstblAtom = FQTminfAtom->FindChild<TQTstblAtom>(fourcc("stbl"));
    if (FQTstblAtom == nullptr) return missing("stbl atom");
    FQTstsdAtom = FQTstblAtom->FindChild<TQTstsdAtom>(fourcc("stsd"));
    if (FQTstsdAtom == nullptr) return missing("stsd atom");
    FQTstscAtom = FQTstblAtom->FindChild<TQTstscAtom>(fourcc("stsc"));
    if (FQTstscAtom == nullptr) return missing("stsc atom");
    FQTstszAtom = FQTstblAtom->FindChild<TQTstszAtom>(fourcc("stsz"));
    if (FQTstszAtom == nullptr) return missing("stsz atom");
    FQTstcoAtom = FQTstblAtom->FindChild<TQTstcoAtom>(fourcc("stco"));
    // The 64-bit table is looked up only when the 32-bit one is missing. After a successful
    // selection exactly one of the two pointers is set, and the later choices between them rely on
    // that.
    if (FQTstcoAtom == nullptr) FQTco64Atom = FQTstblAtom->FindChild<TQTco64Atom>(fourcc("co64"));
    if (FQTstcoAtom == nullptr && FQTco64Atom == nullptr) return missing("stco and co64 atom");

    // The first description stands for the whole track, with video tried before sound and sound
    // before timecode. If none is present the format code stays 0 and the samples go out
    // unchanged.
    if (FQTstsdAtom->VideoDescriptorsCount() > 0) {
      FTrackDataFormatCode = FQTstsdAtom->VideoDescriptors()[0]->DataFormat;
    } else if (FQTstsdAtom->SoundDescriptorsCount() > 0) {
      const TQTSoundSampleDescription& sound = *FQTstsdAtom->SoundDescriptors()[0];
      FTrackDataFormatCode = sound.DataFormat;
      const std::int64_t factor = PcmFactor(sound.DataFormat);
      // For "sowt" with two channels the factor is 2 * 2 = 4 bytes per unit. A channel count of 0
      // is taken as 1, so that the factor cannot become 0 and wipe out the sample lengths.
      if (factor > 1) FFixedSampleSizeMultCoef = factor * std::max<std::int64_t>(1, sound.NumberOfChannels());
    } else if (FQTstsdAtom->TimecodeDescriptorsCount() > 0) {
      FTrackDataFormatCode = FQTstsdAtom->TimecodeDescriptors()[0]->QTTimecodeDescriptorAtom().AtomType;
    }
    if (FTrackDataFormatCode != 0) FTrackDataFormat = FourCCToString(FTrackDataFormatCode);
    // A missing configuration box is no failure yet: the track can still be selected and queried,
    // and Demultiplex refuses it later.
    if (FTrackDataFormatCode == fourcc("avc1")) {
      FMP4avcCBox = FQTstsdAtom->FindChild<TMP4avcCBox>(fourcc("avcC"));
    } else if (FTrackDataFormatCode == fourcc("hvc1")) {
      FMP4hvcCBox = FQTstsdAtom->FindChild<TMP4hvcCBox>(fourcc("hvcC"));
    }
    FChunksCount = static_cast<std::uint32_t>(FQTstcoAtom ? FQTstcoAtom->EntriesCount() : FQTco64Atom->EntriesCount());
    // Has to come last, since it needs the chunk count, the offset table and the stsc atom found
    // above.
    return LoadChunkMap();
  });
}

HRESULT TQTDemultiplexer::SetTrackIDToDemultiplex(std::uint32_t TrackID) {
  return Guarded("TQTDemultiplexer.SetTrackIDToDemultiplex", E_FAIL, [&]() -> HRESULT {
    if (FQuickTimeParser == nullptr) {
      DebugLog("rqv: Error in TQTDemultiplexer.SetTrackIDToDemultiplex - QuickTime parser not set.");
      return E_FAIL;
    }
    const TQTmoovAtom* moov = FirstMovie();
    // If several tracks share the ID, the first one is taken. An unknown ID leaves the earlier
    // selection in place.
    for (int i = 0; moov != nullptr && i < moov->TracksCount(); ++i)
      if (moov->GetTrack(i)->TrackID() == TrackID) return SetTrackIndexToDemultiplex(static_cast<std::uint32_t>(i));
    FLastError = fmt::format("there is no track with the ID {}", TrackID);
    return E_FAIL;
  });
}

// With a parser set but no track selected this succeeds with an empty text, so success alone does
// not prove a selection. The two getters after it answer 0 in the same way.
HRESULT TQTDemultiplexer::GetSelectedTrackDataFormat(std::string& DataFormat) {
  DataFormat.clear();
  if (FQuickTimeParser == nullptr) {
    DebugLog("rqv: Error in TQTDemultiplexer.GetSelectedTrackDataFormat - QuickTime parser not set.");
    return E_FAIL;
  }
  DataFormat = FTrackDataFormat;
  return S_OK;
}

HRESULT TQTDemultiplexer::GetSelectedTrackDataFormatCode(std::uint32_t& DataFormat) {
  DataFormat = 0;
  if (FQuickTimeParser == nullptr) {
    DebugLog("rqv: Error in TQTDemultiplexer.GetSelectedTrackDataFormatCode - QuickTime parser not set.");
    return E_FAIL;
  }
  DataFormat = FTrackDataFormatCode;
  return S_OK;
}

HRESULT TQTDemultiplexer::GetSelectedTrackID(std::uint32_t& TrackID) {
  TrackID = 0;
  if (FQuickTimeParser == nullptr) {
    DebugLog("rqv: Error in TQTDemultiplexer.GetSelectedTrackID - QuickTime parser not set.");
    return E_FAIL;
  }
  TrackID = FtrackID;
  return S_OK;
}

// This function and the one set below are independent: when both are set, Send calls both, this
// one first. They stay set across track and parser changes.
HRESULT TQTDemultiplexer::SetReceiveDataFunction(TQTReceiveDataFunction Function) {
  FQTReceiveDataFunction = Function;
  return S_OK;
}

HRESULT TQTDemultiplexer::SetReceiveDataFunctionObj(TQTReceiveDataFunctionObj Function) {
  FQTReceiveDataFunctionObj = Function;
  return S_OK;
}

// Expands the stsc runs into one entry per chunk, with a running sum for the first sample. Chunks
// of 10, 10 and 4 samples get the first indexes 0, 10 and 20.
HRESULT TQTDemultiplexer::LoadChunkMap() {
  ClearChunkMapList();
  FChunkMapList.reserve(FChunksCount);
  std::int64_t first = 0;
  for (std::uint32_t i = 0; i < FChunksCount; ++i) {
    TChunkMapEntry entry;
    entry.Offset = FQTstcoAtom ? static_cast<std::int64_t>(FQTstcoAtom->GetChunkOffset32Entry(i)->ChunkOffset)
                               : FQTco64Atom->GetChunkOffset64Entry(i)->ChunkOffset;
    // A failure here leaves the map shorter than FChunksCount, so lookups must check the index
    // against the size of the map.
    if (FQTstscAtom->GetSamplesPerChunk(i, entry.SamplesPerChunk) != S_OK) return E_FAIL;
    entry.FirstSampleIndex = first;
    first += entry.SamplesPerChunk;  // at most 2^32 chunks of 2^32 samples: no overflow
    FChunkMapList.push_back(entry);
  }
  return S_OK;
}

HRESULT TQTDemultiplexer::GetSamplesPerChunk(std::uint32_t ChunkIndex, std::uint32_t& Count) {
  Count = 0;
  if (FQTstscAtom == nullptr) {
    DebugLog("rqv: Error in TQTDemultiplexer.GetSamplesPerChunk - stsc atom not found.");
    return E_FAIL;
  }
  if (ChunkIndex >= FChunkMapList.size()) {
    DebugLog("rqv: Error in TQTDemultiplexer.GetSamplesPerChunk - invalid chunk index.");
    return E_INVALIDARG;
  }
  Count = FChunkMapList[ChunkIndex].SamplesPerChunk;
  return S_OK;
}

// The index counts from 0 over the whole track. Without a selected stsc atom the answer is E_FAIL;
// a chunk outside the map gives E_INVALIDARG.
HRESULT TQTDemultiplexer::GetChunkFirstSampleIndex(std::uint32_t ChunkIndex, std::int64_t& Index) {
  Index = 0;
  if (FQTstscAtom == nullptr) {
    DebugLog("rqv: Error in TQTDemultiplexer.GetChunkFirstSampleIndex - stsc atom not found.");
    return E_FAIL;
  }
  if (ChunkIndex >= FChunkMapList.size()) {
    DebugLog("rqv: Error in TQTDemultiplexer.GetChunkFirstSampleIndex - invalid chunk index.");
    return E_INVALIDARG;
  }
  Index = FChunkMapList[ChunkIndex].FirstSampleIndex;
  return S_OK;
}

bool TQTDemultiplexer::SampleLength(std::int64_t index, std::int64_t& length) const {
  const TSampleSizeEntry* entry = FQTstszAtom->GetSampleSizeEntry(index);
  if (entry == nullptr) return false;
  // With a constant size of 1 and the factor 4, the length is 4 bytes; with a constant size of 4
  // it is already 4 and stays so. A product that overflows makes the answer false.
  length = entry->SampleSize;
  // Only the old convention of one-byte units needs the factor: common muxers
  // write the bytes of a whole frame as the constant size.
  return FQTstszAtom->QTSampleSizeAtom().SampleSize != 1 ||
         !__builtin_mul_overflow(length, FFixedSampleSizeMultCoef, &length);
}

HRESULT TQTDemultiplexer::GetChunkOffsetAndSize(std::uint32_t ChunkIndex, std::int64_t& Offset, std::int64_t& Size) {
  return Guarded("TQTDemultiplexer.GetChunkOffsetAndSize", E_FAIL, [&]() -> HRESULT {
    // Callers see offset -1 and size 0 after any failure, because the real values are assigned
    // only at the end.
    Offset = -1;
    Size = 0;
    if (FQuickTimeParser == nullptr) {
      DebugLog("rqv: Error in TQTDemultiplexer.GetChunkOffsetAndSize - QuickTime parser not set.");
      return E_FAIL;
    }
    if (ChunkIndex >= FChunksCount || ChunkIndex >= FChunkMapList.size()) {
      DebugLog("rqv: Error in TQTDemultiplexer.GetChunkOffsetAndSize - invalid chunk index.");
      return E_FAIL;
    }
    const TChunkMapEntry& entry = FChunkMapList[ChunkIndex];
    std::int64_t size = 0;
    if (FQTstszAtom->GetSamplesGroupSize(entry.FirstSampleIndex, entry.SamplesPerChunk, size) != S_OK) return E_FAIL;
    // Has to follow the same rule as SampleLength, so that the lengths of the samples add up to
    // the size of their chunk. With the factor 4, 1000 units of size 1 make 4000 bytes.
    if (FQTstszAtom->QTSampleSizeAtom().SampleSize == 1 && __builtin_mul_overflow(size, FFixedSampleSizeMultCoef, &size))
      return E_FAIL;
    Offset = entry.Offset;
    Size = size;
    return S_OK;
  });
}

// Compares the tables with each other before any byte is sent, so a track whose tables disagree
// fails without partial output.
bool TQTDemultiplexer::CheckSampleTables() {
  if (FQTstszAtom == nullptr || FQTtrakAtom == nullptr) return Fail("no track is selected");
  const std::int64_t listed = FQTstszAtom->SamplesCount();
  // Only a constant size of 0 means that each sample has its own table entry, so only then can the
  // table be shorter than its stated count.
  if (FQTstszAtom->QTSampleSizeAtom().SampleSize == 0 && listed != FQTstszAtom->QTSampleSizeAtom().NumberOfEntries) {
    DebugLog("rqv: Error in TQTDemultiplexer.CheckSampleTables - incomplete stsz atom.");
    return Fail(fmt::format("track {}: the sample size table is cut short: the file is malformed", FtrackID));
  }
  // The last chunk's first index plus its count is the total: 20 + 4 = 24 in the case of chunks
  // with 10, 10 and 4 samples.
  const std::int64_t inChunks =
      FChunkMapList.empty() ? 0 : FChunkMapList.back().FirstSampleIndex + FChunkMapList.back().SamplesPerChunk;
  if (inChunks != listed) {
    DebugLog("rqv: Error in TQTDemultiplexer.CheckSampleTables - chunk and sample tables do not match.");
    return Fail(fmt::format("track {}: its {} chunks hold {} samples, its sample size table lists {}: the file is "
                            "malformed",
                            FtrackID, FChunksCount, inChunks, listed));
  }
  return true;
}

// Answers the width of the length prefix in bytes, so a stored value of 3 means 4. The answer 0
// means that samples pass unchanged; it also comes back when the configuration box is missing,
// which Demultiplex must therefore rule out first.
int TQTDemultiplexer::NALPrefixSize() const {
  if (FTrackDataFormatCode == fourcc("avc1"))
    return FMP4avcCBox ? static_cast<int>(FMP4avcCBox->MP4AVCDecoderConfigurationRecord().lengthSizeMinusOne) + 1 : 0;
  if (FTrackDataFormatCode == fourcc("hvc1"))
    return FMP4hvcCBox ? static_cast<int>(FMP4hvcCBox->MP4HEVCDecoderConfigurationRecord().lengthSizeMinusOne) + 1 : 0;
  return 0;
}

bool TQTDemultiplexer::Send(void* Owner, const void* data, std::int64_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  // The body runs at least once, so an empty sample still reaches the receivers as a call with
  // size 0. Their size is 32 bits wide, which is why larger data is split: 5000000000 bytes go out
  // as 4294967295 and 705032705.
  do {
    const auto piece = static_cast<std::uint32_t>(std::min<std::int64_t>(size, std::numeric_limits<std::uint32_t>::max()));
    HRESULT hr = S_OK;
    if (FQTReceiveDataFunction != nullptr) hr = FQTReceiveDataFunction(Owner, bytes, piece, FtrackID);
    // Called only when the first receiver accepted the piece. With neither receiver set, hr stays
    // S_OK and the data is dropped.
    if (FQTReceiveDataFunctionObj && Succeeded(hr)) hr = FQTReceiveDataFunctionObj(Owner, bytes, piece, FtrackID);
    if (Failed(hr)) return Fail("the output cannot be written");
    bytes += piece;
    size -= piece;
  } while (size > 0);
  return true;
}

bool TQTDemultiplexer::SendSample(void* Owner, const std::uint8_t* data, std::int64_t size) {
  const int prefix = NALPrefixSize();
  if (prefix == 0) return Send(Owner, data, size);
  std::int64_t written = 0;
  // The result goes to a second buffer, because data points into FTempBuffer, which may still hold
  // the following samples of the window.
  if (!NALLengthPrefixToStartCode(data, size, prefix, FTempBuffer2, written)) return Fail("invalid NAL unit length size");
  return Send(Owner, FTempBuffer2.data(), written);
}

HRESULT TQTDemultiplexer::SendSPSandPPS(void* Owner) {
  return Guarded("TQTDemultiplexer.SendSPSandPPS", E_FAIL, [&]() -> HRESULT {
    // The start code and the unit reach the receiver as two separate calls, so a receiver must not
    // take one call for one unit.
    auto unit = [&](const std::vector<std::uint8_t>& nal) {
      return Send(Owner, kStartCode, 4) && Send(Owner, nal.data(), static_cast<std::int64_t>(nal.size()));
    };
    if (FTrackDataFormatCode == fourcc("avc1") && FMP4avcCBox != nullptr) {
      // Only the first parameter set of each kind is sent. A missing one is skipped and does not
      // count as a failure.
      if (const TSequenceParameter* sps = FMP4avcCBox->GetSequenceParameter(0))
        if (!unit(sps->sequenceParameterSetNALUnit)) return E_FAIL;
      if (const TPictureParameter* pps = FMP4avcCBox->GetPictureParameter(0))
        if (!unit(pps->pictureParameterSetNALUnit)) return E_FAIL;
    } else if (FTrackDataFormatCode == fourcc("hvc1") && FMP4hvcCBox != nullptr) {
      const THEVCDecoderConfigurationRecord& record = FMP4hvcCBox->MP4HEVCDecoderConfigurationRecord();
      // Looping over the types on the outside fixes the output order as 32, 33, 34, whatever the
      // order of the arrays in the box. The break limits each type to one unit, taken from the
      // first array that has it.
      for (std::uint32_t type : {32u, 33u, 34u}) {
        for (int a = 0; a < record.ArrayCount(); ++a) {
          const ThevcArray* array = record.GethevcArray(a);
          const int index = array ? array->NaluIndex(type) : -1;
          if (index < 0) continue;
          if (!unit(array->GethevcNalu(index)->nalUnit)) return E_FAIL;
          break;
        }
      }
    }
    return S_OK;
  });
}

HRESULT TQTDemultiplexer::Demultiplex(void* Owner) {
  FAbortDemultiplexing = false;
  FCanceled = false;
  FLastError.clear();
  const HRESULT hr = Guarded("TQTDemultiplexer.Demultiplex", E_FAIL, [&]() -> HRESULT {
    if (FQuickTimeParser == nullptr || FQuickTimeParser->FileStream() == nullptr) {
      DebugLog("rqv: Error in TQTDemultiplexer.Demultiplex - QuickTime parser not set.");
      Fail("no file is loaded");
      return E_FAIL;
    }
    if (FQTtrakAtom == nullptr) {
      DebugLog("rqv: Error in TQTDemultiplexer.Demultiplex - track not selected.");
      Fail("no track is selected");
      return E_FAIL;
    }
    const bool nal = FTrackDataFormatCode == fourcc("avc1") || FTrackDataFormatCode == fourcc("hvc1");
    // Without this test a missing box would give a prefix size of 0, and the samples would go out
    // with their length prefixes unconverted.
    if (nal && (FTrackDataFormatCode == fourcc("avc1") ? FMP4avcCBox == nullptr : FMP4hvcCBox == nullptr)) {
      DebugLog("rqv: Error in TQTDemultiplexer.Demultiplex - codec configuration box not found.");
      Fail(fmt::format("track {}: the {} sample entry has no {} box", FtrackID, FTrackDataFormat,
                       FTrackDataFormatCode == fourcc("avc1") ? "avcC" : "hvcC"));
      return E_FAIL;
    }
    // A stored value of 2 gives this width, which the converter refuses. Testing it here fails
    // before the parameter sets are written.
    if (nal && NALPrefixSize() == 3) {
      DebugLog("rqv: Error in TQTDemultiplexer.Demultiplex - invalid NAL unit length size.");
      Fail(fmt::format("track {}: NAL unit lengths of 3 bytes cannot be converted", FtrackID));
      return E_FAIL;
    }
    // An empty offset table counts the same as none: a fragmented file can carry a sample table
    // without entries and keep its samples in moof boxes.
    const bool chunks = (FQTstcoAtom && FQTstcoAtom->EntriesCount() > 0) || (FQTco64Atom && FQTco64Atom->EntriesCount() > 0);
    return chunks ? DemultiplexChunks(Owner) : DemultiplexFragments(Owner);
  });
  // Some steps fail without recording a reason, for example when a chunk's size cannot be worked
  // out, so a general one is filled in here.
  if (Failed(hr) && FLastError.empty()) FLastError = "the track cannot be demultiplexed";
  return hr;
}

HRESULT TQTDemultiplexer::DemultiplexChunks(void* Owner) {
  if (!CheckSampleTables()) return E_FAIL;
  // Chunks are read in windows of at least this size.
  if (FTempBuffer.size() < kBufferSize) FTempBuffer.resize(kBufferSize);
  const TByteSource& file = *FQuickTimeParser->FileStream();
  const std::int64_t fileSize = file.Size();
  const bool nal = NALPrefixSize() != 0;
  AddMessageToProcessingForm("0.00%");
  // The decoder needs the parameter sets before the first sample, and here they are sent once for
  // the whole track.
  if (nal && SendSPSandPPS(Owner) != S_OK) return E_FAIL;
  auto readFailure = [&](std::int64_t sample, std::int64_t offset, std::int64_t length) {
    DebugLog("rqv: Error in TQTDemultiplexer.Demultiplex - cannot read sample.");
    Fail(fmt::format("track {}: sample {} ({} bytes at offset {}) lies past the end of the file", FtrackID,
                     sample + 1, length, offset));
    return E_FAIL;
  };
  for (std::uint32_t i = 0; i < FChunksCount; ++i) {
    const TChunkMapEntry& chunk = FChunkMapList[i];
    std::int64_t chunkOffset = 0;
    std::int64_t chunkSize = 0;
    if (GetChunkOffsetAndSize(i, chunkOffset, chunkSize) != S_OK) return E_FAIL;
    std::int64_t position = chunk.Offset;
    const std::int64_t chunkEnd = position + chunkSize;
    // The chunk is read in windows of the buffer's size; a larger sample grows it.
    std::int64_t windowStart = position;
    // A length of 0 makes the first non-empty sample of the chunk trigger a read. The window
    // starts afresh for each chunk because chunks need not lie next to each other in the file.
    std::int64_t windowLength = 0;
    for (std::uint32_t k = 0; k < chunk.SamplesPerChunk; ++k) {
      const std::int64_t sample = chunk.FirstSampleIndex + k;
      std::int64_t length = 0;
      if (!SampleLength(sample, length)) {
        DebugLog("rqv: Error in TQTDemultiplexer.Demultiplex call...");
        Fail(fmt::format("track {}: sample {} is not in the sample size table", FtrackID, sample + 1));
        return E_FAIL;
      }
      // Comparing with the bytes left avoids overflow in position + length. It also guarantees
      // that the read below, which asks for at least length bytes, stays inside the file.
      if (position < 0 || length > fileSize - position) return readFailure(sample, position, length);
      if (position + length > windowStart + windowLength) {
        // The buffer must grow before the clamp, whose lower bound is length and upper bound the
        // buffer size; the bounds would cross for a larger sample.
        if (length > static_cast<std::int64_t>(FTempBuffer.size())) FTempBuffer.resize(static_cast<std::size_t>(length));
        // Reads ahead as far as the chunk, the file and the buffer allow. A 25 MiB chunk of 1 MiB
        // samples with a 10 MiB buffer takes three reads, of 10, 10 and 5 MiB.
        const std::int64_t want = std::clamp<std::int64_t>(std::min(chunkEnd, fileSize) - position, length,
                                                           static_cast<std::int64_t>(FTempBuffer.size()));
        if (file.ReadAt(position, FTempBuffer.data(), want) != want) return readFailure(sample, position, length);
        windowStart = position;
        windowLength = want;
      }
      if (!SendSample(Owner, FTempBuffer.data() + (position - windowStart), length)) return E_FAIL;
      position += length;
    }
    if (i % 10 == 0) UpdateLastMessageToProcessingForm(fmt::format("{:.2f} %", i * 100.0 / FChunksCount));
    // A cancel is noticed only between chunks, so the current chunk is always sent whole.
    if (IsProcessingCanceled()) {
      AddMessageToProcessingForm("Canceled...");
      // A cancel still answers S_OK, so only this flag tells a cancelled run from a complete one.
      FCanceled = true;
      return S_OK;
    }
  }
  ClearLastMessageFromProcessingForm();
  return S_OK;
}

HRESULT TQTDemultiplexer::DemultiplexFragments(void* Owner) {
  const TByteSource& file = *FQuickTimeParser->FileStream();
  const std::int64_t fileSize = file.Size();
  const bool nal = NALPrefixSize() != 0;
  AddMessageToProcessingForm("0.00%");
  // The binding lives outside the loop because each moof gets a pointer to its TablelessLeft,
  // which carries over from one fragment to the next. Fragments without samples of this track are
  // therefore collected too, in file order.
  TFragmentBinding binding(FQTmoovAtom, fileSize);
  const TMP4moofBox::TTrexLookup trexFor = [&](std::uint32_t id) { return binding.Trex(id); };
  for (const auto& child : FQuickTimeParser->MainAtom()->ChildAtoms()) {
    const auto* moof = dynamic_cast<const TMP4moofBox*>(child.get());
    if (moof == nullptr) continue;
    // Reset for each moof, so the parameter sets are repeated before the first sample of the track
    // in every fragment that has one. A fragment without such samples sends none.
    bool parametersSent = false;
    for (const TTrafSamples& traf : moof->CollectSamples(trexFor, fileSize, &binding.TablelessLeft)) {
      if (traf.TrackID != FtrackID) continue;
      for (const TFragmentSample& sample : traf.Samples) {
        if (nal && !parametersSent) {
          if (SendSPSandPPS(Owner) != S_OK) return E_FAIL;
          parametersSent = true;
        }
        const std::int64_t length = sample.Size;
        if (sample.Offset < 0 || length < 0 || length > fileSize - sample.Offset) {
          DebugLog("rqv: Error in TQTDemultiplexer.Demultiplex - cannot read sample.");
          Fail(fmt::format("track {}: a fragment sample ({} bytes at offset {}) lies past the end of the file",
                           FtrackID, length, sample.Offset));
          return E_FAIL;
        }
        // Each fragment sample is read on its own, without read-ahead, so the buffer needs to hold
        // only the largest sample met so far.
        if (length > static_cast<std::int64_t>(FTempBuffer.size())) FTempBuffer.resize(static_cast<std::size_t>(length));
        if (file.ReadAt(sample.Offset, FTempBuffer.data(), length) != length) {
          DebugLog("rqv: Error in TQTDemultiplexer.Demultiplex - cannot read sample.");
          Fail(fmt::format("track {}: the fragment sample at offset {} cannot be read", FtrackID, sample.Offset));
          return E_FAIL;
        }
        if (!SendSample(Owner, FTempBuffer.data(), length)) return E_FAIL;
      }
    }
  }
  ClearLastMessageFromProcessingForm();
  return S_OK;
}

}  // namespace tessaly
