#pragma once
// The codec kit's video decoders over libavcodec. Bytes go in through
// write_bytes; every coded unit becomes one event (its state flags and, where
// there are any, its sequence and picture records), handed out in stream order
// one per state-flags control.
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <vector>

#include "adapters/common/decoder_records.h"
#include "adapters/video_kit/unit_scanner.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace tessaly::kit {

enum class TKitCodec { Mpeg2Video, Mpeg4Video };

struct TKitEvent {
  std::uint32_t flags = 0;
  bool hasPicture = false;
  video_sequence_record sequence{};
  video_picture_record picture{};
};

class TKitVideoDecoder {
 public:
  // One write takes at most about this many events' worth of bytes; the rest
  // waits for the next write, after the caller has polled.
  static constexpr std::size_t kReadyLimit = 1024;
  static constexpr std::size_t kSliceBytes = 64 * 1024;

  explicit TKitVideoDecoder(TKitCodec codec);
  ~TKitVideoDecoder();
  TKitVideoDecoder(const TKitVideoDecoder&) = delete;
  TKitVideoDecoder& operator=(const TKitVideoDecoder&) = delete;

  // Answers the bytes taken. No bytes: the end of the stream; every unit still
  // held is decoded and the next bytes begin a new stream.
  std::uint32_t Write(std::span<const std::uint8_t> bytes);
  std::uint32_t Control(std::uint32_t id, void* info, std::uint32_t infoSize);
  // Room for a reserve/commit pair.
  std::uint8_t* Reserve(std::uint32_t count);
  std::uint32_t Commit(std::uint32_t count);

 private:
  struct TPending {
    std::int64_t id = 0;
    TKitEvent event;
    bool sent = false;
    bool output = false;
    bool corrupt = false;
    bool coded = true;
  };
  void Decode(const TCodedUnit& unit);
  bool OpenCodec();
  void CloseCodec();
  void Receive();
  // Moves the units whose fate is known to the ready events.
  void Settle(bool all);
  void EndOfStream();

  const TKitCodec codec_;
  std::unique_ptr<TUnitScanner> scanner_;
  std::vector<TCodedUnit> units_;
  AVCodecContext* context_ = nullptr;
  bool codecFailed_ = false;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  std::deque<TPending> pending_;
  std::deque<TKitEvent> ready_;
  TKitEvent current_;
  std::int64_t nextId_ = 0;
  std::int64_t lastSent_ = -1;
  std::vector<std::uint8_t> staging_;
};

// A kit decoder as a bufstream whose record comes from the resource
// callback's allocator; null when it cannot be made.
bufstream* OpenKitDecoder(TKitCodec codec, kit_resource_function getResource) noexcept;

}  // namespace tessaly::kit
