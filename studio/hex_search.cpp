/*
 * Searches an open file for a byte pattern on a worker thread while the caller polls atomics for
 * state and position. Calls that change the file, the pattern or the start first bring the worker
 * to rest through StopAndWait; Start then hands the request over under FMutex. Execute picks it
 * up, runs RunSearch without the lock and publishes the result. The file and pattern fields have
 * no lock of their own, so they may change only after StopAndWait has answered true.
 */
#include "studio/hex_search.h"

#include <chrono>
#include <cstring>
#include <exception>
#include <limits>
#include <new>
#include <stdexcept>

#include "platform/debug_log.h"

namespace tessaly {
namespace {

using namespace std::chrono_literals;

// A stop is taken between blocks and every few thousand candidates.
constexpr auto kStopWait = 1s;
// The idle thread looks up at least this often.
constexpr auto kIdleWait = 500ms;
constexpr int kCandidatesPerStopCheck = 4096;

// Only a to z changes, so a byte such as 0xE9 matches nothing but itself.
std::uint8_t UpperAscii(std::uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - 32) : c; }
std::uint8_t LowerAscii(std::uint8_t c) { return c >= 'A' && c <= 'Z' ? static_cast<std::uint8_t>(c + 32) : c; }

// The code points of UTF-8 text; false at the first malformed sequence.
bool DecodeUtf8(const std::string& text, std::vector<char32_t>& points) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    const unsigned char c = p[i];
    int extra = 0;
    char32_t point = 0;
    if (c < 0x80) {
      point = c;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      point = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      point = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      point = c & 0x07;
    } else {
      return false;
    }
    // Each continuation byte must begin with the bits 10 and adds six bits: C3 A9 gives 0x03
    // shifted left by 6, plus 0x29, which is 0xE9. A sequence cut off by the end of the text is
    // malformed.
    for (int k = 1; k <= extra; ++k) {
      if (i + static_cast<std::size_t>(k) >= n || (p[i + static_cast<std::size_t>(k)] & 0xC0) != 0x80) return false;
      point = point << 6 | (p[i + static_cast<std::size_t>(k)] & 0x3F);
    }
    points.push_back(point);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return true;
}

}  // namespace

