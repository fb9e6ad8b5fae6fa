/*
 * Turns validation reports into XML, CSV, TXT or HTML and writes them to a file. The base class
 * runs the sequence of open, add and close and holds the row index, the line buffer and the output
 * file, while each subclass supplies the text of the opening, the rows and the closing. That text
 * passes through Line into the buffer and through Flush to the output file. A non-empty
 * destination name marks an export as open, and Abandon returns the writer to the closed state.
 * SaveReport drives a writer over a whole list.
 */
#include "studio/validation/report_export.h"

#include <fmt/format.h>

#include "atoms/module_kinds.h"
#include "atoms/utility.h"
#include "platform/debug_log.h"
#include "platform/file_stream.h"

namespace tessaly {
namespace {

// Buffered text is written once it reaches this many bytes. It is a threshold and not a limit,
// since a line is never split.
constexpr std::size_t kFlushSize = 1 << 16;

// The next code point of UTF-8 text at pos, or -1 for a byte that starts no
// valid sequence (then pos moves by one byte).
std::int32_t NextCodePoint(std::string_view text, std::size_t& pos) {
  // The caller must keep pos below text.size(), because the lead byte is read before any length
  // test.
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(pos);
  std::size_t length = 0;
  std::int32_t value = 0;
  std::int32_t minimum = 0;
  if (lead < 0x80) {
    ++pos;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    // The lead byte fixes the length, the first payload bits and the least value allowed for that
    // length. For E2 82 AC the value starts at 0x2, becomes 0x82 after the second byte and 0x20AC
    // after the third.
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    ++pos;
    return -1;
  }
  // A sequence cut off by the end of the text is refused here, before the loop could read past it.
  if (text.size() - pos < length) {
    ++pos;
    return -1;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) {
      ++pos;
      return -1;
    }
    value = value << 6 | (byte(pos + i) & 0x3F);
  }
  // Refuses overlong forms, values beyond Unicode and surrogates. C0 80 decodes to 0, below the
  // minimum of 0x80, so C0 is skipped alone and 80 is then refused as a lead byte: two bad bytes,
  // two answers of -1.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    ++pos;
    return -1;
  }
  pos += length;
  return value;
}

bool AllowedInXml(std::int32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

constexpr const char* kReplacement = "\xEF\xBF\xBD";  // U+FFFD

std::string Repeat(char c, std::size_t count) { return std::string(count, c); }

}  // namespace

std::string XmlText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const std::int32_t c = NextCodePoint(text, pos);
    // A disallowed code point gives one replacement character, whereas broken UTF-8 gives one for
    // each byte skipped.
    if (c < 0 || !AllowedInXml(c)) {
      out += kReplacement;
      continue;
    }
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      // As references, so a parser keeps them and each line of the file is one element.
      case '\r': out += "&#13;"; break;
      case '\n': out += "&#10;"; break;
      // The bytes from start to pos are the whole sequence just decoded, so it is copied without
      // being encoded again.
      default: out.append(text.substr(start, pos - start));
    }
  }
  return out;
}

