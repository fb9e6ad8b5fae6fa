// The decoder adapters' own logic over a scripted kit decoder: the findings
// the real decoders cannot be made to produce, the counts, the error codes.
#include "adapters/kval_common/video_validator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <limits>
#include <utility>
#include <vector>

#include "capture.h"

namespace tessaly::kval {
namespace {

// What one poll of the decoder returns: the flags, and the records the validator may fetch
// afterwards. Records without a matching flag stay zero.
struct Event {
  std::uint32_t flags = 0;
  video_sequence_record sequence{};
  video_picture_record picture{};
};

// A kit decoder whose events are scripted: each write hands out the next
// events of the script, each state-flags control one of them.
class ScriptedKit {
 public:
  // The kit interface takes plain functions, so these lambdas capture nothing and find their
  // object through the state pointer.
  ScriptedKit() {
    stream_.state = this;
    stream_.write_bytes = [](bufstream* bs, const uint8_t* data, uint32_t count) {
      return Self(bs).Write(data, count);
    };
    stream_.control = [](bufstream* bs, uint32_t offset, uint32_t id, void* info, uint32_t size) {
      return Self(bs).Control(offset, id, info, size);
    };
    stream_.finish = [](bufstream* bs, int32_t) { ++Self(bs).finishes; };
    stream_.release = [](bufstream* bs) { ++Self(bs).releases; };
  }
  // The stream's state points to this object, so a copy would still drive the original.
  ScriptedKit(const ScriptedKit&) = delete;
  ScriptedKit& operator=(const ScriptedKit&) = delete;
  bufstream* Stream() { return &stream_; }
  // Clears the script, the records of earlier calls and the counters, and lifts both limits, so
  // that one fixture can run many cases.
  void Reset() {
    script.clear();
    ready_.clear();
    setup.clear();
    eventsPerWrite = std::numeric_limits<std::size_t>::max();
    takeLimit = std::numeric_limits<std::uint32_t>::max();
    writes = endWrites = finishes = releases = 0;
  }

  std::deque<Event> script;
  std::size_t eventsPerWrite = std::numeric_limits<std::size_t>::max();
  std::uint32_t takeLimit = std::numeric_limits<std::uint32_t>::max();
  int writes = 0, endWrites = 0, finishes = 0, releases = 0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> setup;  // (offset, id)

 private:
  static ScriptedKit& Self(bufstream* bs) { return *static_cast<ScriptedKit*>(bs->state); }
  // Events move from the script to the ready queue during a write and are handed out by polls.
  // Null data means the end of the stream and releases all that is left, whatever the limit for
  // each write.
  uint32_t Write(const uint8_t* data, uint32_t count) {
    ++writes;
    std::size_t n = data == nullptr ? script.size() : std::min(eventsPerWrite, script.size());
    while (n-- > 0) {
      ready_.push_back(script.front());
      script.pop_front();
    }
    if (data == nullptr) {
      ++endWrites;
      return 0;
    }
    // The number of bytes taken may be less than was offered; the validator then has to offer the
    // rest again.
    return std::min(count, takeLimit);
  }
  uint32_t Control(uint32_t offset, uint32_t id, void* info, uint32_t size) {
    switch (id) {
      case kKitStateFlagsControl:
        // No flags means that nothing is waiting, which ends the polling after a write. An event
        // scripted without flags would look the same.
        if (ready_.empty()) return 0;
        // The event stays current after it leaves the queue. The record controls copy from it, so
        // they must follow the poll they belong to.
        current_ = ready_.front();
        ready_.pop_front();
        return current_.flags;
      case kKitSequenceRecordControl:
        // A caller with another idea of the record's size gets 1 and nothing is written.
        if (size != sizeof current_.sequence) return 1;
        std::memcpy(info, &current_.sequence, size);
        return 0;
      case kKitPictureRecordControl:
        if (size != sizeof current_.picture) return 1;
        std::memcpy(info, &current_.picture, size);
        return 0;
      default:
        // Other controls are noted with their offsets in the order they come, for the test of the
        // decoder's setup.
        setup.emplace_back(offset, id);
        return 0;
    }
  }
  bufstream stream_{};
  std::deque<Event> ready_;
  Event current_;
};

class ScriptedSource : public TDecoderSource {
 public:
  // Both pointers belong to the fixture. A null kit plays a decoder that can't be opened, and the
  // count of closes is kept outside because the validator owns and destroys the source.
  ScriptedSource(ScriptedKit* kit, int* closes) : kit_(kit), closes_(closes) {}
  bufstream* Open(kit_resource_function getResource) override {
    EXPECT_EQ(getResource, &GetResource);
    return kit_ != nullptr ? kit_->Stream() : nullptr;
  }
  void Close() override { ++*closes_; }

