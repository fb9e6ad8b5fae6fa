// The report writers of the text formats: golden files, the refusals of
// their operations, and writes that cannot succeed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "atoms/module_kinds.h"
#include "capture.h"
#include "sample_reports.h"
#include "platform/output_file.h"
#include "studio/validation/pdf_destinations.h"
#include "studio/validation/report_export.h"
#include "temp_folder.h"

namespace tessaly {
namespace {

namespace fs = std::filesystem;

using test::kSampleReports;
constexpr const char* kMediaFile = test::kSampleMediaFile;

std::string GoldenPath(const std::string& name) { return std::string(TESSALY_REPORT_GOLDEN_DIR) + "/" + name; }

// The parameter is a file extension. It names the golden and, through ReportFormatOf, also picks
// the writer.
class ReportGolden : public ::testing::TestWithParam<std::string> {};

// tools/update_golden.sh regenerates them on purpose; this test only compares.
TEST_P(ReportGolden, MatchesByteForByte) {
  const std::string name = "report." + GetParam();
  test::TempFolder dir;
  const std::string path = dir / name;
  const auto writer = MakeTextReportExport(ReportFormatOf(path));
  ASSERT_NE(writer, nullptr);
  ASSERT_TRUE(SaveReport(*writer, kMediaFile, path, kSampleReports));
  // The report must be the only entry in the folder, so a working file left beside it would fail
  // here.
  EXPECT_THAT(dir.Names(), testing::ElementsAre(name));
  const std::string text = test::ReadFileText(path);
  EXPECT_EQ(text, test::ReadFileText(GoldenPath(name)));
  // Every line ends with CR LF (the message's own break included).
  std::size_t lines = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n') continue;
    // Stops before text[i - 1] would index below zero when the text starts with a line feed.
    ASSERT_GT(i, 0u);
    EXPECT_EQ(text[i - 1], '\r') << "line " << lines;
    ++lines;
  }
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
}

INSTANTIATE_TEST_SUITE_P(Formats, ReportGolden, testing::Values("xml", "csv", "txt", "html"));

TEST(ReportExport, WriterByExtension) {
  // Case is ignored and an unknown or missing extension falls back to TXT. Only the last extension
  // of the file name counts: "x.csv/a" has its dot in the folder and "a.html.bak" ends in
  // something else, so both give TXT. "/r/.xml" is XML, although std::filesystem would see no
  // extension there.
  const std::pair<const char*, TReportFormat> cases[] = {
      {"a.csv", TReportFormat::CSV},   {"a.XML", TReportFormat::XML},   {"a.Pdf", TReportFormat::PDF},
      {"a.html", TReportFormat::HTML}, {"a.HTM", TReportFormat::HTML},  {"a.json", TReportFormat::TXT},
      {"a", TReportFormat::TXT},       {"x.csv/a", TReportFormat::TXT}, {"/r/.xml", TReportFormat::XML},
      {"a.txt", TReportFormat::TXT},   {"a.html.bak", TReportFormat::TXT},
  };
  for (const auto& [name, format] : cases) EXPECT_EQ(ReportFormatOf(name), format) << name;
  // PDF has no text writer, so callers must check the result for null before using it.
  EXPECT_EQ(MakeTextReportExport(TReportFormat::PDF), nullptr);
}

TEST(ReportExport, FieldTexts) {
  // A field is quoted only when it holds a comma, a quote or a line break, and inner quotes are
  // doubled: say "x" becomes "say ""x""".
  const std::pair<const char*, const char*> csv[] = {
      {"plain text", "plain text"},       {"a,b", "\"a,b\""},         {"say \"x\"", "\"say \"\"x\"\"\""},
      {"two\r\nlines", "\"two\r\nlines\""}, {"lf\nonly", "\"lf\nonly\""}, {"", ""},
  };
  for (const auto& [in, out] : csv) EXPECT_EQ(CsvField(in), out) << in;
  // CR and LF become numeric references while a tab stays. Characters that XML doesn't allow
  // become U+FFFD, the bytes EF BF BD. Malformed input gets one for each bad byte, so the cut E6
  // 97 gives two and the surrogate ED A0 80 three, but U+FFFE is well-formed UTF-8 and its three
  // bytes give one.
  const std::pair<const char*, const char*> xml[] = {
      {"<a href='x'>&\"</a>", "&lt;a href=&apos;x&apos;&gt;&amp;&quot;&lt;/a&gt;"},
      {"tab\tlf\ncr\r", "tab\tlf&#10;cr&#13;"},
      {"nul\x01\x1F end", "nul\xEF\xBF\xBD\xEF\xBF\xBD end"},
      {"Grüße 日本 \xF0\x9F\x8E\xAC", "Grüße 日本 \xF0\x9F\x8E\xAC"},
      // Not UTF-8: a lone continuation byte, a cut sequence, an overlong form, a surrogate, U+FFFE.
      {"\x80|\xE6\x97|\xC0\xAF|\xED\xA0\x80|\xEF\xBF\xBE",
       "\xEF\xBF\xBD|\xEF\xBF\xBD\xEF\xBF\xBD|\xEF\xBF\xBD\xEF\xBF\xBD|\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD|\xEF\xBF\xBD"},
  };
  for (const auto& [in, out] : xml) EXPECT_EQ(XmlText(in), out) << in;
  // Quotes and apostrophes stay as they are, so the result fits element content and not a quoted
  // attribute value.
  EXPECT_EQ(HtmlText("<b>&\"'"), "&lt;b&gt;&amp;\"'");
}

TEST(ReportExport, OperationsAreRefusedOutOfTurn) {
  test::TempFolder dir;
  test::DebugCapture debug;
  TKXReportExportCSV csv;
  EXPECT_FALSE(csv.AddReport(32, 1, "x", -1));
  EXPECT_FALSE(csv.CloseReportExport());
  ASSERT_TRUE(csv.OpenReportExport("m.mov", dir / "a.csv"));
  // A second open leaves the first one open.
  EXPECT_FALSE(csv.OpenReportExport("m.mov", dir / "b.csv"));
  EXPECT_TRUE(csv.AddReport(32, 1, "x", -1));
  EXPECT_TRUE(csv.CloseReportExport());
  EXPECT_FALSE(csv.CloseReportExport());
  // Module 32 and type 1 are written as names, and stream -1 leaves its column empty.
  EXPECT_EQ(test::ReadFileText(dir / "a.csv"), "#,Module,Stream,Type,Message\r\n1,MP4/QuickTime Probe,,Info,x\r\n");

  // An existing file is not touched unless replacing was allowed.
  test::WriteFileText(dir / "old.xml", "keep");
  TKXReportExportXML xml;
  EXPECT_FALSE(xml.OpenReportExport("m.mov", dir / "old.xml"));
  EXPECT_EQ(test::ReadFileText(dir / "old.xml"), "keep");
  xml.SetReplaceExisting(true);
  // An empty report list still produces a complete file with an empty section.
  ASSERT_TRUE(SaveReport(xml, "m.mov", dir / "old.xml", {}));
  EXPECT_THAT(test::ReadFileText(dir / "old.xml"), testing::HasSubstr("<REPORT_SECTION>\r\n  </REPORT_SECTION>"));

  // One line for each refused call, in call order; the calls that succeeded log nothing.
  EXPECT_THAT(debug.lines, testing::ElementsAre("rqv: Error in TKXReportExportCSV.AddReport - report not opened.",
                                                "rqv: Error in TKXReportExportCSV.CloseReportExport - report not opened.",
                                                "rqv: Error in TKXReportExportCSV.OpenReportExport - report already opened.",
                                                "rqv: Error in TKXReportExportCSV.CloseReportExport - report not opened.",
                                                "rqv: Error in TKXReportExportXML.OpenReportExport - XML file already exists."));
  // b.csv is absent, so the refused second open didn't create its file.
  EXPECT_THAT(dir.Names(), testing::ElementsAre("a.csv", "old.xml"));
}

// A writer destroyed while open closes its export; one whose work was
// abandoned leaves nothing.
TEST(ReportExport, DestroyClosesAbortLeavesNothing) {
  test::TempFolder dir;
  {
    // Never closed explicitly: the end of the scope has to complete the file.
    TKXReportExportTXT txt;
    ASSERT_TRUE(txt.OpenReportExport("m.mov", dir / "kept.txt"));
    ASSERT_TRUE(txt.AddReport(32, 3, "x", 0));
    TKXReportExportHTML html;
    ASSERT_TRUE(html.OpenReportExport("m.mov", dir / "dropped.html"));
    html.AbortReportExport();
  }
  EXPECT_THAT(dir.Names(), testing::ElementsAre("kept.txt"));
  // Columns are padded to a fixed width: the one-letter message is followed by 49 spaces, which
  // makes 50. Stream 0 is a real number and is printed.
  EXPECT_THAT(test::ReadFileText(dir / "kept.txt"), testing::EndsWith("1    |MP4/QuickTime Probe           |0     |Error     |x" + std::string(49, ' ') + "\r\n"));
}

// Targets that cannot be written: each writer answers false and leaves
// nothing behind, and the file that is there stays as it was.
TEST(ReportExport, UnwritableTargetsLeaveNothing) {
  test::TempFolder dir;
  const std::string media = dir / "movie.mov";
  test::WriteFileText(media, "media bytes");
  // The writers receive a pointer to this list, so it is declared outside the loops and outlives
  // each of them.
  TProtectedFiles protectedFiles;
  protectedFiles.Add(media);
  fs::create_directories(dir / "locked");
  // Without the write bit no file can be created inside, while read and execute still let the test
  // list the folder at the end.
  fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  // Root isn't bound by permission bits and could write into the locked folder, so that case is
  // added for other users only.
  const bool root = ::geteuid() == 0;
  // PDF is left out because MakeTextReportExport returns null for it.
  for (const TReportFormat format : {TReportFormat::XML, TReportFormat::CSV, TReportFormat::TXT, TReportFormat::HTML}) {
    struct Case {
      std::string target;
      bool replace;
    };
    // The media file is tried with replacing allowed, where only the protected list can refuse it,
    // and without. The others are a file in a missing folder and a target that is itself a folder.
    std::vector<Case> cases = {{media, true}, {media, false}, {dir / "missing/r.txt", false}, {dir.Path().string(), true}};
    // A folder nobody may create files in, also as root.
    cases.push_back({"/proc/tessaly_report.txt", false});
    if (!root) cases.push_back({dir / "locked/r.txt", false});
    for (const Case& c : cases) {
      SCOPED_TRACE(c.target);
      test::DebugCapture debug;
      const auto writer = MakeTextReportExport(format);
      writer->SetProtectedFiles(&protectedFiles);
      writer->SetReplaceExisting(c.replace);
      EXPECT_FALSE(SaveReport(*writer, media, c.target, kSampleReports));
      EXPECT_FALSE(writer->IsOpen());
      // Exactly one line for each failure: going on to AddReport or CloseReportExport after a
      // refused open would log more.
      EXPECT_EQ(debug.lines.size(), 1u);
    }
  }
  EXPECT_EQ(test::ReadFileText(media), "media bytes");
  EXPECT_THAT(dir.Names(), testing::ElementsAre("locked", "movie.mov"));
  EXPECT_TRUE(fs::is_empty(dir / "locked"));
}

// A write that fails midway (a full device) answers false and leaves no
// partial file.
TEST(ReportExport, FullDeviceFails) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // Many reports, so that the failure can come while they are still being added and not just at
  // the close.
  std::vector<TCustomReport> many(3000, kSampleReports[1]);
  TKXReportExportXML xml;
  // /dev/full exists, so without this the open would be refused and no write would be tried.
  xml.SetReplaceExisting(true);
  EXPECT_FALSE(SaveReport(xml, "m.mov", "/dev/full", many));
  EXPECT_FALSE(xml.IsOpen());
}

