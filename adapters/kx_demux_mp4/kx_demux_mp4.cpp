// The MP4 demultiplexer adapter: one open file per process, its streams
// listed with the kit's type codes, one stream at a time pushed to the
// caller's send function or written into a file.
#include <fmt/format.h>
#include <limits.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "adapters/common/kx_demux.h"
#include "adapters/common/mp4_demux.h"
#include "adapters/kx_demux_mp4/output_streams.h"
#include "platform/debug_log.h"

namespace tessaly::demux {
namespace {

constexpr std::int32_t kMaxStreams = 128;
// Longest path the platform takes, without its terminating zero.
constexpr std::size_t kMaxPath = PATH_MAX - 1;
constexpr std::size_t kMaxMessage = 2051;

struct TStreamEntry {
  std::int32_t ProgramID = 0;
  std::int32_t StreamID = 0;
  std::int32_t MediaType = 0;
};

// Written by the caller's thread only, except the abort flag and the send
// function, which AbortDemux changes from another thread.
struct TGlobalState {
  std::string path;
  TProtectedFiles input;  // no output replaces the file being read
  mp4_demuxer* demuxer = nullptr;
  mp4_parser* parser = nullptr;
  bufstream* output = nullptr;
  std::int32_t streamCount = 0;
  std::array<TStreamEntry, kMaxStreams> streams{};
  std::atomic<std::int32_t> abortFlag{0};  // 0 idle, 1 abort requested, 2 abort seen
  std::atomic<TSendDataFunc> sendData{nullptr};
  void* owner = nullptr;
};

TGlobalState g;

// One debug string of at most 2051 characters.
void debug_message(std::string_view text) { DebugLog(text.substr(0, kMaxMessage)); }

int free_mp4_demux() {
  if (g.parser != nullptr) mp4DemuxFreeParser(g.demuxer, g.parser);
  if (g.demuxer != nullptr) mp4DemuxFree(g.demuxer);
  if (g.output != nullptr) {
    if (g.output->finish != nullptr) g.output->finish(g.output, 0);
    if (g.output->release != nullptr) g.output->release(g.output);
  }
  g.parser = nullptr;
  g.demuxer = nullptr;
  g.output = nullptr;
  return 0;
}

int mp4_stream_info(std::int32_t streamNumber, std::int32_t& mediaType) {
  if (g.demuxer == nullptr) {
    debug_message("Error in mp4_stream_info - no demuxer connected.\n");
    return -1;
  }
  mp4_stream_format format;
  std::memset(&format, 0, sizeof format);
  if (mp4DemuxGetStreamFormat(g.demuxer, &format, streamNumber) != 0) {
    debug_message("Error in mp4_stream_info - mp4DemuxGetStreamFormat call...\n");
    return -1;
  }
  mediaType = format.media_type;
  return 0;
}

int mp4_stream_enum() {
  mp4_file_info info;
  std::memset(&info, 0, sizeof info);
  if (mp4DemuxGetFileInfo(g.demuxer, &info) != 0) {
    debug_message("Error in mp4_stream_enum - mp4DemuxGetFileInfo call...");
    free_mp4_demux();
    return -1;
  }
  std::int32_t count = std::max(info.stream_count, 0);
  if (count > kMaxStreams) {
    debug_message(fmt::format("Warning: Video file streams count exceeds {}", kMaxStreams));
    count = kMaxStreams;
  }
  g.streamCount = count;
  for (std::int32_t i = 0; i < count; ++i) {
    TStreamEntry& entry = g.streams[static_cast<std::size_t>(i)];
    entry = {0, i, 0};
    if (mp4_stream_info(i, entry.MediaType) != 0) {
      debug_message("Error in mp4_stream_enum - mp4_stream_info call...\n");
      entry.MediaType = 0;
    }
  }
  return 0;
}

int initialize_mp4_demux() {
  g.streamCount = 0;
  g.streams.fill({});
  g.demuxer = nullptr;
  g.parser = nullptr;
  g.output = nullptr;
  mp4_demux_settings settings;
  std::memset(&settings, 0, sizeof settings);
  g.demuxer = mp4DemuxNew(nullptr, 0, &settings);
  if (g.demuxer == nullptr) {
    debug_message("Unable to create a MP4 demuxer instance.\n");
    return -1;
  }
  if (mp4DemuxOpen(g.demuxer, 0, g.path.c_str()) != 0) {
    free_mp4_demux();
    return -1;
  }
  if (mp4_stream_enum() != 0) {
    debug_message("Error in initialize_mp4_demux - mp4_stream_enum call...\n");
    free_mp4_demux();
    return -1;
  }
  return 0;
}

// The texts of one run's failures: the callback run and the file run differ.
struct TRunTexts {
  const char* noDemuxer;
  const char* wrongIndex;
  const char* noOutput;
  const char* noParser;
  const char* noStream;
  const char* noSeek;
  const char* writeError;
};

constexpr TRunTexts kCallbackTexts{
    "Error in mp4_demux_callback - no demuxer connected.\n",
    "Error in mp4_demux_callback - wrong stream index.\n",
    "Unable to create an output bufstream [mp4_demux_callback].\n",
    "Unable to create file parser [mp4_demux_callback].\n",
    "Unable to set the stream in the parser [mp4_demux_callback].\n",
    "Unable to seek to the beginning of the file [mp4_demux_callback].\n",
    "Error in mp4_demux_callback - write error.\n",
};

constexpr TRunTexts kFileTexts{
    "Error: no demuxer connected\n",
    "Error in mp4_demux_to_file - wrong stream index\n",
    "Unable to create an output bufstream.\n",
    "Unable to create file parser.\n",
    "Unable to set the stream in the parser.\n",
    "Unable to seek to the beginning of the file.\n",
    "Error in mp4_demux_to_file - write error.\n",
};

// One run over stream Index into an output made by makeOutput; a file output
// is committed only when the whole stream was written.
template <typename MakeOutput>
int run_stream(std::int32_t Index, const TRunTexts& texts, bool toFile, MakeOutput makeOutput) {
  if (g.demuxer == nullptr) {
    debug_message(texts.noDemuxer);
    return -1;
  }
  // The caller frees the demuxer, the parser and the output after every run.
  const auto fail = [&](const char* text) {
    debug_message(text);
    if (toFile && g.output != nullptr) close_output_bufstream(g.output, false);
    return -1;
  };
  if (Index < 0 || Index >= g.streamCount) return fail(texts.wrongIndex);
  const TStreamEntry& entry = g.streams[static_cast<std::size_t>(Index)];
  g.output = makeOutput(entry);
  if (g.output == nullptr) return fail(texts.noOutput);
  mp4_parser_settings parserSettings;
  std::memset(&parserSettings, 0, sizeof parserSettings);
  parserSettings.stream_headers = 1;
  parserSettings.chunked = 1;
  parserSettings.audio_format = 1;
  g.parser = mp4DemuxNewParser(g.demuxer, &parserSettings);
  if (g.parser == nullptr) return fail(texts.noParser);
  mp4_stream_settings streamSettings;
  std::memset(&streamSettings, 0, sizeof streamSettings);
  streamSettings.stream_number = entry.StreamID;
  streamSettings.output = g.output;
  if (mp4DemuxAddStream(g.demuxer, g.parser, &streamSettings) != 0) return fail(texts.noStream);
  mp4_seek_settings seekSettings;
  std::memset(&seekSettings, 0, sizeof seekSettings);
  seekSettings.parser = g.parser;
  seekSettings.stream_number = entry.StreamID;
  if (mp4DemuxSeek(g.demuxer, &seekSettings) != 0) return fail(texts.noSeek);
  for (;;) {
    const std::int32_t pushed = mp4DemuxPush(g.demuxer, g.parser);
    if (pushed < 0) return fail(texts.writeError);
    if (pushed == 0) break;
    std::int32_t requested = 1;
    if (g.abortFlag.compare_exchange_strong(requested, 2)) {
      // An aborted file run leaves no partial file behind.
      if (toFile) close_output_bufstream(g.output, false);
      return 0;
    }
  }
  if (toFile && !close_output_bufstream(g.output, true)) return fail(texts.writeError);
  return 0;
}

int mp4_demux_callback(std::int32_t Index) {
  return run_stream(Index, kCallbackTexts, false, [](const TStreamEntry&) {
    bufstream* output = open_callback_bufstream(&g.abortFlag);
    forward_callback_bufstream(output, {&g.sendData, &g.owner});
    return output;
  });
}

int mp4_demux_to_file(std::int32_t Index, const char* FileName) {
  const std::string name = FileName != nullptr ? FileName : "";
  return run_stream(Index, kFileTexts, true, [&](const TStreamEntry& entry) {
    return mp4_media_is_pcm(entry.MediaType) ? open_wav_bufstream(name, &g.abortFlag, &g.input)
                                  : open_file_bufstream(name, &g.abortFlag, &g.input);
  });
}

// After every run the file is opened afresh, so the next run starts at its
// beginning with the same stream table. A failed reopen leaves no demuxer.
template <typename Run>
std::int32_t run_and_reopen(Run run) {
  const int result = run();
  free_mp4_demux();
  initialize_mp4_demux();
  return result != 0 ? -1 : 0;
}

// Unloading the library releases the file it still holds.
struct TReleaseAtUnload {
  ~TReleaseAtUnload() { free_mp4_demux(); }
} releaseAtUnload;

template <typename F>
std::int32_t Exported(F body) {
  try {
    return body();
  } catch (...) {
    return -1;
  }
}

}  // namespace
}  // namespace tessaly::demux

