/*
 * Feeds an elementary stream to a kit decoder and turns the decoder's state flags into a list of
 * findings that callers read back by index. InitializeValidator opens the decoder through source_,
 * AddData writes bytes to it, and Poll runs after each write to have CheckSequence and
 * CheckPicture compare new records with the last values seen. The counters decoded_ and dropped_
 * together give the frame index a finding carries. AddData, the counts and the reports answer -2
 * while no decoder is open, so InitializeValidator comes first.
 */
#include "adapters/kval_common/video_validator.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/debug_log.h"

namespace tessaly::kval {

const TValidatorVariant kMpeg2Variant{"MPEG2", kKitFlagMpeg2Sequence, false, false, false, false};
const TValidatorVariant kMpeg4Variant{"MPEG4", kKitFlagMpeg4Sequence, true, true, true, true};

namespace {

// A debug line holds at most 2051 characters.
void DebugMessage(std::string text) {
  constexpr std::size_t kLimit = 2051;
  if (text.size() > kLimit) text.resize(kLimit);
  DebugLog(text);
}

// Counters are 64-bit but leave through 32-bit results, so 3000000000 comes out as 2147483647
// instead of wrapping to a negative number.
std::int32_t Clamp32(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, 0, std::numeric_limits<std::int32_t>::max()));
}

// The kit's blocks carry their allocation and size in front: 16 bytes, so the
// caller's part keeps the allocator's alignment.
struct TBlockHeader {
  void* block;
  std::size_t size;
};
static_assert(sizeof(TBlockHeader) == 16);

void* AllocateBlock(std::size_t size) {
  // Without this test a size close to the maximum would wrap when the header is added, and malloc
  // would return a block far smaller than asked for.
  if (size > std::numeric_limits<std::size_t>::max() - sizeof(TBlockHeader)) return nullptr;
  void* block = std::malloc(size + sizeof(TBlockHeader));
  if (block == nullptr) return nullptr;
  auto* header = static_cast<TBlockHeader*>(block);
  header->block = block;
  header->size = size;
  return header + 1;
}

// Steps back one header from the caller's pointer to find what malloc returned, so it takes
// addresses from AllocateBlock or null and nothing else.
void FreeBlock(void* address) {
  if (address == nullptr) return;
  std::free((static_cast<TBlockHeader*>(address) - 1)->block);
}

// Asks the dynamic linker which module contains AllocateBlock and cuts the file name off:
// "/opt/kit/a.so" gives "/opt/kit". A path without a slash gives ".".
std::string OwnFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&AllocateBlock), &info) == 0 || info.dli_fname == nullptr) return ".";
  std::string path = info.dli_fname;
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace

void* GetResource(const char* name) {
  if (name == nullptr) return nullptr;
  if (std::strcmp(name, "malloc") == 0) return reinterpret_cast<void*>(&AllocateBlock);
  if (std::strcmp(name, "free") == 0) return reinterpret_cast<void*>(&FreeBlock);
  return nullptr;
}

bufstream* TKitLibrarySource::Open(kit_resource_function getResource) {
  const std::string path = OwnFolder() + "/" + fileName_;
  // RTLD_NODELETE keeps the code mapped after the dlclose below, which the returned decoder's
  // function pointers depend on. RTLD_NOW makes an unresolved function fail here, not in the
  // middle of a stream.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (library == nullptr) return nullptr;
  const auto open = reinterpret_cast<kit_open_decoder_function>(dlsym(library, entryName_.c_str()));
  bufstream* decoder = open != nullptr ? open(getResource, 0, 0) : nullptr;
  dlclose(library);  // the handle only; the library stays
  return decoder;
}

double FrameRateFromCode(std::int32_t code) {
  switch (code) {
    case 1: return 24000.0 / 1001.0;
    case 2: return 24;
    case 3: return 25;
    case 4: return 30000.0 / 1001.0;
    case 5: return 30;
    case 6: return 50;
    case 7: return 60000.0 / 1001.0;
    case 8: return 60;
    case 9: return 48;
    default: return 0;
  }
}

