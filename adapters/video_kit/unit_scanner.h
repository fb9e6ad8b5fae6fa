#pragma once
// Splits a video elementary stream, fed in blocks of any size, into coded
// units: one frame picture, one field pair or one lone field each, with the
// headers in front of it. The codec scanners read what the findings need
// from the headers themselves (size, frame rate, picture structure, field
// order), because the decoder below does not report the stream's own values.
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "adapters/common/decoder_records.h"

namespace tessaly::kit {

enum class TCodingType : std::uint8_t { Unknown, Intra, Predicted, Bidirectional };

struct TCodedUnit {
  std::int64_t begin = 0;  // stream positions
  std::int64_t end = 0;
  bool hasPicture = false;
  bool coded = true;             // false: a picture that repeats the previous one
  bool hasSequence = false;      // a new sequence record opened this unit
  bool discarded = false;        // bytes that belong to no picture were skipped
  bool oversized = false;        // too large to be a picture: not decoded
  bool missingReference = false; // a header or reference picture it needs is missing
  int fields = 0;                // 0 frame picture, 1 lone field, 2 field pair
  TCodingType codingType = TCodingType::Unknown;
  video_sequence_record sequence{};
  video_picture_record picture{};
};

class TUnitScanner {
 public:
  // A unit beyond this is not a picture of any profile these decoders serve.
  static constexpr std::int64_t kMaxUnitBytes = 32 * 1024 * 1024;

  virtual ~TUnitScanner() = default;

  // Complete units of the bytes so far go to out, in stream order.
  void Append(std::span<const std::uint8_t> bytes, std::vector<TCodedUnit>& out);
  // The end of the stream closes the last unit; Restart then begins a new stream.
  void Finish(std::vector<TCodedUnit>& out);
  void Restart();
  // The bytes of a unit handed out, valid until Compact or Restart.
  std::span<const std::uint8_t> Bytes(const TCodedUnit& unit) const { return Span(unit.begin, unit.end); }
  // Forgets the bytes of the units handed out.
  void Compact();

 protected:
  static constexpr std::int64_t kNone = -1;

  // The position of the first start code at or after from whose bytes are all
  // present, else kNone.
  virtual std::int64_t FindStartCode(std::int64_t from) const = 0;
  // A complete chunk: a start code and the bytes up to the next one.
  virtual void OnChunk(std::int64_t begin, std::int64_t end) = 0;
  // The first start code of a stream, before its chunk.
  virtual void OnStreamStart(std::int64_t /*at*/) {}
  // Before the last unit of a stream closes.
  virtual void OnFinish() {}
  // Bytes were dropped: pending pairings and the like are void.
  virtual void OnResync() {}
  // A unit is complete; the codec scanner settles its references.
  virtual void FinishUnit(TCodedUnit& /*unit*/) {}
  // A complete unit goes out; a codec scanner may hold it back a while.
  virtual void Emit(TCodedUnit&& unit) { Hand(std::move(unit)); }
  // After the last unit of a stream: nothing may stay held.
  virtual void Flush() {}
  // The codec state of a new stream.
  virtual void ResetCodec() = 0;

  std::span<const std::uint8_t> Span(std::int64_t begin, std::int64_t end) const;
  std::uint8_t ByteAt(std::int64_t at) const { return buffer_[static_cast<std::size_t>(at - bufferStart_)]; }
  std::int64_t End() const { return bufferStart_ + static_cast<std::int64_t>(buffer_.size()); }
  // Hands out the unit being built as [its begin, at) and starts the next at at.
  void CloseUnitAt(std::int64_t at);
  void Hand(TCodedUnit&& unit) { out_->push_back(std::move(unit)); }
  // Marks a picture that lacks its stream header or a reference picture (a B
  // picture after a closed group needs one only), then counts its reference.
  void SettleReferences(TCodedUnit& unit, bool headerMissing, bool closedGroup);

  TCodedUnit unit_;               // the unit being built
  std::int64_t heldFrom_ = kNone; // the first byte of units held back
  int references_ = 0;            // reference pictures since the start or a broken link, at most 2

 private:
  void EmitDiscarded(std::int64_t at);

  std::vector<std::uint8_t> buffer_;
  std::int64_t bufferStart_ = 0;  // stream position of buffer_[0]
  std::int64_t scan_ = 0;         // where the next start-code search begins
  std::int64_t chunk_ = kNone;    // start of the chunk in progress
  bool started_ = false;          // a start code has been seen since the last resync
  bool skipped_ = false;          // bytes before it were dropped
  std::vector<TCodedUnit>* out_ = nullptr;
};

}  // namespace tessaly::kit
