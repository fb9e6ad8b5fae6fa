// Texts and codes stored in a file as bytes: every line shows them as valid
// UTF-8 and none of their bytes breaks a line.
#include <gtest/gtest.h>

#include <algorithm>

#include "atoms/media_headers.h"
#include "atoms/metadata.h"
#include "atoms/protection.h"
#include "atoms/sample_descriptions.h"
#include "box_builder.h"
#include "load_atom.h"
#include "memory_tree.h"
#include "platform/text.h"
#include "presentation/atom_tree_builder.h"
#include "presentation/media_headers.h"
#include "presentation/metadata.h"
#include "presentation/protection.h"
#include "presentation/sample_descriptions.h"

namespace tessaly {
namespace {

using test::Box;
using test::Bytes;

// True when text is valid UTF-8 without a control character.
bool ShowsOnOneLine(const std::string& text) {
  // An invalid byte does not survive the trip through UTF-16 unchanged, so a difference means the
  // text was not valid UTF-8.
  if (Utf16ToUtf8(Utf8ToUtf16(text)) != text) return false;
  // The cast matters where char is signed: a byte such as 0xC3 would be negative there and pass
  // for a control character.
  return std::none_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// Runs the formatter for export alone. The extra arguments go to the loader: the stsd cases pass
// the track type, which the entry bytes don't state.
template <typename T, typename... Args>
std::vector<std::string> Lines(TFormatter format, const Bytes& bytes, Args&&... args) {
  auto atom = test::LoadAtomQuietly<T>(bytes, 0, std::forward<Args>(args)...);
  test::ExportedLines out;
  format(nullptr, nullptr, 0, out.Proc(), atom.get());
  return out.Texts();
}

Box TextEntry(const std::string& name) {
  Box text("text");
  text.zeros(6).u16(1).u32(0).u32(0).u16(0).u16(0).u16(0);
  text.u16(0).u16(0).u16(0).u16(0).u64(0).u16(0).u16(0).u8(0).u16(0).u16(0).u16(0).u16(0);
  // The name follows its length byte, so it can have 255 bytes at most.
  text.u8(static_cast<std::uint8_t>(name.size())).text(name);
  return text;
}

// The compressor name has a fixed field of 32 bytes: a length byte, the text and zeros up to 31. A
// longer name would make the unsigned subtraction wrap round, so callers stay within 31 bytes.
Box VideoEntry(const std::string& compressor) {
  Box b("avc1");
  b.zeros(6).u16(1).u16(0).u16(0).code("    ").u32(0).u32(0).u16(16).u16(16);
  b.u32(0x00480000).u32(0x00480000).u32(0).u16(1).u8(static_cast<std::uint8_t>(compressor.size())).text(compressor);
  b.zeros(31 - compressor.size()).u16(24).u16(0xFFFF);
  return b;
}

Bytes Stsd(const Box& entry) { return Box("stsd").full(0, 0).u32(1).child(entry).Build(); }

Bytes Tx3gWithFont(const std::string& font) {
  Box tx3g("tx3g");
  tx3g.zeros(6).u16(1).u32(0).u8(1).u8(0xFF).u32(0).u16(0).u16(0).u16(60).u16(400).u32(0);
  tx3g.u16(1).u8(2).u8(18).u8(255).u8(254).u8(253).u8(255);
  // The font name is not in the entry's own fields but in an ftab box inside it, again after a
  // length byte.
  tx3g.child(Box("ftab").u16(1).u16(1).u8(static_cast<std::uint8_t>(font.size())).text(font));
  return Stsd(tx3g);
}

TEST(StoredTexts, ShowAsUtf8OnTheirOwnLine) {
  const std::string utf8 = "Caf\xC3\xA9";   // most muxers write UTF-8
  const std::string cp1252 = "Caf\xE9";      // an 8-bit text
  // The literal is split because a hex escape takes in all hex digits that follow: "\x0Ab" would
  // be read as one character.
  const std::string broken = "a\x0A" "b\x0D" "c\x7F";
  // Lengths count bytes, not characters: "Café" is 5 in UTF-8 and 4 in the 8-bit form, and the key
  // size of 14 is 4 + 4 + 6. A lone 0xE9 is not valid UTF-8 and is expected as é. Each control
  // byte turns into one blank, so the broken text ends in a blank for its 0x7F.
  const struct {
    const char* name;
    std::vector<std::string> lines;
    std::string expected;
  } cases[] = {
      {"user data, UTF-8", Lines<TQTudtatextAtom>(VisualizeQTudtatextAtom, Box("\xA9nam").u16(5).u16(0).text(utf8).Build()),
       "String                   : Café"},
      {"user data, 8-bit", Lines<TQTudtatextAtom>(VisualizeQTudtatextAtom, Box("\xA9nam").u16(4).u16(0).text(cp1252).Build()),
       "String                   : Café"},
      {"user data, controls",
       Lines<TQTudtatextAtom>(VisualizeQTudtatextAtom, Box("\xA9nam").u16(6).u16(0).text(broken).Build()),
       "String                   : a b c "},
      {"keys value",
       Lines<TQTkeysAtom>(VisualizeQTkeysAtom, Box("keys").full(0, 0).u32(1).u32(14).code("mdta").text(broken).Build()),
       "(       0) Key Size:          14, Key Namespace:       'mdta', Key Value: 'a b c '"},
      {"schm URI",
       Lines<TMP4schmBox>(VisualizeMP4schmBox, Box("schm").full(0, 1).code("cenc").u32(0).text("u\x0Ar" "\xE9").u8(0).Build()),
       "Scheme URI               : u ré"},
      {"tcmi font name",
       Lines<TQTtcmiAtom>(VisualizeQTtcmiAtom, Box("tcmi").full(0, 0).zeros(20).u8(4).text(cp1252).Build()),
       "Font Name                : Café"},
      {"text entry name", Lines<TQTstsdAtom>(VisualizeQTstsdAtom, Stsd(TextEntry(cp1252)), kTrackTypeText),
       "Text Name                : Café"},
      {"ftab font name", Lines<TQTstsdAtom>(VisualizeQTstsdAtom, Tx3gWithFont(utf8), kTrackTypeSubtitle),
       "Font Name                : Café"},
      {"compressor name", Lines<TQTstsdAtom>(VisualizeQTstsdAtom, Stsd(VideoEntry("x\x09" + cp1252)), kTrackTypeVideo),
       "CompressorName           : 'x Café'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(std::find(c.lines.begin(), c.lines.end(), c.expected), c.lines.end()) << testing::PrintToString(c.lines);
    // Checks the other lines of the box as well, not just the one that holds the text.
    for (const std::string& line : c.lines) EXPECT_TRUE(ShowsOnOneLine(line)) << testing::PrintToString(line);
  }
}

TEST(StoredTexts, ControlBytesInCodesShowAsBlanks) {
  // The tenth item of an ilst is typed by its key index: 00 00 00 0A.
  TQTBaseAtom ilst(nullptr);
  // The first byte of a type is the lowest one on a little-endian machine, so 0x0A000000 stands
  // for the bytes 00 00 00 0A. The three keys end in a tab, a line feed and a delete character.
  for (std::uint32_t key : {0x09000000u, 0x0A000000u, 0x7F000000u}) {
    auto item = std::make_unique<TQTBaseAtom>(nullptr);
    item->SetAtomType(key);
    item->SetAtomSize(8);
    ilst.AddChildAtom(std::move(item));
  }
  test::ExportedLines out;
  VisualizeChildAtoms(nullptr, nullptr, 0, {}, out.Proc(), &ilst);
  ASSERT_EQ(out.lines.size(), 3u);
  // The zero bytes turn into blanks like the line feed: four blanks for the code, plus one on each
  // side.
  EXPECT_EQ(out.lines[1].text, "0x0000000000000000      <Size : 0x0000000000000008>");
  for (const auto& line : out.lines) EXPECT_TRUE(ShowsOnOneLine(line.text)) << line.text;
  // A leading 0xA9 is not valid UTF-8 by itself and has to come out as ©. The literal is split
  // because d and a are hex digits.
  EXPECT_EQ(FourCCToString(fourcc("\xA9" "day")), "©day");
}

}  // namespace
}  // namespace tessaly