 private:
  ScriptedKit* kit_;
  int* closes_;
};

// The flag tells which kind of sequence the record announces. With code 0 the rate is taken from
// numerator and denominator.
Event Sequence(std::uint32_t flag, std::int32_t width, std::int32_t height, std::int32_t code,
               std::int32_t numerator = 0, std::int32_t denominator = 0) {
  Event e;
  e.flags = flag;
  e.sequence.width = width;
  e.sequence.height = height;
  e.sequence.frame_rate_code = code;
  e.sequence.frame_rate_numerator = numerator;
  e.sequence.frame_rate_denominator = denominator;
  return e;
}
Event Picture(std::int32_t structure = kPictureFrame, std::int32_t topFieldFirst = 0, std::uint32_t more = 0) {
  Event e;
  e.flags = kKitFlagPictureDecoded | more;
  e.picture.picture_structure = structure;
  e.picture.top_field_first = topFieldFirst;
  return e;
}
// Joins two events into one poll. The sequence record is always that of the first argument, so the
// sequence has to come first and the picture second.
Event With(Event a, const Event& b) {
  a.flags |= b.flags;
  if (b.flags & kKitFlagPictureDecoded) a.picture = b.picture;
  return a;
}

// The types in these tests: 0 corrupt frame, 1 bad width, 2 bad height, 3 width changed, 4 height
// changed, 5 bad frame rate, 6 frame rate changed, 7 field order changed, 8 picture structure
// changed, 9 discarded bytes, 10 missing reference. Equality compares the rate exactly.
struct Finding {
  std::int32_t frame, type, param1;
  double param2;
  bool operator==(const Finding&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Finding& f) {
  return os << "{frame " << f.frame << ", type " << f.type << ", " << f.param1 << ", " << f.param2 << "}";
}

class VideoValidatorTest : public testing::Test {
 protected:
  void Make(const TValidatorVariant& variant, bool decoderOpens = true) {
    validator_ = std::make_unique<TVideoValidator>(
        variant, std::make_unique<ScriptedSource>(decoderOpens ? &kit_ : nullptr, &closes_));
  }
  // Runs the script through one write of a block and the end of the stream.
  void Play(std::vector<Event> events) {
    // The content of the block doesn't matter, as the script decides what comes out; a positive
    // size is enough to cause a write.
    kit_.script.assign(events.begin(), events.end());
    const std::vector<std::uint8_t> block(1000, 0);
    ASSERT_EQ(validator_->AddData(block.data(), static_cast<std::int32_t>(block.size()), 1), 0);
  }
  std::vector<Finding> Findings() const {
    // The count starts at -1, so that a failing call leads to an empty list instead of a loop over
    // a stray number.
    std::int32_t count = -1;
    EXPECT_EQ(validator_->GetCorruptedFramesCount(&count), 0);
    std::vector<Finding> out;
    for (std::int32_t i = 0; i < count; ++i) {
      Finding f{};
      EXPECT_EQ(validator_->GetCorruptedFramesReport(static_cast<std::uint32_t>(i), &f.frame, &f.type, &f.param1,
                                                     &f.param2),
                0);
      out.push_back(f);
    }
    return out;
  }
  std::int32_t Decoded() const {
    std::int32_t count = -1;
    EXPECT_EQ(validator_->GetDecodedFramesCount(&count), 0);
    return count;
  }