// One character outside the shown set sends the whole text to the UTF-8 branch: "é" alone becomes
// the single byte E9, but with a "€" beside it both are searched as UTF-8.
std::vector<std::uint8_t> SearchTextBytes(const std::string& text) {
  std::vector<char32_t> points;
  bool mapped = DecodeUtf8(text, points);
  for (std::size_t i = 0; mapped && i < points.size(); ++i) mapped = ShownAsItself(points[i]);
  if (mapped) return std::vector<std::uint8_t>(points.begin(), points.end());
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// The thread starts in the body, when the members declared after FThread, such as the mutex it
// locks at once, already exist.
THexSearch::THexSearch() : FBuffer(0, 0) { FThread = std::thread([this] { Execute(); }); }

THexSearch::~THexSearch() {
  {
    std::lock_guard lock(FMutex);
    FExit = true;
    FRequest = false;
    FStopRequested = true;
  }
  FWake.notify_all();
  if (FThread.joinable()) FThread.join();
}

// Answers true only when the worker runs no search, which leaves the unlocked fields free to
// change. After a timeout FStopRequested stays set, so the search still ends at its next check,
// but the caller must leave those fields alone.
bool THexSearch::StopAndWait() {
  std::unique_lock lock(FMutex);
  // A search asked for but not begun never begins.
  FRequest = false;
  if (!FRunning) {
    FStopRequested = false;
    return true;
  }
  FStopRequested = true;
  if (!FWake.wait_for(lock, kStopWait, [&] { return !FRunning; })) return false;
  FStopRequested = false;
  return true;
}

// The old file goes before the new one is opened, so after a failed open there is no file and
// searches answer false.
bool THexSearch::LoadFile(const std::string& FileName) {
  return GuardedLine("Error in THexSearch.LoadFile call...", false, [&] {
    if (!StopAndWait()) return false;
    FFileStream.reset();
    FFileStreamSize = 0;
    FState = kStateIdle;
    auto stream = std::make_unique<TFileStream>();
    if (!stream->Open(FileName)) {
      DebugLog("Error in THexSearch.LoadFile - cannot open " + FileName);
      return false;
    }
    FFileStreamSize = stream->Size();
    FFileStream = std::move(stream);
    return true;
  });
}

bool THexSearch::EjectFile() {
  return GuardedLine("Error in THexSearch.EjectFile call...", false, [&] {
    if (!StopAndWait()) return false;
    FFileStream.reset();
    FFileStreamSize = 0;
    FState = kStateIdle;
    return true;
  });
}

// Needs a StopAndWait that answered true. The state becomes searching before the worker wakes, so
// a poll right after the call does not see the previous result. Taking the mutex also makes the
// new pattern visible to the worker.
bool THexSearch::Start(std::int64_t StartPos) {
  {
    std::lock_guard lock(FMutex);
    FSearchStartPos = StartPos;
    FSearchCurrentPos = StartPos;
    FFailure.clear();
    FStopRequested = false;
    FState = kStateSearching;
    FRequest = true;
  }
  FWake.notify_all();
  return true;
}

bool THexSearch::SearchTextFromPos(const std::string& Text, std::int64_t StartPos) {
  return GuardedLine("Error in THexSearch.SearchTextFromPos call...", false, [&] {
    if (Text.empty()) throw std::invalid_argument("empty search text");
    if (StartPos < 0 || FFileStream == nullptr || !StopAndWait()) return false;
    std::vector<std::uint8_t> bytes = SearchTextBytes(Text);
    // Upper-cased here because Matches raises only the file's byte: "ab" is kept as "AB", with A
    // and a as the first bytes to look for.
    for (std::uint8_t& b : bytes) b = UpperAscii(b);
    FSearchType = 1;
    FSearchText = Text;
    FPattern = std::move(bytes);
    FSearchText1UP = FPattern[0];
    FSearchText1LOW = LowerAscii(FPattern[0]);
    return Start(StartPos);
  });
}

bool THexSearch::SearchDataFromPos(const void* Data, std::int32_t Length, std::int64_t StartPos) {
  if (Length > kMaxDataLength) return false;
  return GuardedLine("Error in THexSearch.SearchDataFromPos call...", false, [&] {
    if (Length <= 0 || Data == nullptr || StartPos < 0 || FFileStream == nullptr || !StopAndWait()) return false;
    const auto* bytes = static_cast<const std::uint8_t*>(Data);
    FSearchType = 2;
    FSearchText.clear();
    FPattern.assign(bytes, bytes + Length);
    FSearchText1UP = FSearchText1LOW = FPattern[0];
    return Start(StartPos);
  });
}

bool THexSearch::SearchNext() {
  return GuardedLine("Error in THexSearch.SearchNext call...", false, [&] {
    if (FPattern.empty() || FFileStream == nullptr || !StopAndWait()) return false;
    const std::int64_t current = FSearchCurrentPos;
    // One byte on, not a whole pattern, so overlapping matches count: "aa" in "aaa" is found at 0,
    // then at 1.
    return Start(current < 0 ? 0 : current + 1);
  });
}

bool THexSearch::SearchStop() {
  return GuardedLine("Error in THexSearch.SearchStop call...", false, [&] {
    const bool stopped = StopAndWait();
    if (stopped) FState = kStateIdle;
    return stopped;
  });
}

bool THexSearch::GetState(std::int32_t& State) const {
  State = FState;
  return true;
}

bool THexSearch::GetFoundPos(std::int64_t& FoundPos) const {
  FoundPos = FSearchFoundPos;
  return true;
}

bool THexSearch::GetSearchCurrentPos(std::int64_t& CurrentPos, double& CurrentPrc) const {
  CurrentPos = FSearchCurrentPos;
  CurrentPrc = FFileStreamSize > 0 ? static_cast<double>(CurrentPos) / static_cast<double>(FFileStreamSize) * 100.0 : 0.0;
  return true;
}

std::string THexSearch::FailureReason() const {
  std::lock_guard lock(FMutex);
  return FFailure;
}

void THexSearch::Execute() {
  for (;;) {
    std::unique_lock lock(FMutex);
    FWake.wait_for(lock, kIdleWait, [&] { return FExit || FRequest; });
    if (FExit) return;
    if (!FRequest) continue;
    // Both flags change under one lock, so StopAndWait cannot catch a search that is neither
    // pending nor running.
    FRequest = false;
    FRunning = true;
    lock.unlock();

    std::int32_t state = kStateFailed;
    std::string failure;
    try {
      state = RunSearch();
      if (state == kStateFailed) failure = "the file could not be read";
    } catch (const std::bad_alloc&) {
      DebugLog("Error in THexSearch.Execute call...");
      failure = "out of memory";
    } catch (...) {
      DebugLog("Error in THexSearch.Execute call...");
      failure = "an unexpected error";
    }

    lock.lock();
    // A stopped search ends idle, whatever it had come to.
    if (FStopRequested) state = kStateIdle;
    FFailure = failure;
    FState = state;
    FRunning = false;
    lock.unlock();
    FWake.notify_all();
  }
}

// A full pattern length must be readable from p; the end bound in RunSearch sees to that.
bool THexSearch::Matches(const std::uint8_t* p) const {
  const std::size_t n = FPattern.size();
  if (FSearchType == 2) return std::memcmp(p, FPattern.data(), n) == 0;
  for (std::size_t k = 0; k < n; ++k) {
    if (UpperAscii(p[k]) != FPattern[k]) return false;
  }
  return true;
}

// Slides a buffer over the file: current is the file offset of the buffer's first byte, readPos
// that of the next byte to read. With a 4-byte pattern from 0, a full first read tests starts 0 to
// 1048572, keeps the last 4 bytes and moves current to 1048572.
std::int32_t THexSearch::RunSearch() {
  const TFileStream* stream = FFileStream.get();
  if (stream == nullptr || FPattern.empty()) return kStateFailed;
  const auto patternLength = static_cast<std::int64_t>(FPattern.size());
  // The kept overlap plus one full read.
  const std::int64_t capacity = kBlockSize + patternLength;
  if (capacity > std::numeric_limits<std::int32_t>::max()) return kStateFailed;
  FBuffer.Empty();
  if (FBuffer.Size() < capacity && !FBuffer.SetSize(static_cast<std::int32_t>(capacity))) throw std::bad_alloc();
  if (FReadBlock.size() != static_cast<std::size_t>(kBlockSize)) FReadBlock.resize(kBlockSize);

  std::int64_t current = FSearchStartPos;
  std::int64_t readPos = FSearchStartPos;
  FSearchCurrentPos = current;
  for (;;) {
    if (FStopRequested) return kStateIdle;
    const std::int64_t got = stream->ReadAt(readPos, FReadBlock.data(), kBlockSize);
    if (got < 0) return kStateFailed;
    if (got == 0) return kStateNotFound;
    if (!FBuffer.AddData(FReadBlock.data(), static_cast<std::int32_t>(got))) return kStateFailed;
    readPos += got;
    const std::int64_t length = FBuffer.Len();
    if (length < patternLength) continue;

    // Every start from 0 to length - pattern length, first bytes found by memchr.
    const std::uint8_t* base = FBuffer.Head();
    // One past the last start at which a whole pattern fits: length 10 and pattern 4 allow starts
    // 0 to 6, so end is base + 7.
    const std::uint8_t* end = base + (length - patternLength + 1);
    auto find = [end](const std::uint8_t* from, std::uint8_t b) -> const std::uint8_t* {
      return from < end ? static_cast<const std::uint8_t*>(std::memchr(from, b, static_cast<std::size_t>(end - from)))
                        : nullptr;
    };
    const std::uint8_t up = FSearchText1UP;
    const std::uint8_t low = FSearchText1LOW;
    const std::uint8_t* nextUp = find(base, up);
    const std::uint8_t* nextLow = up != low ? find(base, low) : nullptr;
    int sinceCheck = 0;
    while (nextUp != nullptr || nextLow != nullptr) {
      // The nearer of the two cursors goes first, so the match reported is the lowest one in the
      // buffer.
      const std::uint8_t* candidate = (nextLow == nullptr || (nextUp != nullptr && nextUp < nextLow)) ? nextUp : nextLow;
      if (Matches(candidate)) {
        const std::int64_t i = candidate - base;
        FSearchFoundPos = current + i;
        FSearchCurrentPos = current + i;
        FBuffer.SetFirst(static_cast<std::int32_t>(i));
        FBuffer.Compact();
        return kStateFound;
      }
      // Only the cursor just used moves on; the other still points at its next untested byte.
      if (candidate == nextUp) nextUp = find(candidate + 1, up);
      else nextLow = find(candidate + 1, low);
      if (++sinceCheck == kCandidatesPerStopCheck) {
        sinceCheck = 0;
        if (FStopRequested) return kStateIdle;
      }
    }
    // Keep the last pattern-length bytes, so a match across two blocks is found.
    current += length - patternLength;
    FSearchCurrentPos = current;
    FBuffer.SetFirst(static_cast<std::int32_t>(length - patternLength));
    FBuffer.Compact();
  }
}

}  // namespace tessaly
