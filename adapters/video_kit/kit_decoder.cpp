/*
 * Checks a video stream by decoding it and reports the result as a queue of events; the decoded
 * pictures themselves are dropped. Write feeds slices to the scanner, which yields coded units,
 * and Decode turns a unit into a pending event and sends its picture to libavcodec. Receive
 * matches returned frames to pending events, and Settle moves finished events, in stream order, to
 * the ready queue that Control hands out. The last part wraps the decoder in a bufstream record
 * whose memory comes from the caller's allocator.
 */
#include "adapters/video_kit/kit_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <type_traits>

#include "adapters/video_kit/mpeg2_scanner.h"
#include "adapters/video_kit/mpeg4_scanner.h"

namespace tessaly::kit {
namespace {

// The decoders' messages would go to the standard error; the kit reports
// through its flags only. The level is process-wide and harmless to share.
void QuietLibraryLog() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

}  // namespace

TKitVideoDecoder::TKitVideoDecoder(TKitCodec codec) : codec_(codec) {
  if (codec == TKitCodec::Mpeg2Video)
    scanner_ = std::make_unique<TMpeg2Scanner>();
  else
    scanner_ = std::make_unique<TMpeg4Scanner>();
  scanner_->Restart();
  packet_ = av_packet_alloc();
  frame_ = av_frame_alloc();
  // The destructor does not run when a constructor throws, so whichever of the two was allocated
  // is freed here; the free functions accept null.
  if (packet_ == nullptr || frame_ == nullptr) {
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    throw std::bad_alloc();
  }
  QuietLibraryLog();
}

TKitVideoDecoder::~TKitVideoDecoder() {
  CloseCodec();
  av_packet_free(&packet_);
  av_frame_free(&frame_);
}

// Opens the codec on the first picture rather than in the constructor, because the choice between
// H.263 and MPEG-4 depends on the syntax the scanner has found by then. A failure is remembered,
// so later pictures do not retry until CloseCodec clears it.
bool TKitVideoDecoder::OpenCodec() {
  if (context_ != nullptr) return true;
  if (codecFailed_) return false;
  AVCodecID id = AV_CODEC_ID_MPEG2VIDEO;  // also decodes MPEG-1
  if (codec_ == TKitCodec::Mpeg4Video) {
    const auto syntax = static_cast<const TMpeg4Scanner&>(*scanner_).Syntax();
    id = syntax == TMpeg4Scanner::TSyntax::H263 ? AV_CODEC_ID_H263 : AV_CODEC_ID_MPEG4;
  }
  const AVCodec* decoder = avcodec_find_decoder(id);
  if (decoder != nullptr) context_ = avcodec_alloc_context3(decoder);
  if (context_ != nullptr) {
    // One thread keeps the error flags on their frames; low delay hands every
    // picture out as soon as it is decoded, so each frame meets its unit at once.
    context_->thread_count = 1;
    context_->flags |= AV_CODEC_FLAG_LOW_DELAY;
    context_->err_recognition = AV_EF_CRCCHECK | AV_EF_BITSTREAM | AV_EF_BUFFER | AV_EF_CAREFUL;
    if (avcodec_open2(context_, decoder, nullptr) < 0) avcodec_free_context(&context_);
  }
  codecFailed_ = context_ == nullptr;
  return !codecFailed_;
}

void TKitVideoDecoder::CloseCodec() {
  avcodec_free_context(&context_);
  codecFailed_ = false;
}

// Queues at most one event per unit. A picture that is oversized, or that the codec refuses, still
// gets its event with sent left false, and Settle then reports it without waiting for a frame.
void TKitVideoDecoder::Decode(const TCodedUnit& unit) {
  TPending p;
  p.id = nextId_++;
  if (unit.hasSequence) {
    p.event.flags |= codec_ == TKitCodec::Mpeg2Video ? kKitFlagMpeg2Sequence : kKitFlagMpeg4Sequence;
    p.event.sequence = unit.sequence;
  }
  if (unit.discarded) p.event.flags |= kKitFlagDiscardedBytes;
  if (unit.hasPicture) {
    p.event.hasPicture = true;
    p.event.picture = unit.picture;
    p.coded = unit.coded;
    if (unit.missingReference) p.event.flags |= kKitFlagMissingReference;
    if (!unit.oversized && OpenCodec()) {
      const auto bytes = scanner_->Bytes(unit);
      // Not reference-counted: the decoder copies the bytes it keeps.
      packet_->data = const_cast<std::uint8_t*>(bytes.data());
      packet_->size = static_cast<int>(bytes.size());
      // The id travels through the decoder as the timestamp and comes back on the frame, which is
      // how Receive finds the event it belongs to.
      packet_->pts = p.id;
      int result = avcodec_send_packet(context_, packet_);
      // EAGAIN means the decoder wants its finished frames fetched before it takes more input, so
      // they are drained and the same packet is sent once more.
      if (result == AVERROR(EAGAIN)) {
        Receive();
        result = avcodec_send_packet(context_, packet_);
      }
      packet_->data = nullptr;
      packet_->size = 0;
      p.sent = result >= 0;
    }
  } else if (p.event.flags == 0) {
    return;  // headers alone with nothing new
  }
  pending_.push_back(p);
  if (p.sent) {
    lastSent_ = p.id;
    Receive();
  }
  Settle(false);
}

// Takes every frame the decoder has ready and notes on the matching event that it came out and
// whether it was damaged. Only the first frame for an id counts; a frame whose id is no longer
// pending is ignored.
void TKitVideoDecoder::Receive() {
  if (context_ == nullptr) return;
  while (avcodec_receive_frame(context_, frame_) >= 0) {
    const std::int64_t id = frame_->pts;
    for (TPending& p : pending_) {
      if (p.id != id) continue;
      if (p.sent && !p.output) {
        p.output = true;
        p.corrupt = frame_->decode_error_flags != 0 || (frame_->flags & AV_FRAME_FLAG_CORRUPT) != 0;
      }
      break;
    }
    av_frame_unref(frame_);
  }
}

// Moves events from the front of pending_ to ready_ and stops at the first picture that may still
// get its frame, so events never overtake each other. With all set nothing waits, and a coded
// picture without a frame is reported as corrupt.
void TKitVideoDecoder::Settle(bool all) {
  // Frames the decoder may still hold back; with low delay none.
  const std::int64_t window = all || context_ == nullptr ? 0 : std::max(0, context_->has_b_frames);
  while (!pending_.empty()) {
    TPending& p = pending_.front();
    if (p.event.hasPicture) {
      // With lastSent_ 10 and a window of 2, picture 9 still waits (9 > 8) but picture 8 is given
      // up. With a window of 0 even picture 10 is settled at once.
      if (p.sent && !p.output && !all && p.id > lastSent_ - window) break;
      if (p.output)
        p.event.flags |= kKitFlagPictureDecoded | (p.corrupt ? std::uint32_t{kKitFlagCorruptFrame} : 0u);
      else if (!p.coded)
        p.event.flags |= kKitFlagPictureDecoded;  // a not-coded VOP repeats the previous picture
      else
        p.event.flags |= kKitFlagCorruptFrame;
    }
    ready_.push_back(p.event);
    pending_.pop_front();
  }
}

// The order matters: the scanner's last units must be decoded before the null packet starts the
// drain, and the drained frames must be received before Settle gives up on the rest. Events
// already in ready_ stay there for the caller to fetch.
void TKitVideoDecoder::EndOfStream() {
  scanner_->Finish(units_);
  for (const TCodedUnit& unit : units_) Decode(unit);
  units_.clear();
  if (context_ != nullptr && avcodec_send_packet(context_, nullptr) >= 0) Receive();
  Settle(true);
  // A drained decoder takes no more data; the next stream gets a new one.
  CloseCodec();
  scanner_->Restart();
}

// Returns how many bytes were taken, which can be fewer than offered once enough events are ready;
// the caller has to offer the rest again. An empty span ends the stream.
std::uint32_t TKitVideoDecoder::Write(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) {
    EndOfStream();
    return 0;
  }
  std::size_t taken = 0;
  // The limit is tested after a slice, so a call with data makes progress even when ready_ is
  // already full.
  do {
    const std::size_t n = std::min(kSliceBytes, bytes.size() - taken);
    scanner_->Append(bytes.subspan(taken, n), units_);
    taken += n;
    for (const TCodedUnit& unit : units_) Decode(unit);
    units_.clear();
    scanner_->Compact();
  } while (taken < bytes.size() && ready_.size() < kReadyLimit);
  return static_cast<std::uint32_t>(taken);
}