// Examples: 30000 / 1001 gives about 29.97 whatever the code says; 0 / 0 with code 3 gives 25; 15
// / 0 with code 0 gives 15.
double FramesPerSecond(const video_sequence_record& s) {
  // A full ratio is the exact rate (an MPEG-2 code scaled by its extension).
  if (s.frame_rate_numerator > 0 && s.frame_rate_denominator > 0)
    return static_cast<double>(s.frame_rate_numerator) / s.frame_rate_denominator;
  const double rate = FrameRateFromCode(s.frame_rate_code);
  if (rate != 0) return rate;
  // Without a denominator the numerator alone; nothing divides by 0.
  if (s.frame_rate_denominator == 0) return s.frame_rate_numerator;
  // The denominator is nonzero here and at least one term is not positive: 0 / 1 gives 0, which
  // CheckSequence treats as a bad rate.
  return static_cast<double>(s.frame_rate_numerator) / s.frame_rate_denominator;
}

// The variant is kept by reference and must outlive the validator; the source is owned. No decoder
// is opened yet.
TVideoValidator::TVideoValidator(const TValidatorVariant& variant, std::unique_ptr<TDecoderSource> source)
    : variant_(variant), source_(std::move(source)) {}

TVideoValidator::~TVideoValidator() { ReleaseDecoder(); }

bool TVideoValidator::NoDecoder() const {
  if (decoder_ != nullptr) return false;
  DebugMessage(fmt::format("\n{} Video Decoder not initialized.", variant_.codecName));
  return true;
}

// The decoder is finished and released before the source is closed, as TDecoderSource::Close
// requires. Clearing the pointer makes a repeated call, such as the destructor's after
// UninitializeValidator, do nothing.
void TVideoValidator::ReleaseDecoder() {
  if (decoder_ == nullptr) return;
  decoder_->finish(decoder_, 0);
  decoder_->release(decoder_);
  decoder_ = nullptr;
  source_->Close();
}

std::int32_t TVideoValidator::InitializeValidator() {
  ResetValidator();
  // Switches return to on with each initialization, so callers must make their own settings
  // afterwards.
  switches_.fill(true);
  ReleaseDecoder();  // a second call starts with a new decoder
  decoder_ = source_->Open(&GetResource);
  if (decoder_ == nullptr) {
    // ReleaseDecoder returns early on a null decoder, so the source has to be closed here after a
    // failed Open.
    source_->Close();
    DebugMessage(fmt::format("\nCan`t create {} Video Decoder.", variant_.codecName));
    return -1;
  }
  decoder_->control(decoder_, 16, kKitSetupOffsetControl, nullptr, 0);
  for (const std::uint32_t id : {kKitSetupControl0, kKitSetupControl1, kKitSetupControl2, kKitSetupControl3})
    decoder_->control(decoder_, 0, id, nullptr, 0);
  return 0;
}

std::int32_t TVideoValidator::UninitializeValidator() {
  ResetValidator();
  ReleaseDecoder();
  return 0;
}

// Leaves the decoder and the switches as they are. The last width, rate and structure need no
// clearing, because the first record after the two flags drop overwrites them.
std::int32_t TVideoValidator::ResetValidator() {
  findings_.clear();
  findings_.shrink_to_fit();
  haveSequence_ = havePicture_ = false;
  decoded_ = dropped_ = 0;
  return 0;
}

std::int32_t TVideoValidator::AddData(const void* data, std::int32_t size, LongBool endOfStream) {
  if (NoDecoder()) return -2;
  const bool end = endOfStream != 0;
  // An empty buffer is accepted only together with the end mark, where it means "just drain the
  // decoder".
  if (!end && (data == nullptr || size <= 0)) {
    DebugMessage("\nNo data error.");
    return -3;
  }
  if (data != nullptr && size > 0) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    auto left = static_cast<std::uint32_t>(size);
    while (left > 0) {
      // The min keeps left from wrapping below zero if the decoder reports more than it was
      // offered: 120 reported for 100 left counts as 100.
      const std::uint32_t taken = std::min(decoder_->write_bytes(decoder_, bytes, left), left);
      // Polling comes before the test for 0, so flags raised by a write that took nothing are
      // still recorded.
      Poll();
      if (taken == 0) {
        // A decoder that takes nothing would be asked for ever.
        DebugMessage(fmt::format("\n{} Video Decoder takes no data.", variant_.codecName));
        return -1;
      }
      bytes += taken;
      left -= taken;
    }
  }
  if (end) {
    // The decoder answers 0 once it holds nothing more; bounded all the same.
    for (int call = 0; call < 1024; ++call) {
      const std::uint32_t more = decoder_->write_bytes(decoder_, nullptr, 0);
      Poll();
      if (more == 0) break;
    }
  }
  return 0;
}

