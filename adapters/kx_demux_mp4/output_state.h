#pragma once
// What the adapter's output records keep behind their state pointer, and the
// slots every record shares.
#include <atomic>
#include <cstdint>

#include "adapters/common/bufstream.h"
#include "adapters/common/mp4_demux.h"

namespace tessaly::demux {

class TOutputState {
 public:
  explicit TOutputState(const std::atomic<std::int32_t>* abortFlag) : abortFlag_(abortFlag) {}
  virtual ~TOutputState() = default;
  TOutputState(const TOutputState&) = delete;
  TOutputState& operator=(const TOutputState&) = delete;

  // Ends the output; keep = false removes the unfinished file. False when
  // anything written so far failed.
  virtual bool Close(bool keep) = 0;

  // Answer to MP4_CONTROL_ABORT_QUERY.
  std::uint32_t AbortRequested() const {
    return abortFlag_ != nullptr && abortFlag_->load(std::memory_order_acquire) != 0 ? 1u : 0u;
  }

 private:
  const std::atomic<std::int32_t>* abortFlag_;
};

template <typename T>
T* StateOf(bufstream* bs) {
  return static_cast<T*>(static_cast<TOutputState*>(bs->state));
}

// finish(abort): ends the output, keeping the file unless abort is set, and
// frees the state. release: finish(0) while the state exists, then the record.
void FinishSlot(bufstream* bs, std::int32_t abort);
void ReleaseSlot(bufstream* bs);

// The slots each kind of record fills with its own functions.
struct TRecordSlots {
  decltype(bufstream::space_left) spaceLeft;
  decltype(bufstream::reserve) reserve;
  decltype(bufstream::commit) commit;
  decltype(bufstream::write_bytes) writeBytes;
  decltype(bufstream::chunk_size) chunkSize;
  decltype(bufstream::control) control;
  decltype(bufstream::split) split;
};

// A zeroed record with the given slots, the shared ones and the integers
// 0, 0, 1, 0. Null (the state freed) when it cannot be allocated.
bufstream* NewRecord(TOutputState* state, const TRecordSlots& slots);

inline constexpr std::uint32_t kFailed = 0xFFFFFFFFu;  // -1 from control and split

}  // namespace tessaly::demux
