// The report files read back by independent readers: XML by the GUI
// library's stream reader, CSV by an RFC 4180 reader, PDF by poppler's
// pdfinfo and pdftotext.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QXmlStreamReader>
#include <fmt/format.h>
#include <regex>

#include "capture.h"
#include "run_program.h"
#include "sample_reports.h"
#include "studio/gui/report_export_pdf.h"
#include "temp_folder.h"

namespace tessaly {
namespace {

using test::kSampleMediaFile;
using test::kSampleReports;

// Saves the reports through the writer for the format and hands the path back, so a call can sit
// inside ReadFileText. PDF has its own writer class; the other formats come from
// MakeTextReportExport. A failed save is recorded but does not stop the test, so the reader that
// follows then fails as well.
std::string Written(TReportFormat format, const std::string& path, const std::vector<TCustomReport>& reports) {
  std::unique_ptr<TKXReportExport> writer =
      format == TReportFormat::PDF ? std::make_unique<TKXReportExportPDF>() : MakeTextReportExport(format);
  EXPECT_TRUE(SaveReport(*writer, kSampleMediaFile, path, reports));
  return path;
}

TEST(ReportFiles, XmlParsesBackToTheReports) {
  test::TempFolder dir;
  const std::string text = test::ReadFileText(Written(TReportFormat::XML, dir / "r.xml", kSampleReports));
  QXmlStreamReader xml(QByteArray::fromStdString(text));
  std::string fileName;
  std::vector<TCustomReport> reports;
  std::vector<std::string> indexes;
  while (!xml.atEnd()) {
    // One token per pass. Text, end tags and comments are skipped here; the branches below read
    // the text of the elements they want.
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    const QString name = xml.name().toString();
    // readElementText moves the reader to the matching end tag. The name was copied before that,
    // so the later comparisons still see the element that was opened.
    if (name == "FILE_NAME") fileName = xml.readElementText().toStdString();
    if (name == "REPORT") {
      indexes.push_back(xml.attributes().value("INDEX").toString().toStdString());
      reports.emplace_back();
    }
    // Elements ahead of the first REPORT have no record to fill, and back() on an empty vector is
    // undefined.
    if (reports.empty()) continue;
    if (name == "MODULE_ID") reports.back().Module = xml.readElementText().toInt();
    if (name == "STREAM_ID") {
      const QString stream = xml.readElementText();
      // An empty element stands for stream -1. toInt would turn the empty text into 0, which is a
      // stream number of its own.
      reports.back().StreamID = stream.isEmpty() ? -1 : stream.toInt();
    }
    // Every type other than "Info" is folded into -1, so the test compares the type of the first
    // report only.
    if (name == "REPORT_TYPE") reports.back().ReportType = xml.readElementText() == "Info" ? 1 : -1;
    if (name == "REPORT_MESSAGE") reports.back().ReportMessage = xml.readElementText().toStdString();
  }
  // atEnd() is also true after a parse error, so malformed XML ends the loop quietly and shows up
  // only here.
  ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString() << " at line " << xml.lineNumber();
  EXPECT_EQ(fileName, kSampleMediaFile);
  EXPECT_THAT(indexes, testing::ElementsAre("0", "1", "2", "3"));
  // Must stop the test on a mismatch, because the loop below uses one index for both lists.
  ASSERT_EQ(reports.size(), kSampleReports.size());
  for (std::size_t i = 0; i < reports.size(); ++i) {
    std::string message = kSampleReports[i].ReportMessage;
    // The one character XML cannot hold.
    if (const std::size_t at = message.find('\x01'); at != std::string::npos) message.replace(at, 1, "\xEF\xBF\xBD");
    EXPECT_EQ(reports[i].ReportMessage, message);
    EXPECT_EQ(reports[i].Module, kSampleReports[i].Module);
    EXPECT_EQ(reports[i].StreamID, kSampleReports[i].StreamID);
  }
  EXPECT_EQ(reports[0].ReportType, 1);
}

// Records of RFC 4180 text with CR LF between them.
std::vector<std::vector<std::string>> ReadCsv(const std::string& text) {
  // Starts with one record holding one empty field, so back().back() is valid from the first
  // character on.
  std::vector<std::vector<std::string>> records(1, std::vector<std::string>(1));
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    std::string& field = records.back().back();
    if (quoted) {
      // Inside quotes a doubled quote is one quote character, and ++i steps over the second:
      // "a""b" reads as a"b. A single quote ends the quoted part, while commas and line ends are
      // plain text.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') field += text[++i];
      else if (c == '"') quoted = false;
      else field += c;
    } else if (c == '"' && field.empty()) {
      // A quote opens a quoted field only as its first character; later in an unquoted field it is
      // kept as text.
      quoted = true;
    } else if (c == ',') {
      records.back().emplace_back();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      // Skips the LF of the pair. A CR or LF on its own is field text, not the end of a record.
      ++i;
      records.emplace_back(1);
    } else {
      field += c;
    }
  }
  EXPECT_FALSE(quoted);
  // A line end after the last record opens one more record with a single empty field, which is
  // dropped here.
  if (records.back().size() == 1 && records.back()[0].empty()) records.pop_back();
  return records;
}

TEST(ReportFiles, CsvParsesBackToTheReports) {
  test::TempFolder dir;
  const auto records = ReadCsv(test::ReadFileText(Written(TReportFormat::CSV, dir / "r.csv", kSampleReports)));
  // The extra record is the header line.
  ASSERT_EQ(records.size(), kSampleReports.size() + 1);
  EXPECT_THAT(records[0], testing::ElementsAre("#", "Module", "Stream", "Type", "Message"));
  for (std::size_t i = 0; i < kSampleReports.size(); ++i) {
    const TCustomReport& r = kSampleReports[i];
    // The CSV numbers its rows from 1, whereas the XML INDEX attribute counts from 0.
    EXPECT_THAT(records[i + 1], testing::ElementsAre(std::to_string(i + 1), GetModuleTypeName(r.Module),
                                                     IntToStrOrEmpty(r.StreamID), GetReportTypeName(r.ReportType),
                                                     r.ReportMessage));
  }
}

// Runs one of poppler's tools and returns its standard output. A nonzero exit code fails the test
// with the tool's error text, but the output is still returned.
std::string Poppler(const std::string& tool, std::vector<std::string> args) {
  const test::ProgramRun run = test::RunProgram("/usr/bin/" + tool, args);
  EXPECT_EQ(run.exitCode, 0) << tool << ": " << run.err;
  return run.out;
}

TEST(ReportFiles, PdfHasItsPagesTextAndBookmark) {
  test::TempFolder dir;
  const std::string pdf = Written(TReportFormat::PDF, dir / "r.pdf", kSampleReports);
  // The PDF is the only entry in the folder, so the export leaves no helper file behind.
  EXPECT_THAT(dir.Names(), testing::ElementsAre("r.pdf"));
  const std::string info = Poppler("pdfinfo", {pdf});
  EXPECT_THAT(info, testing::ContainsRegex("\nPages: +1\n"));
  EXPECT_THAT(info, testing::ContainsRegex("Title: +Orvane Media Solutions - Kestrix Validation Report\n"));
  // The named destination must point at page 1 with left edge 0, some top position and no zoom of
  // its own.
  EXPECT_THAT(Poppler("pdfinfo", {"-dests", pdf}), testing::ContainsRegex("\n +1 \\[ XYZ +0 +[0-9.]+ +null *\\] \"bookmarkname\""));
  // -layout keeps the columns side by side, which the header check below relies on, and the final
  // "-" sends the text to standard output.
  const std::string text = Poppler("pdftotext", {"-layout", pdf, "-"});
  for (const char* expected : {"Orvane Media Solutions - Kestrix Validation Report", "www.orvane-media.example",
                               "Page 1/1", "File : /media/clips/a&b <test>.mov", "[101] Start validation.",
                               "MP4/QuickTime Probe", "MPEG-2 Video Probe", "Warning", "Unknown",
                               "[202] Frame rate 25, then \"29.97\" <changed> & kept", "Grüße", "lines, 'quoted'"}) {
    EXPECT_THAT(text, testing::HasSubstr(expected));
  }
  EXPECT_THAT(text, testing::ContainsRegex("#  +Module  +Stream  +Type  +Message"));
  // The time of the export differs on each run, so only its shape is checked: hh:mm:ss dd.mm.20yy.
  EXPECT_THAT(text, testing::ContainsRegex("[0-2][0-9]:[0-5][0-9]:[0-5][0-9] [0-3][0-9]\\.[01][0-9]\\.20[0-9][0-9]"));
}

// Many reports and one long message: every page says "Page n/m" and shows
// the column headers; the long message is split between pages, not cut.
TEST(ReportFiles, PdfPagesAreCountedAndLongRowsContinue) {
  test::TempFolder dir;
  std::vector<TCustomReport> reports;
  // The report types cycle through 1, 2 and 3, and i also serves as the stream number; report 7
  // reads "[007] report 7".
  for (int i = 0; i < 150; ++i) reports.push_back({MODULE_QUICKTIME, 1 + i % 3, fmt::format("[{:03}] report {}", i, i), i});
  std::string longMessage = "[500] START";
  for (int i = 0; i < 1500; ++i) longMessage += fmt::format(" w{}", i);
  reports.push_back({MODULE_MPEG2_VIDEO, REPORT_ERROR, longMessage + " FINISH", -1});
  const std::string pdf = Written(TReportFormat::PDF, dir / "long.pdf", reports);
  std::smatch pagesMatch;
  const std::string info = Poppler("pdfinfo", {pdf});
  // The page count is read from the match next, and stoi would throw on an empty one.
  ASSERT_TRUE(std::regex_search(info, pagesMatch, std::regex("Pages: +([0-9]+)")));
  const int pages = std::stoi(pagesMatch[1]);
  EXPECT_GE(pages, 4);
  std::string all;
  for (int page = 1; page <= pages; ++page) {
    // Equal -f and -l values take out a single page, so a header or page number missing from one
    // page cannot be hidden by another.
    const std::string text = Poppler("pdftotext", {"-f", std::to_string(page), "-l", std::to_string(page), pdf, "-"});
    EXPECT_THAT(text, testing::HasSubstr(fmt::format("Page {}/{}", page, pages)));
    EXPECT_THAT(text, testing::HasSubstr("Message"));
    all += text;
  }
  EXPECT_THAT(all, testing::HasSubstr("[149] report 149"));
  EXPECT_THAT(all, testing::HasSubstr("START"));
  EXPECT_THAT(all, testing::HasSubstr("w1499 FINISH"));
  // The long message is the last report, so its end has to stand on the last page.
  EXPECT_THAT(Poppler("pdftotext", {"-f", std::to_string(pages), "-l", std::to_string(pages), pdf, "-"}),
              testing::HasSubstr("FINISH"));
}

}  // namespace
}  // namespace tessaly
