#pragma once
// MPEG-1 and MPEG-2 video: units from the sequence, GOP and picture start
// codes; the sequence record from the sequence header and its extension, the
// picture record from the picture coding extension.
#include "adapters/video_kit/unit_scanner.h"

namespace tessaly::kit {

class TMpeg2Scanner : public TUnitScanner {
 protected:
  std::int64_t FindStartCode(std::int64_t from) const override;
  void OnChunk(std::int64_t begin, std::int64_t end) override;
  void OnFinish() override { ResolveSecondField(false); }
  void OnResync() override { secondAt_ = kNone; }
  void FinishUnit(TCodedUnit& unit) override;
  void ResetCodec() override;

 private:
  struct TPicture {
    TCodingType type = TCodingType::Unknown;
    bool extended = false;  // a picture coding extension followed
    int structure = kPictureFrame;
    int topFieldFirst = 0;
  };
  void StartPicture(const TPicture& picture);
  // Whether the picture waiting behind a lone field is its other field.
  void ResolveSecondField(bool paired);

  bool inSequenceHeader_ = false;  // extensions now belong to the sequence header
  bool haveSequence_ = false;
  bool closedGop_ = false;
  bool pictureExtended_ = false;  // unit_'s picture has had its coding extension
  std::int64_t secondAt_ = kNone;  // a picture that may be the second field of unit_
  TPicture second_;
};

}  // namespace tessaly::kit
