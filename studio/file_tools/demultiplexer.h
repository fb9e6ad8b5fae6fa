#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "atoms/parser.h"
#include "platform/hresult.h"
#include "platform/method_pointer.h"

namespace tessaly {

class TQTBaseAtom;
class TQTmoovAtom;
class TQTtrakAtom;
class TQTtkhdAtom;
class TQTmdiaAtom;
class TQTminfAtom;
class TQTstblAtom;
class TQTstsdAtom;
class TQTstscAtom;
class TQTstszAtom;
class TQTstcoAtom;
class TQTco64Atom;
class TMP4avcCBox;
class TMP4hvcCBox;

// Receives one piece of a track's output: Owner as given to Demultiplex, the
// bytes (valid only during the call) and the selected track's ID. A failure
// answer stops the run.
using TQTReceiveDataFunctionObj =
    TMethodPointer<HRESULT(void* Owner, const void* Data, std::uint32_t Size, std::uint32_t TrackID)>;
using TQTReceiveDataFunction = HRESULT (*)(void* Owner, const void* Data, std::uint32_t Size, std::uint32_t TrackID);

// One chunk of the selected track.
struct TChunkMapEntry {
  std::int64_t Offset = 0;  // from stco (zero-extended) or co64
  std::uint32_t SamplesPerChunk = 0;
  std::int64_t FirstSampleIndex = 0;  // samples of all earlier chunks
};

// Rewrites length-prefixed NAL units (prefix of 1, 2 or 4 bytes, big-endian)
// as start-code NAL units (00 00 00 01) into destination, which grows as
// needed; written is the output length. A length running past the source is
// cut to the bytes left; bytes too few for a prefix at the end are dropped.
// Any other prefix size answers false with written 0 and a debug line.
bool NALLengthPrefixToStartCode(const std::uint8_t* source, std::int64_t length, int prefixSize,
                                std::vector<std::uint8_t>& destination, std::int64_t& written);

// Takes one track of a parsed file out as an elementary stream, piece by
// piece, to the receive callbacks: H.264 (avc1) and HEVC (hvc1) as start-code
// NAL units after their parameter sets, every other format as stored. The
// tracks are those of the file's first moov. The parser is not owned and must
// stay loaded; the caller shows the progress window, where the run writes its
// progress and polls the cancel flag.
//
// Calling order: SetQuickTimeParser, GetTracksCount, SetTrackIndexToDemultiplex
// or SetTrackIDToDemultiplex, GetSelectedTrackDataFormat and GetSelectedTrackID
// (for the output name), SetReceiveDataFunctionObj, Demultiplex.
class TQTDemultiplexer {
 public:
  TQTDemultiplexer();
  ~TQTDemultiplexer();
  TQTDemultiplexer(const TQTDemultiplexer&) = delete;
  TQTDemultiplexer& operator=(const TQTDemultiplexer&) = delete;

  HRESULT SetQuickTimeParser(TQuickTimeParser* QuickTimeParser);
  HRESULT EjectParser();
  HRESULT GetTracksCount(std::uint32_t& TracksCount);
  // Index among the trak atoms of the first moov.
  HRESULT SetTrackIndexToDemultiplex(std::uint32_t Index);
  HRESULT SetTrackIDToDemultiplex(std::uint32_t TrackID);
  // The data format of the first sample entry as four characters; empty for
  // tracks without video, sound or timecode entries.
  HRESULT GetSelectedTrackDataFormat(std::string& DataFormat);
  // The same code as stored (0 when empty), for output file names.
  HRESULT GetSelectedTrackDataFormatCode(std::uint32_t& DataFormat);
  HRESULT GetSelectedTrackID(std::uint32_t& TrackID);
  HRESULT SetReceiveDataFunction(TQTReceiveDataFunction Function);
  HRESULT SetReceiveDataFunctionObj(TQTReceiveDataFunctionObj Function);