// The state flags request moves to the next event, and the sequence and picture requests then read
// from that same event, so they must follow it. They answer 0 on success and 1 when the event has
// no such record or the size differs.
std::uint32_t TKitVideoDecoder::Control(std::uint32_t id, void* info, std::uint32_t infoSize) {
  switch (id) {
    case kKitStateFlagsControl:
      if (ready_.empty()) {
        // Cleared so that a later record request cannot return data of the previous event.
        current_ = TKitEvent{};
        return 0;
      }
      current_ = ready_.front();
      ready_.pop_front();
      return current_.flags;
    case kKitSequenceRecordControl:
      if ((current_.flags & (kKitFlagMpeg2Sequence | kKitFlagMpeg4Sequence)) == 0 || info == nullptr ||
          infoSize != sizeof(video_sequence_record))
        return 1;
      std::memcpy(info, &current_.sequence, sizeof current_.sequence);
      return 0;
    case kKitPictureRecordControl:
      if (!current_.hasPicture || info == nullptr || infoSize != sizeof(video_picture_record)) return 1;
      std::memcpy(info, &current_.picture, sizeof current_.picture);
      return 0;
    case kKitSetupOffsetControl:
    case kKitSetupControl0:
    case kKitSetupControl1:
    case kKitSetupControl2:
    case kKitSetupControl3:
      return 0;  // set-up requests: this kit needs none of them
    default:
      return 1;
  }
}

// The pointer is valid until the next Reserve, which may move the buffer.
std::uint8_t* TKitVideoDecoder::Reserve(std::uint32_t count) {
  staging_.resize(count);
  return staging_.data();
}

