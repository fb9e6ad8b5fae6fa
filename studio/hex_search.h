#pragma once
// The search of a file's bytes for a text or a byte pattern, on a thread of
// its own, so that files of any size are searched without blocking the
// window, which polls the state.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_stream.h"
#include "plugin_framework/buffer.h"

namespace tessaly {

// What the hex pane shows as the character itself: 0x20-0x7E and 0xA0-0xFF
// but 0xAD; every other byte it shows as '.'.
constexpr bool ShownAsItself(char32_t c) { return (c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF && c != 0xAD); }

// The bytes searched for a text: the bytes the hex pane shows as its
// characters when it shows every one of them, else the text's UTF-8 bytes.
std::vector<std::uint8_t> SearchTextBytes(const std::string& text);

class THexSearch {
 public:
  enum : std::int32_t {
    kStateIdle = 0,  // also after a stop
    kStateSearching = 1,
    kStateFound = 2,
    kStateNotFound = 3,
    kStateFailed = 4,  // the file could not be read, or the search failed
  };
  static constexpr std::int32_t kBlockSize = 1 << 20;
  static constexpr std::int32_t kMaxDataLength = 256;

  // Starts the thread; it waits for a search.
  THexSearch();
  // Stops a running search and joins the thread.
  ~THexSearch();
  THexSearch(const THexSearch&) = delete;
  THexSearch& operator=(const THexSearch&) = delete;

  // Stop a running search first (both wait for it).
  bool LoadFile(const std::string& FileName);
  bool EjectFile();

  // A new search begins only after the one before it has ended. Text: ASCII
  // letters match either case, every other byte exactly; false for an empty
  // text, a negative start or no file.
  bool SearchTextFromPos(const std::string& Text, std::int64_t StartPos);
  // False (state unchanged) for more than 256 bytes.
  bool SearchDataFromPos(const void* Data, std::int32_t Length, std::int64_t StartPos);
  // Searches on from one byte after the current position (after the last
  // match); false when no search was started before.
  bool SearchNext();
  // Stops the running search and waits for its thread to take the stop
  // (within a second); the state is then idle. False when it did not stop in time.
  bool SearchStop();

  bool GetState(std::int32_t& State) const;
  bool GetFoundPos(std::int64_t& FoundPos) const;
  // The progress position and its percentage of the file's size.
  bool GetSearchCurrentPos(std::int64_t& CurrentPos, double& CurrentPrc) const;
  // The pattern's length in bytes (what a match covers).
  std::int32_t SearchBlockLength() const { return static_cast<std::int32_t>(FPattern.size()); }
  // The text of the last text search, as given.
  const std::string& SearchText() const { return FSearchText; }
  // The reason of a failed search (state 4).
  std::string FailureReason() const;

 private:
  void Execute();
  // Runs one search with the parameters taken at its start; answers the final state.
  std::int32_t RunSearch();
  // Asks a running or pending search to end and waits for it within the bound.
  bool StopAndWait();
  bool Start(std::int64_t StartPos);
  bool Matches(const std::uint8_t* p) const;

  std::thread FThread;
  mutable std::mutex FMutex;
  std::condition_variable FWake;
  // Under FMutex.
  bool FExit = false;
  bool FRequest = false;
  bool FRunning = false;
  std::string FFailure;

  std::atomic<bool> FStopRequested{false};
  std::atomic<std::int32_t> FState{kStateIdle};
  std::atomic<std::int64_t> FSearchCurrentPos{0};
  std::atomic<std::int64_t> FSearchFoundPos{0};

  // Set by the GUI thread only while no search runs; read by the thread
  // while it runs one.
  std::unique_ptr<TFileStream> FFileStream;
  std::int64_t FFileStreamSize = 0;
  std::int32_t FSearchType = 0;  // 1 text, 2 bytes
  std::string FSearchText;
  // The pattern; for a text with its ASCII letters upper-cased.
  std::vector<std::uint8_t> FPattern;
  // First bytes of the upper- and lower-case forms (equal for bytes).
  std::uint8_t FSearchText1UP = 0;
  std::uint8_t FSearchText1LOW = 0;
  std::int64_t FSearchStartPos = 0;

  // The thread's own.
  TBuffer FBuffer;
  std::vector<std::uint8_t> FReadBlock;
};

}  // namespace tessaly