using namespace tessaly::demux;

extern "C" {

int32_t LoadFile(const char* FileName) {
  return Exported([&] {
    if (FileName == nullptr || std::strlen(FileName) > kMaxPath) return -1;
    free_mp4_demux();  // a second file replaces the first
    g.path = FileName;
    g.input.Clear();
    g.input.Add(g.path);
    return initialize_mp4_demux() == 0 ? 0 : -1;
  });
}

int32_t UnloadFile(void) {
  return Exported([] { return free_mp4_demux(); });
}

int32_t GetStreamsCount(int32_t* Count) {
  if (Count == nullptr) return -1;
  *Count = g.streamCount;
  return 0;
}

int32_t GetStreamMediaType(int32_t Index, int32_t* ProgramID, int32_t* StreamID, int32_t* MediaType) {
  return Exported([&] {
    for (int32_t* out : {ProgramID, StreamID, MediaType}) {
      if (out != nullptr) *out = 0;
    }
    if (ProgramID == nullptr || StreamID == nullptr || MediaType == nullptr || Index < 0 || Index >= g.streamCount) {
      return -1;
    }
    const TStreamEntry& entry = g.streams[static_cast<std::size_t>(Index)];
    std::int32_t type = 0;
    if (mp4_stream_info(entry.StreamID, type) != 0) {
      debug_message("Error in GetStreamMediaType - mp4_stream_info call...\n");
      return -1;
    }
    *ProgramID = entry.ProgramID;
    *StreamID = entry.StreamID;
    *MediaType = type;
    return 0;
  });
}

int32_t DemuxStreamToFile(int32_t Index, const char* FileName) {
  return Exported([&] {
    g.abortFlag.store(0);
    return run_and_reopen([&] { return mp4_demux_to_file(Index, FileName); });
  });
}

int32_t DemuxStreamCallBack(int32_t Index, TSendDataFunc SendData, void* Owner) {
  g.owner = Owner;
  g.sendData.store(SendData, std::memory_order_release);
  g.abortFlag.store(0);
  const std::int32_t result = Exported([&] { return run_and_reopen([&] { return mp4_demux_callback(Index); }); });
  g.sendData.store(nullptr, std::memory_order_release);
  return result;
}

int32_t AbortDemux(int32_t /*TimeOutMS*/) {
  g.sendData.store(nullptr, std::memory_order_release);
  g.abortFlag.store(1);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  return 0;
}

}  // extern "C"
