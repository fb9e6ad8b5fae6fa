#include "validators/mpeg4_video/mp4v_sniffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "box_builder.h"
#include "capture.h"
#include "platform/file_stream.h"

namespace tessaly {
namespace {

using Bytes = std::vector<std::uint8_t>;

const Bytes kSequence = {0x00, 0x00, 0x01, 0xB0};
const Bytes kObject = {0x00, 0x00, 0x01, 0x00};

// Pairs of a sequence start code and a video object start code, Gap bytes of
// 0x55 in front of each code.
Bytes Pairs(int count, std::size_t gap = 9) {
  Bytes bytes;
  for (int i = 0; i < count; ++i) {
    bytes.insert(bytes.end(), gap, 0x55);
    test::PutBytes(bytes, kSequence);
    bytes.insert(bytes.end(), gap, 0x55);
    test::PutBytes(bytes, kObject);
  }
  return bytes;
}

bool Sniff(const Bytes& bytes) { return IsMP4V(TMemoryStream(bytes, "case.m4v")); }

TEST(IsMP4V, TenAlternatingStartCodesInTheFirstTwoMebibytes) {
  constexpr std::size_t kLimit = 2 * 1024 * 1024;
  Bytes late = Bytes(kLimit - 30, 0x55);
  test::PutBytes(late, Pairs(5, 0));  // the last codes lie behind the first 2 MiB
  Bytes objectFirst = kObject;  // does not count: a sequence code comes first
  test::PutBytes(objectFirst, Pairs(4));
  test::PutBytes(objectFirst, kSequence);
  Bytes twice = Pairs(4);
  test::PutBytes(twice, kSequence);
  test::PutBytes(twice, kSequence);  // the second sequence code is not what is expected
  test::PutBytes(twice, kObject);
  struct Case {
    const char* what;
    Bytes bytes;
    bool mp4v;
  };
  const Case cases[] = {
      {"four pairs", Pairs(4), false},
      {"five pairs", Pairs(5), true},
      {"five pairs, nothing between the codes", Pairs(5, 0), true},
      {"five pairs ending at 2 MiB", [&] {
         Bytes b(kLimit - 40, 0x55);
         test::PutBytes(b, Pairs(5, 0));
         return b;
       }(), true},
      {"five pairs, the last code beyond 2 MiB", late, false},
      {"an object start code before the first sequence", objectFirst, false},
      {"two sequence codes in a row", twice, true},
      {"three bytes", {0x00, 0x00, 0x01}, false},
      {"nothing", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Sniff(c.bytes), c.mp4v);
  }
}

TEST(IsMP4V, TheRawFixtures) {
  struct Case {
    const char* file;
    bool mp4v;
  };
  const Case cases[] = {
      {"mpeg4_qcif25.m4v", true},  {"mpeg4_qcif2997_bframes.m4v", true}, {"mpeg4_qcif2997_interlaced.m4v", true},
      {"mpeg4.m4v", false},  // two GOPs: two pairs
      {"mpeg2_576p25.m2v", false}, {"mpeg4_aac.mp4", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TFileStream file;
    ASSERT_TRUE(file.Open(test::FixturePath(c.file)));
    EXPECT_EQ(IsMP4V(file), c.mp4v);
  }
}

}  // namespace
}  // namespace tessaly