// Repeats until the decoder reports no flags. Both record checks run before decoded_ moves, since
// their refresh rule asks whether a frame has been counted yet.
void TVideoValidator::Poll() {
  for (;;) {
    const std::uint32_t flags = decoder_->control(decoder_, 0, kKitStateFlagsControl, nullptr, 0);
    if (flags == 0) return;
    // Every finding of one poll names the same frame.
    const std::int64_t frame = decoded_ + dropped_;
    bool decodedFrame = false;
    if (flags & variant_.sequenceFlag) CheckSequence(frame);
    if (flags & kKitFlagPictureDecoded) {
      CheckPicture(frame);
      decodedFrame = true;
    }
    if (flags & kKitFlagCorruptFrame) {
      if (On(kCheckCorruptedFrame)) AddFinding(frame, kCheckCorruptedFrame, 0, 0);
      // Counted even with the check switched off, so frame numbers do not depend on the switches.
      // Clearing decodedFrame keeps a corrupt picture from counting twice: with 10 decoded and 2
      // dropped its findings name frame 12, and the next frame is 13.
      ++dropped_;
      decodedFrame = false;
    }
    if ((flags & kKitFlagDiscardedBytes) && On(kCheckDiscardedBytes)) AddFinding(frame, kCheckDiscardedBytes, 0, 0);
    if ((flags & kKitFlagMissingReference) && On(kCheckMissingReference))
      AddFinding(frame, kCheckMissingReference, 0, 0);
    if (decodedFrame) ++decoded_;
  }
}

void TVideoValidator::CheckSequence(std::int64_t frame) {
  video_sequence_record s{};
  if (decoder_->control(decoder_, 0, kKitSequenceRecordControl, &s, sizeof s) != 0) return;
  const double rate = FramesPerSecond(s);
  // The first record seeds the last values, so it can raise the range findings but not the change
  // findings.
  if (!haveSequence_) {
    haveSequence_ = true;
    initialSequence_ = s;
    lastWidth_ = s.width;
    lastHeight_ = s.height;
    lastRate_ = rate;
  } else if (variant_.refreshUntilFirstFrame && decoded_ == 0) {
    initialSequence_ = s;
  }
  if (On(kCheckWidth) && s.width <= 0) AddFinding(frame, kCheckWidth, s.width, 0);
  if (On(kCheckHeight) && s.height <= 0) AddFinding(frame, kCheckHeight, s.height, 0);
  // The last width moves even while the check is off, so switching it on later compares with the
  // latest record. Widths 720, 704, 704 give one finding.
  if (s.width != lastWidth_) {
    if (On(kCheckWidthChanged)) AddFinding(frame, kCheckWidthChanged, s.width, 0);
    lastWidth_ = s.width;
  }
  if (s.height != lastHeight_) {
    if (On(kCheckHeightChanged)) AddFinding(frame, kCheckHeightChanged, s.height, 0);
    lastHeight_ = s.height;
  }
  if (On(kCheckFrameRate) && rate <= 0) AddFinding(frame, kCheckFrameRate, 0, 0);
  // The tolerance absorbs rounding between two spellings of a rate, such as 23.976 and 24000 /
  // 1001, yet still separates 29.97 from 30. The reference moves only on a reported-size step, so
  // slow drift adds up against it.
  if (std::fabs(rate - lastRate_) > 0.005) {
    if (On(kCheckFrameRateChanged)) AddFinding(frame, kCheckFrameRateChanged, 0, rate);
    lastRate_ = rate;
  }
}

void TVideoValidator::CheckPicture(std::int64_t frame) {
  video_picture_record p{};
  if (decoder_->control(decoder_, 0, kKitPictureRecordControl, &p, sizeof p) != 0) return;
  const std::int32_t topFieldFirst = p.top_field_first != 0 ? 1 : 0;
  if (!havePicture_) {
    havePicture_ = true;
    initialPicture_ = p;
    lastStructure_ = p.picture_structure;
    lastTopFieldFirst_ = topFieldFirst;
  } else if (variant_.refreshUntilFirstFrame && decoded_ == 0) {
    initialPicture_ = p;
  }
  // Top and bottom fields may alternate; field against frame is a change.
  const std::int32_t last = lastStructure_;
  // 3 - last turns 1 into 2 and 2 into 1, which lets a field follow its opposite. A last value
  // outside the range gives nothing to compare with.
  if (On(kCheckStructureChanged) && last >= kPictureTopField && last <= kPictureFrame &&
      p.picture_structure != last && p.picture_structure != 3 - last)
    AddFinding(frame, kCheckStructureChanged, p.picture_structure, 0);
  // Under structureFollowsSwitch the value freezes while the check is off, so the first picture
  // after switching it on is compared with the last one seen before.
  if (!variant_.structureFollowsSwitch || On(kCheckStructureChanged)) lastStructure_ = p.picture_structure;
  if (variant_.fieldOrderCheck && topFieldFirst != lastTopFieldFirst_) {
    if (On(kCheckFieldOrderChanged)) AddFinding(frame, kCheckFieldOrderChanged, topFieldFirst, 0);
    lastTopFieldFirst_ = topFieldFirst;
  }
}

