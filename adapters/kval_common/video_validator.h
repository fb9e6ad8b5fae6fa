#pragma once
// One video decoder adapter: drives a kit decoder over an elementary stream
// and keeps the numbered findings of its frames. The MPEG-2 and MPEG-4
// adapters are this class with their variant; each library holds one.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "adapters/common/decoder_records.h"

namespace tessaly::kval {

// Check ids: a finding's ReportType and the switch that enables it.
enum TCheckId : std::uint32_t {
  kCheckCorruptedFrame = 0,
  kCheckWidth = 1,
  kCheckHeight = 2,
  kCheckWidthChanged = 3,
  kCheckHeightChanged = 4,
  kCheckFrameRate = 5,
  kCheckFrameRateChanged = 6,
  kCheckFieldOrderChanged = 7,
  kCheckStructureChanged = 8,
  kCheckDiscardedBytes = 9,
  kCheckMissingReference = 10,
  kCheckCount = 13  // 11 and 12 are switches only
};

// Where the two adapters differ.
struct TValidatorVariant {
  std::string_view codecName;   // in the debug texts: "MPEG2", "MPEG4"
  std::uint32_t sequenceFlag;   // the decoder's new-sequence flag
  bool fieldOrderCheck;         // check 7 and its switch
  bool refreshUntilFirstFrame;  // the initial records follow the stream until a frame is decoded
  bool structureFollowsSwitch;  // the last picture structure moves only while check 8 is on
  bool initialRateLimit;        // GetInitialParameters answers 0 above 120 frames per second
};
extern const TValidatorVariant kMpeg2Variant;
extern const TValidatorVariant kMpeg4Variant;

// Where the kit decoder comes from.
class TDecoderSource {
 public:
  virtual ~TDecoderSource() = default;
  virtual bufstream* Open(kit_resource_function getResource) = 0;  // null when it cannot
  virtual void Close() {}                                          // after the decoder is released
};

// The kit decoder library beside the adapter library, opened by its entry
// name. It stays loaded once opened: the codec library under it keeps
// process-wide tables that must not be unloaded and built again.
class TKitLibrarySource : public TDecoderSource {
 public:
  TKitLibrarySource(std::string fileName, std::string entryName)
      : fileName_(std::move(fileName)), entryName_(std::move(entryName)) {}
  bufstream* Open(kit_resource_function getResource) override;

 private:
  std::string fileName_, entryName_;
};

// Frames per second of the frame-rate code; 0 for codes without a rate.
double FrameRateFromCode(std::int32_t code);
// Frames per second of a sequence record: its ratio when it has both terms,
// else its code, else its numerator alone.
double FramesPerSecond(const video_sequence_record& sequence);

// The resource callback handed to the kit decoders.
void* GetResource(const char* name);

class TVideoValidator {
 public:
  TVideoValidator(const TValidatorVariant& variant, std::unique_ptr<TDecoderSource> source);
  ~TVideoValidator();
  TVideoValidator(const TVideoValidator&) = delete;
  TVideoValidator& operator=(const TVideoValidator&) = delete;

  std::int32_t InitializeValidator();
  std::int32_t UninitializeValidator();
  std::int32_t AddData(const void* data, std::int32_t size, LongBool endOfStream);
  std::int32_t GetInitialParameters(std::int32_t* width, std::int32_t* height, double* fps,
                                    std::int32_t* pictureStructure, LongBool* topFieldFirst) const;
  std::int32_t GetDecodedFramesCount(std::int32_t* count) const;
  std::int32_t GetCorruptedFramesCount(std::int32_t* count) const;
  std::int32_t GetCorruptedFramesReport(std::uint32_t index, std::int32_t* streamFrameIndex,
                                        std::int32_t* reportType, std::int32_t* param1, double* param2) const;
  std::int32_t ResetValidator();
  std::int32_t GetValidationParameterState(std::uint32_t id, LongBool* state) const;
  std::int32_t SetValidationParameterState(std::uint32_t id, LongBool state);

 private:
  bool HasSwitch(std::uint32_t id) const { return id < kCheckCount && (id != kCheckFieldOrderChanged || variant_.fieldOrderCheck); }
  bool On(std::uint32_t id) const { return HasSwitch(id) && switches_[id]; }
  bool NoDecoder() const;
  void Poll();
  void CheckSequence(std::int64_t frame);
  void CheckPicture(std::int64_t frame);
  void AddFinding(std::int64_t frame, std::uint32_t id, std::int32_t param1, double param2);
  void ReleaseDecoder();

  const TValidatorVariant& variant_;
  std::unique_ptr<TDecoderSource> source_;
  bufstream* decoder_ = nullptr;
  std::array<bool, kCheckCount> switches_{};
  std::int64_t decoded_ = 0;
  std::int64_t dropped_ = 0;
  bool haveSequence_ = false;
  video_sequence_record initialSequence_{};
  std::int32_t lastWidth_ = 0;
  std::int32_t lastHeight_ = 0;
  double lastRate_ = 0;
  bool havePicture_ = false;
  video_picture_record initialPicture_{};
  std::int32_t lastStructure_ = 0;
  std::int32_t lastTopFieldFirst_ = 0;
  std::vector<corrupted_frame_entry> findings_;
};

}  // namespace tessaly::kval
