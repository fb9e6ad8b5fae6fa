#pragma once
// MPEG-4 Part 2 video and H.263: the first start code of a stream tells which.
// MPEG-4 units run from the headers before a VOP to the next; the sequence
// record comes from the video object layer header, the field order from the
// VOP header. A layer without a fixed VOP rate gives its time resolution
// only: the frame duration is then measured on the VOP times that follow
// (the smallest step between the first three), and the unit with the layer
// is held back until then. H.263 units run from one picture start code to
// the next; the picture header gives the size and the picture clock, and the
// frame rate is measured on the temporal references of the first eight
// pictures (the most common step: a 10 fps stream steps them by 3 periods of
// its 29.97 Hz clock).
#include <deque>

#include "adapters/video_kit/unit_scanner.h"

namespace tessaly::kit {

class TMpeg4Scanner : public TUnitScanner {
 public:
  enum class TSyntax { Unknown, Mpeg4, H263 };
  TSyntax Syntax() const { return syntax_; }

 protected:
  std::int64_t FindStartCode(std::int64_t from) const override;
  void OnStreamStart(std::int64_t at) override;
  void OnChunk(std::int64_t begin, std::int64_t end) override;
  void FinishUnit(TCodedUnit& unit) override;
  void Emit(TCodedUnit&& unit) override;
  void Flush() override { Release(true); }
  void ResetCodec() override;

 private:
  struct TLayer {  // what VOP headers need of their video object layer
    int shape = 0;
    int timeIncrementBits = 1;
    bool interlaced = false;
    int spriteEnable = 0;
    bool reducedResolution = false;
  };
  void ReadLayer(std::int64_t begin, std::int64_t end);
  void ReadVop(std::int64_t begin, std::int64_t end);
  void ReadH263Picture(std::int64_t begin, std::int64_t end);
  // Hands out the held units whose frame duration is known (all when forced).
  void Release(bool force);

  struct THeld {
    TCodedUnit unit;
    bool measuring = false;          // its layer waits for a measured frame duration
    std::vector<std::int64_t> times; // VOP times since the layer, in time resolution ticks
  };
  static constexpr std::size_t kMeasuredVops = 3;
  static constexpr std::size_t kMeasuredPictures = 8;  // H.263: the most common of 7 steps

  TSyntax syntax_ = TSyntax::Unknown;
  bool haveLayer_ = false;
  TLayer layer_;
  bool closedGroup_ = false;
  bool measureLayer_ = false;  // unit_ holds a layer without a fixed VOP rate
  std::uint32_t resolution_ = 0;
  bool haveVopTime_ = false;   // unit_'s VOP time is known
  std::int64_t vopTime_ = 0;
  std::int64_t secondsBase_ = 0;      // whole seconds of the last I or P VOP
  std::int64_t lastSecondsBase_ = 0;  // the one before, for B-VOPs
  std::deque<THeld> held_;
  // H.263: the picture format in force and the last one reported.
  video_sequence_record h263Format_{};
  video_sequence_record h263Reported_{};
  bool h263HaveReported_ = false;
  bool h263HaveTime_ = false;                 // vopTime_ follows the temporal references
  std::uint32_t h263LastReference_ = 0;
};

}  // namespace tessaly::kit