// Does not look at the switches; callers test On first.
void TVideoValidator::AddFinding(std::int64_t frame, std::uint32_t id, std::int32_t param1, double param2) {
  corrupted_frame_entry entry{};
  entry.StreamFrameIndex = Clamp32(frame);
  entry.ReportType = static_cast<std::int32_t>(id);
  entry.Param1 = param1;
  entry.Param2 = param2;
  findings_.push_back(entry);
}

// Needs both records but no open decoder. On -1 the outputs stay untouched, and null outputs are
// skipped.
std::int32_t TVideoValidator::GetInitialParameters(std::int32_t* width, std::int32_t* height, double* fps,
                                                   std::int32_t* pictureStructure, LongBool* topFieldFirst) const {
  if (!haveSequence_ || !havePicture_) return -1;
  double rate = FramesPerSecond(initialSequence_);
  // Limits this answer only; CheckSequence still judges the full rate. 120 passes, while 90000 / 1
  // is answered as 0.
  if (variant_.initialRateLimit && rate > 120) rate = 0;
  if (width != nullptr) *width = initialSequence_.width;
  if (height != nullptr) *height = initialSequence_.height;
  if (fps != nullptr) *fps = rate;
  if (pictureStructure != nullptr) *pictureStructure = initialPicture_.picture_structure;
  if (topFieldFirst != nullptr) *topFieldFirst = initialPicture_.top_field_first != 0 ? 1 : 0;
  return 0;
}

std::int32_t TVideoValidator::GetDecodedFramesCount(std::int32_t* count) const {
  if (NoDecoder()) return -2;
  if (count != nullptr) *count = Clamp32(decoded_);
  return 0;
}

// Counts findings, not frames: one frame with three findings adds 3. The result is the upper bound
// for the index of GetCorruptedFramesReport.
std::int32_t TVideoValidator::GetCorruptedFramesCount(std::int32_t* count) const {
  if (NoDecoder()) return -2;
  if (count != nullptr) *count = Clamp32(static_cast<std::int64_t>(findings_.size()));
  return 0;
}

std::int32_t TVideoValidator::GetCorruptedFramesReport(std::uint32_t index, std::int32_t* streamFrameIndex,
                                                       std::int32_t* reportType, std::int32_t* param1,
                                                       double* param2) const {
  if (NoDecoder()) return -2;
  if (index >= findings_.size()) {
    DebugMessage("\nIncorrect index input.");
    return -4;
  }
  const corrupted_frame_entry& e = findings_[index];
  if (streamFrameIndex != nullptr) *streamFrameIndex = e.StreamFrameIndex;
  if (reportType != nullptr) *reportType = e.ReportType;
  if (param1 != nullptr) *param1 = e.Param1;
  if (param2 != nullptr) *param2 = e.Param2;
  return 0;
}

// An id without a switch in this variant, such as 7 for MPEG2, answers 0 and leaves *state
// unwritten, so callers should preset it. Ids from 13 up answer -1.
std::int32_t TVideoValidator::GetValidationParameterState(std::uint32_t id, LongBool* state) const {
  if (id >= kCheckCount) return -1;
  if (HasSwitch(id) && state != nullptr) *state = switches_[id] ? 1 : 0;
  return 0;
}

// Setting an id the variant lacks succeeds without effect, so callers can use one list of ids for
// both codecs.
std::int32_t TVideoValidator::SetValidationParameterState(std::uint32_t id, LongBool state) {
  if (id >= kCheckCount) return -1;
  if (HasSwitch(id)) switches_[id] = state != 0;
  return 0;
}

}  // namespace tessaly::kval
