#pragma once
// MPEG-4 Part 2 video and H.263: the first start code of a stream tells which.
// MPEG-4 units run from the headers before a VOP to the next; the sequence
// record comes from the video object layer header, the field order from the
// VOP header. H.263 units run from one picture start code to the next; the
// picture header gives the size and the picture clock.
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
  void CountReference(TCodedUnit& unit, int needed);

  TSyntax syntax_ = TSyntax::Unknown;
  bool haveLayer_ = false;
  TLayer layer_;
  bool closedGroup_ = false;
  int references_ = 0;  // reference pictures since the start or a broken link, at most 2
  // H.263: the picture format in force and the last one reported.
  video_sequence_record h263Format_{};
  video_sequence_record h263Reported_{};
  bool h263HaveReported_ = false;
};

}  // namespace tessaly::kit