  // Sends the selected track to the callbacks. S_OK also when the user
  // cancelled (then WasCanceled() is true and the output is incomplete).
  HRESULT Demultiplex(void* Owner);
  bool WasCanceled() const { return FCanceled; }
  // Why the last call failed, for the caller's message.
  const std::string& LastError() const { return FLastError; }

  std::uint32_t GetChunksCount() const { return FChunksCount; }
  // Offset -1 and size 0 first; then the chunk's offset and byte count.
  HRESULT GetChunkOffsetAndSize(std::uint32_t ChunkIndex, std::int64_t& Offset, std::int64_t& Size);
  // False, with LastError(), when the selected track's tables do not agree
  // (the chunks hold more or fewer samples than the sample sizes list).
  bool CheckSampleTables();

  bool AbortDemultiplexing() const { return FAbortDemultiplexing; }
  void SetAbortDemultiplexing(bool Value) { FAbortDemultiplexing = Value; }

 private:
  HRESULT LoadChunkMap();
  void ClearChunkMapList() { FChunkMapList.clear(); }
  HRESULT GetSamplesPerChunk(std::uint32_t ChunkIndex, std::uint32_t& Count);
  HRESULT GetChunkFirstSampleIndex(std::uint32_t ChunkIndex, std::int64_t& Index);
  HRESULT SendSPSandPPS(void* Owner);
  std::uint32_t RetreiveTracksCount();
  void ResetSelection();
  TQTmoovAtom* FirstMovie() const;
  // Bytes of sample index: its stsz size, times the PCM factor where that applies.
  bool SampleLength(std::int64_t index, std::int64_t& length) const;
  // Sends one sample: converted for avc1 and hvc1, else as it is.
  bool SendSample(void* Owner, const std::uint8_t* data, std::int64_t size);
  bool Send(void* Owner, const void* data, std::int64_t size);
  int NALPrefixSize() const;
  bool Fail(const std::string& reason);
  HRESULT DemultiplexChunks(void* Owner);
  HRESULT DemultiplexFragments(void* Owner);

  TQuickTimeParser* FQuickTimeParser = nullptr;
  TQTReceiveDataFunction FQTReceiveDataFunction = nullptr;
  TQTReceiveDataFunctionObj FQTReceiveDataFunctionObj;
  std::uint32_t FTracksCount = 0;
  std::uint32_t FTrackIndexToDemultiplex = 0;
  TQTmoovAtom* FQTmoovAtom = nullptr;
  TQTtrakAtom* FQTtrakAtom = nullptr;
  TQTtkhdAtom* FQTtkhdAtom = nullptr;
  TQTmdiaAtom* FQTmdiaAtom = nullptr;
  TQTminfAtom* FQTminfAtom = nullptr;
  TQTstblAtom* FQTstblAtom = nullptr;
  TQTstsdAtom* FQTstsdAtom = nullptr;
  TQTstscAtom* FQTstscAtom = nullptr;
  TQTstszAtom* FQTstszAtom = nullptr;
  TQTstcoAtom* FQTstcoAtom = nullptr;
  TQTco64Atom* FQTco64Atom = nullptr;
  TMP4avcCBox* FMP4avcCBox = nullptr;
  TMP4hvcCBox* FMP4hvcCBox = nullptr;
  std::string FTrackDataFormat;
  std::uint32_t FTrackDataFormatCode = 0;
  std::uint32_t FtrackID = 0;
  std::uint32_t FChunksCount = 0;
  // Grown when a run needs them, so a demultiplexer used only for its chunk
  // map allocates nothing.
  std::vector<std::uint8_t> FTempBuffer;   // samples as read
  std::vector<std::uint8_t> FTempBuffer2;  // start-code conversion
  std::int64_t FFixedSampleSizeMultCoef = 1;
  std::vector<TChunkMapEntry> FChunkMapList;
  bool FAbortDemultiplexing = false;
  bool FCanceled = false;
  std::string FLastError;
};

}  // namespace tessaly
