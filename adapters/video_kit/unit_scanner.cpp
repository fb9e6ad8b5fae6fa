/*
 * Buffers stream bytes under absolute stream positions and cuts them at start codes. Append passes
 * each complete chunk to the codec scanner's OnChunk, from where CloseUnitAt can end a unit and
 * send it through FinishUnit and Emit. Finish pushes out the last chunk and unit, and Compact
 * frees bytes already dealt with. out_ is set only while Append or Finish runs, so Hand must be
 * called from within them.
 */
#include "adapters/video_kit/unit_scanner.h"

#include <algorithm>

namespace tessaly::kit {

std::span<const std::uint8_t> TUnitScanner::Span(std::int64_t begin, std::int64_t end) const {
  // begin is clamped first because end is then held at or above it. A range wholly before the
  // buffer thus gives an empty span.
  begin = std::clamp(begin, bufferStart_, End());
  end = std::clamp(end, begin, End());
  return {buffer_.data() + (begin - bufferStart_), static_cast<std::size_t>(end - begin)};
}

void TUnitScanner::CloseUnitAt(std::int64_t at) {
  unit_.end = at;
  FinishUnit(unit_);
  Emit(std::move(unit_));
  unit_ = TCodedUnit{};
  unit_.begin = at;
  unit_.end = at;
}

void TUnitScanner::SettleReferences(TCodedUnit& unit, bool headerMissing, bool closedGroup) {
  if (!unit.hasPicture) return;
  if (headerMissing) unit.missingReference = true;
  switch (unit.codingType) {
    case TCodingType::Predicted:
      if (references_ < 1) unit.missingReference = true;
      break;
    case TCodingType::Bidirectional:
      if (references_ < (closedGroup ? 1 : 2)) unit.missingReference = true;
      break;
    default:
      break;
  }
  // A picture counts even when marked above: with references_ at 0 a predicted picture is marked,
  // but the next one finds 1 and is not.
  if (unit.codingType == TCodingType::Intra || unit.codingType == TCodingType::Predicted)
    references_ = std::min(references_ + 1, 2);
}

void TUnitScanner::EmitDiscarded(std::int64_t at) {
  TCodedUnit unit;
  unit.begin = unit.end = at;
  unit.discarded = true;
  out_->push_back(unit);
}

void TUnitScanner::Append(std::span<const std::uint8_t> bytes, std::vector<TCodedUnit>& out) {
  out_ = &out;
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  for (;;) {
    const std::int64_t at = FindStartCode(scan_);
    if (at == kNone) break;
    if (!started_) {
      // skipped_ remembers bytes dropped by earlier calls, the comparison finds those still
      // buffered. A stream that opens with a start code gets no discarded entry.
      if (skipped_ || at > unit_.begin) EmitDiscarded(at);
      skipped_ = false;
      started_ = true;
      unit_ = TCodedUnit{};
      unit_.begin = unit_.end = at;
      OnStreamStart(at);
    } else if (chunk_ != kNone) {
      OnChunk(chunk_, at);
    }
    chunk_ = at;
    scan_ = at + 3;
  }
  // A start code may begin in the last three bytes.
  scan_ = std::max(scan_, End() - 3);
  if (!started_) {
    // Nothing to keep before a start code but the bytes it may begin with.
    if (scan_ > unit_.begin) skipped_ = true;
    // With 100 bytes from position 0 and no start code, begin moves to 97, so Compact keeps three
    // bytes.
    unit_.begin = unit_.end = std::max(unit_.begin, scan_);
  } else if (End() - unit_.begin > kMaxUnitBytes) {
    // No picture is this large: drop it and look for the next start code.
    unit_.oversized = unit_.discarded = true;
    CloseUnitAt(End());
    OnResync();
    Flush();
    started_ = false;
    chunk_ = kNone;
    scan_ = End();
  }
  out_ = nullptr;
}

void TUnitScanner::Finish(std::vector<TCodedUnit>& out) {
  out_ = &out;
  if (!started_) {
    if (skipped_ || End() > unit_.begin) EmitDiscarded(End());
  } else {
    if (chunk_ != kNone) OnChunk(chunk_, End());
    OnFinish();
    CloseUnitAt(End());
  }
  Flush();
  out_ = nullptr;
}

void TUnitScanner::Restart() {
  // Positions run on from the old end, not from 0.
  const std::int64_t end = End();
  buffer_.clear();
  bufferStart_ = scan_ = end;
  chunk_ = kNone;
  started_ = skipped_ = false;
  unit_ = TCodedUnit{};
  unit_.begin = unit_.end = end;
  heldFrom_ = kNone;
  references_ = 0;
  ResetCodec();
}

void TUnitScanner::Compact() {
  // Keep the units held and the one being built; before a start code, the last bytes.
  const std::int64_t first = heldFrom_ != kNone ? std::min(heldFrom_, unit_.begin) : unit_.begin;
  const std::int64_t keep = std::clamp(first, bufferStart_, End());
  buffer_.erase(buffer_.begin(), buffer_.begin() + (keep - bufferStart_));
  bufferStart_ = keep;
}

}  // namespace tessaly::kit