  ScriptedKit kit_;
  int closes_ = 0;
  // Declared last and so destroyed first, while the kit and the counter it refers to still exist.
  std::unique_ptr<TVideoValidator> validator_;
};

constexpr std::uint32_t kSeq2 = kKitFlagMpeg2Sequence;
constexpr std::uint32_t kSeq4 = kKitFlagMpeg4Sequence;

TEST_F(VideoValidatorTest, ErrorCodesAndTheirDebugTexts) {
  test::DebugCapture debug;
  Make(kMpeg2Variant);
  std::uint8_t byte = 0;
  // The value 7 marks outputs that must stay untouched when a call fails.
  std::int32_t count = 7;
  EXPECT_EQ(validator_->AddData(&byte, 1, 0), -2);
  EXPECT_EQ(validator_->GetDecodedFramesCount(&count), -2);
  EXPECT_EQ(validator_->GetCorruptedFramesCount(&count), -2);
  EXPECT_EQ(count, 7);
  EXPECT_TRUE(debug.Has("\nMPEG2 Video Decoder not initialized."));

  ASSERT_EQ(validator_->InitializeValidator(), 0);
  // Null data, a size of 0 and a negative size are all refused before the decoder sees anything.
  // Null data is accepted only together with the end mark.
  EXPECT_EQ(validator_->AddData(nullptr, 0, 0), -3);
  EXPECT_EQ(validator_->AddData(&byte, 0, 0), -3);
  EXPECT_EQ(validator_->AddData(&byte, -5, 0), -3);
  EXPECT_TRUE(debug.Has("\nNo data error."));
  EXPECT_EQ(kit_.writes, 0);
  // No data at the end of the stream drains the decoder.
  EXPECT_EQ(validator_->AddData(nullptr, 0, 1), 0);
  EXPECT_EQ(kit_.endWrites, 1);

  std::int32_t frame = 7, type = 7, param1 = 7;
  double param2 = 7;
  EXPECT_EQ(validator_->GetCorruptedFramesReport(0, &frame, &type, &param1, &param2), -4);
  EXPECT_TRUE(debug.Has("\nIncorrect index input."));
  EXPECT_EQ(frame, 7);
  // There are no initial parameters before a first record, which gives -1 even though no output
  // was asked for.
  EXPECT_EQ(validator_->GetInitialParameters(nullptr, nullptr, nullptr, nullptr, nullptr), -1);
}

TEST_F(VideoValidatorTest, ADecoderThatCannotBeOpenedLeavesNone) {
  test::DebugCapture debug;
  Make(kMpeg4Variant, false);
  EXPECT_EQ(validator_->InitializeValidator(), -1);
  EXPECT_TRUE(debug.Has("\nCan`t create MPEG4 Video Decoder."));
  std::uint8_t byte = 0;
  // After a failed initialization the validator answers as if none had been tried.
  EXPECT_EQ(validator_->AddData(&byte, 1, 1), -2);
  EXPECT_TRUE(debug.Has("\nMPEG4 Video Decoder not initialized."));
  // The switches answer without a decoder.
  LongBool state = 0;
  EXPECT_EQ(validator_->GetValidationParameterState(0, &state), 0);
  EXPECT_EQ(state, 1);
}

TEST_F(VideoValidatorTest, SetsTheDecoderUpAndReleasesItOnce) {
  Make(kMpeg2Variant);
  ASSERT_EQ(validator_->InitializeValidator(), 0);
  using Setup = std::pair<std::uint32_t, std::uint32_t>;
  // Both the set of controls and their order are fixed here; a change to the decoder's setup has
  // to change this list as well.
  EXPECT_THAT(kit_.setup, testing::ElementsAre(Setup{16, 0x10002}, Setup{0, 0x10000}, Setup{0, 0x101B3},
                                               Setup{0, 0x10202}, Setup{0, 0x10001}));
  EXPECT_EQ(validator_->UninitializeValidator(), 0);
  // The second call succeeds without touching the decoder, so each of the three counters stays at
  // 1.
  EXPECT_EQ(validator_->UninitializeValidator(), 0);
  EXPECT_EQ(kit_.finishes, 1);
  EXPECT_EQ(kit_.releases, 1);
  EXPECT_EQ(closes_, 1);
  std::int32_t count = 0;
  EXPECT_EQ(validator_->GetDecodedFramesCount(&count), -2);
}

TEST_F(VideoValidatorTest, EveryPollIsOneFrameDecodedOrDropped) {
  Make(kMpeg2Variant);
  ASSERT_EQ(validator_->InitializeValidator(), 0);
  // Six frames result. Frames 0, 1, 4 and 5 are decoded, and 2 and 3 are dropped as corrupt,
  // whether or not their event carries a picture. The missing reference is reported, but its frame
  // counts as decoded. The discarded bytes use up no number and name frame 5, the next one.
  Play({With(Sequence(kSeq2, 720, 576, 3), Picture()), Picture(), Picture(kPictureFrame, 0, kKitFlagCorruptFrame),
        Event{kKitFlagCorruptFrame}, Picture(kPictureFrame, 0, kKitFlagMissingReference),
        Event{kKitFlagDiscardedBytes}, Picture()});
  EXPECT_EQ(Decoded(), 4);
  // Findings name the frame of their poll; a poll without a frame names the next.
  EXPECT_THAT(Findings(), testing::ElementsAre(Finding{2, 0, 0, 0}, Finding{3, 0, 0, 0}, Finding{4, 10, 0, 0},
                                               Finding{5, 9, 0, 0}));
}

TEST_F(VideoValidatorTest, OneWriteYieldsManyFramesInOrder) {
  Make(kMpeg2Variant);
  ASSERT_EQ(validator_->InitializeValidator(), 0);
  std::vector<Event> events{With(Sequence(kSeq2, 720, 576, 3), Picture())};
  // The narrower width comes in the middle of the events of a single write. It is pinned to frame
  // 60 only if the validator handles each event before it fetches the next.
  for (int i = 1; i < 100; ++i) events.push_back(i == 60 ? With(Sequence(kSeq2, 704, 576, 3), Picture()) : Picture());
  kit_.script.assign(events.begin(), events.end());
  const std::vector<std::uint8_t> block(1 << 20, 0);
  // The end mark is 0, so there is no closing write and one write must yield all 100 frames.
  ASSERT_EQ(validator_->AddData(block.data(), static_cast<std::int32_t>(block.size()), 0), 0);
  EXPECT_EQ(kit_.writes, 1);
  EXPECT_EQ(Decoded(), 100);
  EXPECT_THAT(Findings(), testing::ElementsAre(Finding{60, 3, 704, 0}));
}

TEST_F(VideoValidatorTest, SizesAndFrameRates) {
  struct Case {
    const char* what;
    Event first, second;
    std::vector<Finding> findings;
  };
  // The first event gives frame 0, the second frame 1. A difference of 0.004 in the rate is
  // tolerated. With denominator 0 the numerator is the rate, so 30000/0 reads as 30000. Bad values
  // are reported with each record that has them, changes only when the value differs from the one
  // before; hence the last case has no finding of type 3, 4 or 6.
  const Case cases[] = {
      {"25 to 30 frames per second", Sequence(kSeq2, 720, 576, 3), Sequence(kSeq2, 720, 576, 5), {{1, 6, 0, 30}}},
      {"25 to 25.004 is no change", Sequence(kSeq2, 720, 576, 3), Sequence(kSeq2, 720, 576, 0, 25004, 1000), {}},
      {"code 0: the ratio, or the numerator alone", Sequence(kSeq2, 720, 576, 0, 30000, 1001),
       Sequence(kSeq2, 720, 576, 0, 30000, 0), {{1, 6, 0, 30000}}},
      {"no rate at all", Sequence(kSeq2, 720, 576, 4), Sequence(kSeq2, 720, 576, 12), {{1, 5, 0, 0}, {1, 6, 0, 0}}},
      {"width 0", Sequence(kSeq2, 720, 576, 3), Sequence(kSeq2, 0, 576, 3), {{1, 1, 0, 0}, {1, 3, 0, 0}}},
      {"negative height", Sequence(kSeq2, 720, 576, 3), Sequence(kSeq2, 720, -4, 3), {{1, 2, -4, 0}, {1, 4, -4, 0}}},
      {"bad from the first record", Sequence(kSeq2, 0, 0, 0), Sequence(kSeq2, 0, 0, 0),
       {{0, 1, 0, 0}, {0, 2, 0, 0}, {0, 5, 0, 0}, {1, 1, 0, 0}, {1, 2, 0, 0}, {1, 5, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kit_.Reset();
    Make(kMpeg2Variant);
    ASSERT_EQ(validator_->InitializeValidator(), 0);
    Play({With(c.first, Picture()), With(c.second, Picture())});
    EXPECT_EQ(Findings(), c.findings);
  }
}

TEST_F(VideoValidatorTest, PictureStructureAndFieldOrder) {
  struct Case {
    const char* what;
    const TValidatorVariant* variant;
    std::vector<Event> pictures;
    std::vector<Finding> findings;
  };
  // Switching between the two fields is normal; a change between fields and frames is reported
  // with the new structure, 3 or 2 here. For the field order any non-zero value counts as 1, so
  // the values 1, 0, 0, 5 change at frames 1 and 3, the latter with parameter 1.
  const Case cases[] = {
      {"top and bottom fields alternate", &kMpeg2Variant,
       {Picture(kPictureTopField), Picture(kPictureBottomField), Picture(kPictureTopField)}, {}},
      {"a frame after fields", &kMpeg2Variant,
       {Picture(kPictureTopField), Picture(kPictureBottomField), Picture(kPictureFrame)}, {{2, 8, 3, 0}}},
      {"fields after frames", &kMpeg4Variant, {Picture(kPictureFrame), Picture(kPictureBottomField)}, {{1, 8, 2, 0}}},
      {"field order is no MPEG-2 check", &kMpeg2Variant, {Picture(kPictureFrame, 1), Picture(kPictureFrame, 0)}, {}},
      {"field order changes twice", &kMpeg4Variant,
       {Picture(kPictureFrame, 1), Picture(kPictureFrame, 0), Picture(kPictureFrame, 0), Picture(kPictureFrame, 5)},
       {{1, 7, 0, 0}, {3, 7, 1, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kit_.Reset();
    Make(*c.variant);
    ASSERT_EQ(validator_->InitializeValidator(), 0);
    Play(c.pictures);
    EXPECT_EQ(Findings(), c.findings);
  }
}

TEST_F(VideoValidatorTest, InitialParametersOfEachAdapter) {
  struct Initial {
    // The start values can't come from any script below, so an output that was not written shows
    // up in the comparison.
    std::int32_t width = -9, height = -9, structure = -9;
    double fps = -9;
    LongBool topFieldFirst = 0x7F7F7F7F;
  };
  const auto initial = [&] {
    Initial i;
    EXPECT_EQ(validator_->GetInitialParameters(&i.width, &i.height, &i.fps, &i.structure, &i.topFieldFirst), 0);
    return i;
  };
  // MPEG-2: the first records after a reset stay.
  Make(kMpeg2Variant);
  ASSERT_EQ(validator_->InitializeValidator(), 0);
  // The first sequence record counts although it has no picture, so 720 comes too late. The
  // corrupt event has no picture to give, so the structure is that of the first decoded one. Its
  // field order of 7 is returned as 1.
  Play({Sequence(kSeq2, 352, 288, 0, 30000, 0), Event{kKitFlagCorruptFrame},
        With(Sequence(kSeq2, 720, 576, 3), Picture(kPictureTopField, 7)), Picture(kPictureFrame, 0)});
  Initial i = initial();
  EXPECT_EQ(i.width, 352);
  EXPECT_EQ(i.fps, 30000);
  EXPECT_EQ(i.structure, kPictureTopField);
  EXPECT_EQ(i.topFieldFirst, 1);  // all four bytes

  // MPEG-4: they follow the stream until a frame has been decoded; no rate above 120.
  kit_.Reset();
  Make(kMpeg4Variant);
  ASSERT_EQ(validator_->InitializeValidator(), 0);
  EXPECT_EQ(validator_->GetInitialParameters(nullptr, nullptr, nullptr, nullptr, nullptr), -1);
  // The frame with width 176 is corrupt and doesn't settle the values. The one with 128 is decoded
  // and does, so 704 is ignored. Its rate, 30000 from the numerator alone, is above the limit and
  // becomes 0.
  Play({Sequence(kSeq4, 352, 288, 0, 25, 1), With(Sequence(kSeq4, 176, 144, 0, 24, 1), Picture(kPictureFrame, 1, kKitFlagCorruptFrame)),
        With(Sequence(kSeq4, 128, 96, 0, 30000, 0), Picture(kPictureFrame, 0)),
        With(Sequence(kSeq4, 704, 576, 0, 25, 1), Picture(kPictureFrame, 1))});
  i = initial();
  EXPECT_EQ(i.width, 128);
  EXPECT_EQ(i.fps, 0);
  EXPECT_EQ(i.topFieldFirst, 0);
  // Only the present outs are written.
  std::int32_t width = 0;
  EXPECT_EQ(validator_->GetInitialParameters(&width, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(width, 128);
}

TEST_F(VideoValidatorTest, ResetStartsANewStream) {
  Make(kMpeg2Variant);
  ASSERT_EQ(validator_->InitializeValidator(), 0);
  // Turned off before the reset, to show below that a reset leaves the switches alone.
  ASSERT_EQ(validator_->SetValidationParameterState(kCheckWidthChanged, 0), 0);
  Play({With(Sequence(kSeq2, 720, 576, 3), Picture()), Picture(kPictureFrame, 0, kKitFlagCorruptFrame)});
  ASSERT_EQ(Findings().size(), 1u);
  ASSERT_EQ(validator_->ResetValidator(), 0);
  EXPECT_EQ(Decoded(), 0);
  EXPECT_TRUE(Findings().empty());
  EXPECT_EQ(validator_->GetInitialParameters(nullptr, nullptr, nullptr, nullptr, nullptr), -1);
  // New initial records, numbering from 0, switches kept.
  Play({With(Sequence(kSeq2, 352, 288, 3), Picture()), With(Sequence(kSeq2, 720, 288, 3), Picture()),
        Event{kKitFlagCorruptFrame}});
  std::int32_t width = 0;
  EXPECT_EQ(validator_->GetInitialParameters(&width, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(width, 352);
  EXPECT_THAT(Findings(), testing::ElementsAre(Finding{2, 0, 0, 0}));
}

TEST_F(VideoValidatorTest, CheckSwitches) {
  Make(kMpeg2Variant);
  ASSERT_EQ(validator_->InitializeValidator(), 0);
  LongBool state = 0x7F7F7F7F;
  EXPECT_EQ(validator_->GetValidationParameterState(13, &state), -1);
  EXPECT_EQ(validator_->SetValidationParameterState(13, 1), -1);
  // The MPEG-2 adapter has no switch 7: answered, never written.
  EXPECT_EQ(validator_->SetValidationParameterState(kCheckFieldOrderChanged, 0), 0);
  EXPECT_EQ(validator_->GetValidationParameterState(kCheckFieldOrderChanged, &state), 0);
  EXPECT_EQ(state, 0x7F7F7F7F);
  // Any non-zero value is on; off drops the finding, not the count.
  EXPECT_EQ(validator_->SetValidationParameterState(kCheckCorruptedFrame, 0x100), 0);
  EXPECT_EQ(validator_->GetValidationParameterState(kCheckCorruptedFrame, &state), 0);
  EXPECT_EQ(state, 1);
  EXPECT_EQ(validator_->SetValidationParameterState(kCheckCorruptedFrame, 0), 0);
  EXPECT_EQ(validator_->GetValidationParameterState(kCheckCorruptedFrame, &state), 0);
  EXPECT_EQ(state, 0);
  // The corrupt frame leaves no finding but is still not counted as decoded: two of three.
  Play({Picture(), Picture(kPictureFrame, 0, kKitFlagCorruptFrame), Picture()});
  EXPECT_TRUE(Findings().empty());
  EXPECT_EQ(Decoded(), 2);
  ASSERT_EQ(validator_->InitializeValidator(), 0);  // every switch on again
  EXPECT_EQ(validator_->GetValidationParameterState(kCheckCorruptedFrame, &state), 0);
  EXPECT_EQ(state, 1);
}

TEST_F(VideoValidatorTest, ADecoderTakingPartOfABlockGetsTheRestAndOneTakingNothingEnds) {
  test::DebugCapture debug;
  Make(kMpeg4Variant);
  ASSERT_EQ(validator_->InitializeValidator(), 0);
  // The block of 1000 bytes goes in as 300, 300, 300 and 100. Each of the four writes releases one
  // event, so each must be followed by polling for all four frames to be counted.
  kit_.takeLimit = 300;
  kit_.eventsPerWrite = 1;
  kit_.script.assign({Picture(), Picture(), Picture(), Picture()});
  const std::vector<std::uint8_t> block(1000, 0);
  EXPECT_EQ(validator_->AddData(block.data(), 1000, 0), 0);
  EXPECT_EQ(kit_.writes, 4);
  EXPECT_EQ(Decoded(), 4);
  kit_.takeLimit = 0;
  // A decoder that takes nothing would keep the loop going for ever, so one such write ends the
  // call with an error. That makes five writes in all.
  EXPECT_EQ(validator_->AddData(block.data(), 1000, 0), -1);
  EXPECT_EQ(kit_.writes, 5);
  EXPECT_TRUE(debug.Has("\nMPEG4 Video Decoder takes no data."));
}

TEST(KitResources, BlocksKeepTheirSizeAndAlignment) {
  // Functions are looked up by name and returned untyped, so each has to be cast to its own type.
  // An unknown name or a null one gives null.
  const auto allocate = reinterpret_cast<kit_malloc_function>(GetResource("malloc"));
  const auto release = reinterpret_cast<kit_free_function>(GetResource("free"));
  ASSERT_NE(allocate, nullptr);
  ASSERT_NE(release, nullptr);
  EXPECT_EQ(GetResource("calloc"), nullptr);
  EXPECT_EQ(GetResource(nullptr), nullptr);
  void* block = allocate(100);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u);
  // Writes to all the bytes asked for, so that a block that is too short has a chance to show, at
  // the latest when it is freed.
  std::memset(block, 0xAB, 100);
  release(block);
  release(nullptr);
  // So close to the largest size, adding even a few bytes for alignment would wrap round to a
  // small number. The request must fail instead of returning a tiny block.
  EXPECT_EQ(allocate(std::numeric_limits<std::size_t>::max() - 4), nullptr);
}

}  // namespace
}  // namespace tessaly::kval