// Going byte by byte is enough, since the bytes of a multi-byte UTF-8 sequence are all 0x80 or
// above and cannot match these characters. Quotes stay as they are, so the result suits element
// content but not attribute values.
std::string HtmlText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string CsvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (const char c : text) {
    // An inner quote is doubled: a,"b" becomes "a,""b""" with the outer quotes.
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

// Widened before the addition, so the largest index, 2147483647, gives 2147483648 instead of
// overflowing.
std::string ReportNumberText(std::int32_t index) { return std::to_string(static_cast<std::int64_t>(index) + 1); }

std::string ReportModuleText(std::int32_t module) { return GetModuleTypeName(module); }

// The order must match kReportColumnHeaders, because the table formats pair headers and texts by
// position alone.
std::array<std::string, kReportColumns> ReportRowTexts(std::int32_t index, const TCustomReport& report) {
  return {ReportNumberText(index), ReportModuleText(report.Module), IntToStrOrEmpty(report.StreamID),
          GetReportTypeName(report.ReportType), report.ReportMessage};
}

// The shared operations.

void TKXReportExport::Refuse(const char* method, const char* reason) const {
  DebugLog(fmt::format("rqv: Error in {}.{} - {}", FClassName, method, reason));
}

bool TKXReportExport::OpenReportExport(const std::string& FileName, const std::string& ReportFileName) {
  const std::string where = fmt::format("Error in {}.OpenReportExport call...", FClassName);
  return GuardedLine(where, false, [&] {
    // Tested first, so that a second open leaves the running export and its buffer untouched.
    if (IsOpen()) {
      Refuse("OpenReportExport", "report already opened.");
      return false;
    }
    if (ReportFileName.empty()) {
      Refuse("OpenReportExport", "no report file name.");
      return false;
    }
    if (!FReplaceExisting && FileExists(ReportFileName)) {
      Refuse("OpenReportExport", fmt::format("{} file already exists.", FFormatName).c_str());
      return false;
    }
    if (!FDestinationFile.Open(ReportFileName, FProtectedFiles)) {
      DebugLog(fmt::format("rqv: Error in {}.OpenReportExport - cannot create the {} file: {}.", FClassName,
                           FFormatName, FDestinationFile.Error()));
      return false;
    }
    // Set only once the file is open, as IsOpen() goes by this name. The refusals above therefore
    // leave the writer closed.
    FDestinationFileName = ReportFileName;
    FReportIndex = 0;
    FBuffer.clear();
    // Flushing the opening at once makes a failed write show up here and not in a later AddReport.
    // On failure Abandon closes the writer, so it can be opened again.
    if (WriteOpening(FileName) && Flush()) return true;
    DebugLog(where);
    Abandon();
    return false;
  });
}

bool TKXReportExport::AddReport(std::int32_t Module, std::int32_t ReportType, std::string_view ReportMessage,
                                std::int32_t StreamID) {
  const std::string where = fmt::format("Error in {}.AddReport call...", FClassName);
  return GuardedLine(where, false, [&] {
    if (!IsOpen()) {
      Refuse("AddReport", "report not opened.");
      return false;
    }
    // True may mean only that the row is buffered; a write error can then surface in a later call
    // or at the close. After a failure the index stays and the export remains open, so the caller
    // has to abort or close it.
    if (!WriteReport(FReportIndex, {Module, ReportType, std::string(ReportMessage), StreamID})) {
      DebugLog(where);
      return false;
    }
    ++FReportIndex;
    return true;
  });
}

bool TKXReportExport::CloseReportExport() {
  const std::string where = fmt::format("Error in {}.CloseReportExport call...", FClassName);
  return GuardedLine(where, false, [&] {
    if (!IsOpen()) {
      Refuse("CloseReportExport", "report not opened.");
      return false;
    }
    // The chain stops at the first failure, so Commit is reached only when the closing part and
    // all the remaining buffer were written.
    const bool written = WriteClosing() && Flush() && FDestinationFile.Commit();
    if (!written) {
      DebugLog(fmt::format("rqv: Error in {}.CloseReportExport - cannot write the {} file: {}.", FClassName,
                           FFormatName, FDestinationFile.Error()));
    }
    // Runs after success too, to make the writer ready for another open. It has to follow the log
    // line above, which still needs the file's error text.
    Abandon();
    return written;
  });
}

// Has to be called from the subclass destructors: closing uses the virtual WriteClosing, and by
// the time the base destructor runs the subclass part is gone. Destroying an open writer thus
// completes its file; a caller that wants none must abort first.
void TKXReportExport::CloseOnDestroy() {
  if (IsOpen()) CloseReportExport();
}

void TKXReportExport::AbortReportExport() { Abandon(); }

void TKXReportExport::Abandon() {
  FDestinationFile.Abort();
  FDestinationFileName.clear();
  FReportIndex = 0;
  FBuffer.clear();
}

bool TKXReportExport::Line(std::string_view text) {
  FBuffer.append(text);
  FBuffer += "\r\n";
  // Answers true without writing while the buffer is below the threshold: at 65535 bytes it waits,
  // at 65536 it flushes.
  return FBuffer.size() < kFlushSize || Flush();
}

bool TKXReportExport::Flush() {
  const bool ok = FDestinationFile.Write(FBuffer);
  // Cleared even when the write failed, so the lost text is not tried again and the caller must
  // treat the export as failed.
  FBuffer.clear();
  return ok;
}

// XML

bool TKXReportExportXML::WriteOpening(const std::string& fileName) {
  // The && chain writes the lines in order and stops at the first that fails; the other formats do
  // the same. The root and REPORT_SECTION elements stay open for the rows until WriteClosing.
  return Line("<?xml version=\"1.0\" encoding=\"utf-8\"?>") && Line("<KESTRIX_VALIDATION_REPORT>") &&
         Line("  <KESTRIX_VALIDATION_REPORT_HEADER_SECTION>") &&
         Line("    <FILE_NAME>" + XmlText(fileName) + "</FILE_NAME>") &&
         Line("  </KESTRIX_VALIDATION_REPORT_HEADER_SECTION>") && Line("  <REPORT_SECTION>");
}

bool TKXReportExportXML::WriteReport(std::int32_t index, const TCustomReport& report) {
  // Unlike the table formats, XML carries the 0-based index and the bare module number, so the
  // first report has INDEX="0" where the others show 1.
  return Line(fmt::format("  <REPORT INDEX=\"{}\">", index)) &&
         Line(fmt::format("    <MODULE_ID>{}</MODULE_ID>", report.Module)) &&
         Line("    <STREAM_ID>" + IntToStrOrEmpty(report.StreamID) + "</STREAM_ID>") &&
         Line("    <REPORT_TYPE>" + XmlText(GetReportTypeName(report.ReportType)) + "</REPORT_TYPE>") &&
         Line("    <REPORT_MESSAGE>" + XmlText(report.ReportMessage) + "</REPORT_MESSAGE>") && Line("  </REPORT>");
}

bool TKXReportExportXML::WriteClosing() { return Line("  </REPORT_SECTION>") && Line("</KESTRIX_VALIDATION_REPORT>"); }

// CSV

namespace {

// The five columns (headers or a report's texts) as CSV fields.
template <typename Texts>
std::string CsvRow(const Texts& t) {
  std::string line = CsvField(t[0]);
  for (std::size_t c = 1; c < t.size(); ++c) line += "," + CsvField(t[c]);
  return line;
}

}  // namespace

// The media file's name is not written, so the header row is the first line.
bool TKXReportExportCSV::WriteOpening(const std::string&) { return Line(CsvRow(kReportColumnHeaders)); }

bool TKXReportExportCSV::WriteReport(std::int32_t index, const TCustomReport& report) {
  return Line(CsvRow(ReportRowTexts(index, report)));
}

// TXT

namespace {

// The five columns (headers or a report's texts) padded to their widths.
template <typename Texts>
std::string TxtRow(const Texts& t) {
  // Headers and rows share these widths, which keeps the bars aligned; change them here for both.
  return PadRight(t[0], 5) + "|" + PadRight(t[1], 30) + "|" + PadRight(t[2], 6) + "|" + PadRight(t[3], 10) + "|" +
         PadRight(t[4], 50);
}

// Two slashes, 50 columns and two slashes make 54, the length of the slash lines above and below
// the title block.
std::string Framed(std::string_view text) { return "//" + PadRight("        " + std::string(text), 50) + "//"; }

}  // namespace

bool TKXReportExportTXT::WriteOpening(const std::string& fileName) {
  return Line(Repeat('/', 54)) && Line(Framed(kReportTitle)) && Line(Framed(kReportMakerName)) &&
         Line(Framed(kReportMakerAddress)) && Line(Repeat('/', 54)) && Line("") && Line("FileName: " + fileName) &&
         Line("") && Line("Validation Report") && Line("") &&
         Line(TxtRow(kReportColumnHeaders)) && Line(Repeat('-', 104));
}

bool TKXReportExportTXT::WriteReport(std::int32_t index, const TCustomReport& report) {
  return Line(TxtRow(ReportRowTexts(index, report)));
}

// HTML

namespace {

// The style line of one report table: a (plain rows), b (errors), c (warnings).
std::string TableStyle(char id, std::string_view width, std::string_view cell, std::string_view hovered) {
  // The result is the id selector that prefixes each rule. In the format string doubled braces
  // stand for literal ones, and width is either empty or a whole declaration with its semicolon,
  // such as "width:90%;".
  const std::string t = std::string("#box-table-") + id;
  return fmt::format(
      "    <style type=\"text/css\">{0}{{font-family:\"Lucida Sans Unicode\", \"Lucida Grande\", "
      "Sans-Serif;font-size:11px;{1}text-align:left;border-collapse:collapse;margin:20px;}}{0} "
      "th{{font-size:12px;font-weight:normal;background:#b9c9fe;border-top:4px solid #aabcfe;border-bottom:1px "
      "solid #fff;color:#039;padding:8px;}}{0} td{{background:{2};border-bottom:1px solid #fff;color:#669;"
      "border-top:1px solid transparent;padding:8px;}}{0} tr:hover td{{background:{3};color:#339;}}</style>",
      t, width, cell, hovered);
}

}  // namespace

bool TKXReportExportHTML::WriteOpening(const std::string& fileName) {
  const char* font = "font-family:\"Lucida Sans Unicode\", \"Lucida Grande\", Sans-Serif;";
  // Answers bool like Line, so the loop over the headers can take its place in the chain below,
  // between the row's opening and closing tags.
  const auto headerCells = [this] {
    for (const char* header : kReportColumnHeaders) {
      if (!Line(fmt::format("          <TH SCOPE=\"col\" align=\"left\">{}</TH>", header))) return false;
    }
    return true;
  };
  // Leaves HTML, BODY, TABLE and TBODY open for the rows; WriteClosing ends them, so the two must
  // be changed together.
  return Line("<HTML>") && Line("  <HEAD>") &&
         Line("    <META Http-Equiv=\"Content-Type\" Content=\"text/html; charset=utf-8\">") && Line("  </HEAD>") &&
         Line("  <BODY>") && Line("    <TABLE width=\"100%\">") && Line("      <TR>") &&
         Line("        <TD align=\"left\">") &&
         Line(fmt::format("          <a href=\"https://{}\">{}</a>", kReportMakerAddress, kReportMakerName)) &&
         Line("        </TD>") && Line("      </TR>") && Line("    </TABLE>") &&
         Line(TableStyle('a', "width:90%;", "#e8edff", "#d0dafd")) && Line(TableStyle('b', "", "#ffe8ed", "#fdd0da")) &&
         Line(TableStyle('c', "", "#ffffbd", "#fdfdad")) &&
         Line(fmt::format("    <style type=\"text/css\">.header-color {{ color: #039;{}font-size:24px;padding:16px; "
                          "}}</style>",
                          font)) &&
         Line(fmt::format("    <style type=\"text/css\">.footer-color {{ color: #039;{}font-size:14px;padding:16px; "
                          "}}</style>",
                          font)) &&
         Line("") && Line("    <TABLE width=\"100%\">") && Line("      <TR>") &&
         Line(fmt::format("        <TD align=\"center\"><span class=\"header-color\" align=\"center\">{}</span></TD>",
                          kReportTitle)) &&
         Line("      </TR>") && Line("    </TABLE>") && Line("    </BR>") &&
         Line("    <span class=\"header-color\">File: " + HtmlText(fileName) + "</span>") &&
         Line("    <TABLE id=\"box-table-a\">") && Line("      <THEAD>") && Line("        <TR>") &&
         headerCells() && Line("        </TR>") && Line("      </THEAD>") && Line("      <TBODY>");
}

bool TKXReportExportHTML::WriteReport(std::int32_t index, const TCustomReport& report) {
  // The id ties a warning or error row to the c or b style from WriteOpening; other rows take the
  // style of the table itself.
  const char* row = report.ReportType == REPORT_WARNING ? "        <TR id=\"box-table-c\">"
                    : report.ReportType == REPORT_ERROR ? "        <TR id=\"box-table-b\">"
                                                        : "        <TR>";
  const auto t = ReportRowTexts(index, report);
  // The number and stream columns are made from integers and go in as they are; the other three
  // are escaped.
  return Line(fmt::format("{}<TD>{}</TD> <TD>{}</TD> <TD>{}</TD> <TD>{}</TD> <TD>{}</TD></TR>", row, t[0],
                          HtmlText(t[1]), t[2], HtmlText(t[3]), HtmlText(t[4])));
}

bool TKXReportExportHTML::WriteClosing() {
  return Line("      </TBODY>") && Line("    </TABLE>") && Line("    <TABLE width=\"90%\">") && Line("      <TR>") &&
         Line("        <TD align=\"center\">") &&
         Line(fmt::format("          <span class=\"footer-color\">Copyright &copy; 2017 {}</span>", kReportMakerName)) &&
         Line("        </TD>") && Line("      </TR>") && Line("    </TABLE>") && Line("  </BODY>") && Line("</HTML>");
}

// Choosing and running a writer.

TReportFormat ReportFormatOf(const std::string& reportFileName) {
  const std::size_t slash = reportFileName.rfind('/');
  const std::size_t dot = reportFileName.rfind('.');
  // A dot before the last slash belongs to a folder: in "/out.xml/report" the dot is at 4 and the
  // slash at 8, so the answer is TXT.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return TReportFormat::TXT;
  const std::string extension = UpperCaseAscii(reportFileName.substr(dot));
  if (extension == ".CSV") return TReportFormat::CSV;
  if (extension == ".XML") return TReportFormat::XML;
  if (extension == ".PDF") return TReportFormat::PDF;
  if (extension == ".HTML" || extension == ".HTM") return TReportFormat::HTML;
  return TReportFormat::TXT;
}

std::unique_ptr<TKXReportExport> MakeTextReportExport(TReportFormat format) {
  switch (format) {
    case TReportFormat::XML: return std::make_unique<TKXReportExportXML>();
    case TReportFormat::CSV: return std::make_unique<TKXReportExportCSV>();
    case TReportFormat::TXT: return std::make_unique<TKXReportExportTXT>();
    case TReportFormat::HTML: return std::make_unique<TKXReportExportHTML>();
    // PDF has no writer here, so callers must test for nullptr before passing the result on to
    // SaveReport.
    case TReportFormat::PDF: return nullptr;
  }
  return nullptr;
}

bool SaveReport(TKXReportExport& writer, const std::string& mediaFileName, const std::string& reportFileName,
                const std::vector<TCustomReport>& reports) {
  // No abort on this path: a failed open has already cleaned up after itself, and one refused
  // because an export was running must not drop that export.
  if (!writer.OpenReportExport(mediaFileName, reportFileName)) return false;
  for (const TCustomReport& r : reports) {
    if (!writer.AddReport(r.Module, r.ReportType, r.ReportMessage, r.StreamID)) {
      // Without this the writer would still be open, and its destructor would close it and put a
      // partial report in place.
      writer.AbortReportExport();
      return false;
    }
  }
  // An empty list also gets here and yields a file with just the opening and closing parts.
  return writer.CloseReportExport();
}

}  // namespace tessaly