std::uint32_t TKitVideoDecoder::Commit(std::uint32_t count) {
  count = std::min<std::uint32_t>(count, static_cast<std::uint32_t>(staging_.size()));
  // An empty span would make Write end the stream, so a commit of nothing stops here.
  if (count == 0) return 0;
  const std::uint32_t taken = Write({staging_.data(), count});
  // Bytes not taken move to the front and can be committed again without a new Reserve: if 60 of
  // 100 are taken, Commit(40) offers the rest.
  staging_.erase(staging_.begin(), staging_.begin() + taken);
  return taken;
}

// --- The bufstream record --------------------------------------------------

namespace {

struct TKitStreamRecord {
  bufstream stream;  // first: the record's address is the stream's
  // Kept in the record because the block must go back through the function that belongs to its
  // allocator.
  kit_free_function release;
};
static_assert(std::is_standard_layout_v<TKitStreamRecord>);

TKitVideoDecoder* DecoderOf(bufstream* bs) { return bs != nullptr ? static_cast<TKitVideoDecoder*>(bs->state) : nullptr; }

// Runs a slot's work on the decoder and returns fail when there is no record, when it is already
// finished, or when the work throws, so no exception reaches the caller through a function
// pointer.
template <typename R, typename F>
R Guard(bufstream* bs, R fail, F&& body) noexcept {
  TKitVideoDecoder* decoder = DecoderOf(bs);
  if (decoder == nullptr) return fail;
  try {
    return body(*decoder);
  } catch (...) {
    return fail;
  }
}

uint32_t SpaceLeft(bufstream* bs) {
  return Guard<uint32_t>(bs, 0, [](TKitVideoDecoder&) { return uint32_t{0x7FFFFFFF}; });
}
uint8_t* ReserveBytes(bufstream* bs, uint32_t count) {
  return Guard<uint8_t*>(bs, nullptr, [&](TKitVideoDecoder& d) { return d.Reserve(count); });
}
uint32_t CommitBytes(bufstream* bs, uint32_t count) {
  return Guard<uint32_t>(bs, 0, [&](TKitVideoDecoder& d) { return d.Commit(count); });
}
uint32_t WriteBytes(bufstream* bs, const uint8_t* data, uint32_t count) {
  return Guard<uint32_t>(bs, 0, [&](TKitVideoDecoder& d) {
    // Null data ends the stream whatever the count says.
    return d.Write(data != nullptr ? std::span<const std::uint8_t>(data, count) : std::span<const std::uint8_t>());
  });
}
uint32_t ChunkSize(bufstream*) { return 1024 * 1024; }
uint32_t ControlStream(bufstream* bs, uint32_t /*offset*/, uint32_t id, void* info, uint32_t infoSize) {
  return Guard<uint32_t>(bs, 1, [&](TKitVideoDecoder& d) { return d.Control(id, info, infoSize); });
}
uint32_t Split(bufstream*) { return 0; }
// Deletes the decoder without draining it, so events not yet fetched are lost. The cleared state
// makes the guarded slots answer with their failure values and lets Release call this again.
void Finish(bufstream* bs, int32_t /*abort*/) {
  delete DecoderOf(bs);
  if (bs != nullptr) bs->state = nullptr;
}
void Release(bufstream* bs) {
  if (bs == nullptr) return;
  Finish(bs, 0);
  auto* record = reinterpret_cast<TKitStreamRecord*>(bs);
  // Copied out first, since the record holding the pointer is destroyed before its memory is
  // freed.
  const kit_free_function release = record->release;
  record->~TKitStreamRecord();
  release(record);
}

}  // namespace

// Returns null when either allocator function is missing or when any allocation fails. The record
// uses the caller's memory, while the decoder behind it uses ordinary new and is deleted by
// Finish.
bufstream* OpenKitDecoder(TKitCodec codec, kit_resource_function getResource) noexcept {
  if (getResource == nullptr) return nullptr;
  const auto allocate = reinterpret_cast<kit_malloc_function>(getResource("malloc"));
  const auto release = reinterpret_cast<kit_free_function>(getResource("free"));
  if (allocate == nullptr || release == nullptr) return nullptr;
  void* block = allocate(sizeof(TKitStreamRecord));
  if (block == nullptr) return nullptr;
  auto* record = new (block) TKitStreamRecord{};
  record->release = release;
  try {
    record->stream.state = new TKitVideoDecoder(codec);
  } catch (...) {
    // The decoder's constructor can throw; the block is then given back here, as the caller never
    // sees a record to release.
    record->~TKitStreamRecord();
    release(block);
    return nullptr;
  }
  bufstream& s = record->stream;
  s.space_left = SpaceLeft;
  s.reserve = ReserveBytes;
  s.commit = CommitBytes;
  s.write_bytes = WriteBytes;
  s.chunk_size = ChunkSize;
  s.control = ControlStream;
  s.split = Split;
  s.finish = Finish;
  s.release = Release;
  s.value0 = 0;
  s.value1 = 0;
  s.value2 = 1;
  s.value3 = 0;
  return &s;
}

}  // namespace tessaly::kit