// The named destination goes only into a file whose structure it finds.
TEST(ReportExport, NamedDestinationNeedsAWholeFile) {
  // A minimal file with the parts the function looks for: a trailer with /Root and /Size, a
  // catalog, and a page tree whose first kid is 3 0 R. That page becomes the target of the
  // destination.
  const std::string pdf =
      "%PDF-1.4\n1 0 obj\n<<\n/Type /Catalog\n/Pages 2 0 R\n>>\nendobj\n"
      "2 0 obj\n<<\n/Type /Pages\n/Kids \n[\n3 0 R\n]\n/Count 1\n>>\nendobj\n"
      "xref\n0 4\n0000000000 65535 f \ntrailer\n<<\n/Size 4\n/Root 1 0 R\n>>\nstartxref\n63\n%%EOF";
  const std::string added = AddNamedDestination(pdf, "a(b)", 700.5);
  // The change is appended and the old bytes stay in place, so offsets in the old cross-reference
  // table remain valid.
  EXPECT_EQ(added.substr(0, pdf.size()), pdf);
  const std::string update = added.substr(pdf.size());
  // The new object takes number 4, the old /Size, which then grows to 5. Parentheses in the name
  // are escaped because they delimit a PDF string, and 700.5 is written with two decimals.
  EXPECT_THAT(update, testing::HasSubstr("4 0 obj\n<<\n/Names [(a\\(b\\)) [3 0 R /XYZ 0 700.50 null]]\n>>\nendobj\n"));
  EXPECT_THAT(update, testing::HasSubstr("1 0 obj\n<<\n/Type /Catalog\n/Pages 2 0 R\n\n/Names << /Dests 4 0 R >>\n>>"));
  // /Prev carries the old startxref value, 63, and so links the new table to the earlier one.
  EXPECT_THAT(update, testing::HasSubstr("/Size 5\n/Root 1 0 R\n/Prev 63\n"));
  // The cross-reference entries point at the objects.
  const std::size_t catalogAt = added.rfind("1 0 obj");
  EXPECT_THAT(update, testing::HasSubstr(fmt::format("xref\n1 1\n{:010} 00000 n \n", catalogAt)));
  EXPECT_THAT(added, testing::EndsWith(fmt::format("startxref\n{}\n%%EOF\n", added.rfind("xref\n1 1"))));

  // In order: empty text, text that isn't a PDF, a file cut before its trailer, a root naming an
  // object that doesn't exist, a catalog that already has /Names, and a page tree without /Kids.
  const std::string cases[] = {
      "", "not a pdf", pdf.substr(0, pdf.find("trailer")),
      [&] { std::string s = pdf; s.replace(s.find("/Root 1"), 7, "/Root 9"); return s; }(),
      [&] { std::string s = pdf; s.replace(s.find("/Type /Catalog"), 14, "/Names << >>"); return s; }(),
      [&] { std::string s = pdf; s.replace(s.find("/Kids"), 5, "/Kid_"); return s; }(),
  };
  // An empty result is the refusal, so a caller must check for it before replacing a file's
  // content.
  for (const std::string& c : cases) EXPECT_EQ(AddNamedDestination(c, "x", 1), "") << c;
}

}  // namespace
}  // namespace tessaly
