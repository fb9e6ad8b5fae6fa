// The callback output: a counting record whose write_bytes slot the adapter
// replaces to hand the bytes to the caller's send function.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "adapters/kx_demux_mp4/output_state.h"
#include "adapters/kx_demux_mp4/output_streams.h"

namespace tessaly::demux {
namespace {

constexpr std::uint32_t kBufferSize = 5242880;

// The buffer is scratch space: Reserve hands out its start each time and Commit just counts. Bytes
// reach the caller through the replaced write_bytes slot.
class TCallbackOutput final : public TOutputState {
 public:
  using TOutputState::TOutputState;
  bool Close(bool) override { return true; }

  std::unique_ptr<std::uint8_t[]> buffer;
  std::uint32_t bufferSize = kBufferSize;
  std::uint32_t chunkSize = kBufferSize;
  std::uint64_t count = 0;
  decltype(bufstream::write_bytes) replaced = nullptr;
  TForwarding forwarding;
};

TCallbackOutput* Of(bufstream* bs) { return StateOf<TCallbackOutput>(bs); }

// Nothing accumulates in the buffer, so the full size is free at all times.
std::uint32_t SpaceLeft(bufstream* bs) { return bs->state != nullptr ? Of(bs)->bufferSize : 0; }

std::uint8_t* Reserve(bufstream* bs, std::uint32_t count) {
  if (bs->state == nullptr || count > Of(bs)->bufferSize) return nullptr;
  return Of(bs)->buffer.get();
}

std::uint32_t Commit(bufstream* bs, std::uint32_t count) {
  if (bs->state == nullptr) return 0;
  Of(bs)->count += count;
  return count;
}

std::uint32_t WriteBytes(bufstream* bs, const std::uint8_t*, std::uint32_t count) { return Commit(bs, count); }

std::uint32_t ChunkSize(bufstream* bs) { return bs->state != nullptr ? Of(bs)->chunkSize : 0; }

std::uint32_t Control(bufstream* bs, std::uint32_t, std::uint32_t id, void* info, std::uint32_t infoSize) {
  if (bs->state == nullptr) return 0;
  // The size must match the 64-bit counter exactly; otherwise info is left unwritten and the
  // answer is still 0.
  if (id == MP4_CONTROL_BYTE_COUNT && info != nullptr && infoSize == 8) {
    std::memcpy(info, &Of(bs)->count, 8);
  } else if (id == MP4_CONTROL_ABORT_QUERY) {
    return Of(bs)->AbortRequested();
  }
  return 0;
}

std::uint32_t Split(bufstream*) { return 0; }

// Sends the bytes in order, in pieces of at most KX_DEMUX_MAX_CHUNK, because the send function
// takes a signed 32-bit length.
std::uint32_t ForwardToSendData(bufstream* bs, const std::uint8_t* data, std::uint32_t count) {
  TCallbackOutput* state = Of(bs);
  if (state == nullptr) return 0;
  const TForwarding& f = state->forwarding;
  // One load per call: an abort that clears the function takes effect at the
  // next chunk the kit hands over.
  const TSendDataFunc send = f.sendData != nullptr ? f.sendData->load(std::memory_order_acquire) : nullptr;
  if (send != nullptr && data != nullptr) {
    void* owner = f.owner != nullptr ? *f.owner : nullptr;
    for (std::uint32_t done = 0; done < count;) {
      const std::uint32_t piece = std::min<std::uint32_t>(count - done, KX_DEMUX_MAX_CHUNK);
      send(owner, data + done, static_cast<std::int32_t>(piece));
      done += piece;
    }
  }
  // Runs even when the send function is cleared, so after an abort the demuxer still sees a full
  // write and the byte count goes on.
  return state->replaced(bs, data, count);
}

}  // namespace

bufstream* open_callback_bufstream(const std::atomic<std::int32_t>* abortFlag) {
  auto* state = new (std::nothrow) TCallbackOutput(abortFlag);
  if (state == nullptr) return nullptr;
  // The state owns the buffer from here, so deleting the state on a later failure covers both.
  state->buffer.reset(new (std::nothrow) std::uint8_t[kBufferSize]);
  if (!state->buffer) {
    delete state;
    return nullptr;
  }
  return NewRecord(state, {SpaceLeft, Reserve, Commit, WriteBytes, ChunkSize, Control, Split});
}

// The cast accepts a callback output and leaves null or another kind of output alone, so an
// unchecked result of open_callback_bufstream may be passed in. Call it once per record: a second
// call would store ForwardToSendData as its own replaced slot, and it would then call itself.
void forward_callback_bufstream(bufstream* bs, TForwarding forwarding) {
  auto* state = bs != nullptr ? dynamic_cast<TCallbackOutput*>(static_cast<TOutputState*>(bs->state)) : nullptr;
  if (state == nullptr) return;
  state->forwarding = forwarding;
  state->replaced = bs->write_bytes;
  bs->write_bytes = ForwardToSendData;
}

}  // namespace tessaly::demux
