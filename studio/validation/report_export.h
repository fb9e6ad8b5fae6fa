#pragma once
// The validation report files: XML, CSV, TXT and HTML here, PDF beside the
// window (it draws its pages with the GUI library). A writer is opened with
// the media file's name and the report file's name, is handed every report
// in arrival order and is closed; only a close that answers true leaves the
// file, written whole through the safe output file.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/output_file.h"
#include "studio/validation/report_list.h"

namespace tessaly {

// The maker's texts in the report files.
inline constexpr const char* kReportMakerName = "Orvane Media Solutions Ltd.";
inline constexpr const char* kReportMakerAddress = "www.orvane-media.example";
inline constexpr const char* kReportTitle = "Kestrix Validation Report";

class TKXReportExport {
 public:
  virtual ~TKXReportExport() = default;
  TKXReportExport(const TKXReportExport&) = delete;
  TKXReportExport& operator=(const TKXReportExport&) = delete;

  // Refused when an export is open or, unless replacing is allowed,
  // when ReportFileName exists; refused too when the file cannot be made
  // (a protected file among them). Writes the opening part.
  bool OpenReportExport(const std::string& FileName, const std::string& ReportFileName);
  // Refused when nothing is open or a write failed.
  bool AddReport(std::int32_t Module, std::int32_t ReportType, std::string_view ReportMessage,
                 std::int32_t StreamID);
  // Writes the closing part and puts the file in place. Refused when
  // nothing is open; on a failed write nothing is left behind.
  bool CloseReportExport();
  // Drops an open export without leaving a file.
  void AbortReportExport();

  // Files no report may replace (the open media files); read at open.
  void SetProtectedFiles(const TProtectedFiles* files) { FProtectedFiles = files; }
  // An existing ReportFileName is replaced, once the new file is whole.
  void SetReplaceExisting(bool replace) { FReplaceExisting = replace; }
  bool IsOpen() const { return !FDestinationFileName.empty(); }

 protected:
  TKXReportExport(const char* className, const char* formatName) : FClassName(className), FFormatName(formatName) {}

  // The format's parts; a false answer fails the operation.
  virtual bool WriteOpening(const std::string& fileName) = 0;
  virtual bool WriteReport(std::int32_t index, const TCustomReport& report) = 0;
  virtual bool WriteClosing() = 0;
  // Called by each writer's destructor: an export still open is closed.
  void CloseOnDestroy();

  // Buffered lines of text, each ended by CR LF.
  bool Line(std::string_view text);
  bool Flush();

  TSafeOutputFile FDestinationFile;
  std::string FDestinationFileName;
  std::int32_t FReportIndex = 0;

 private:
  void Refuse(const char* method, const char* reason) const;
  void Abandon();

  const char* FClassName;
  const char* FFormatName;
  const TProtectedFiles* FProtectedFiles = nullptr;
  bool FReplaceExisting = false;
  std::string FBuffer;
};

class TKXReportExportXML final : public TKXReportExport {
 public:
  TKXReportExportXML() : TKXReportExport("TKXReportExportXML", "XML") {}
  ~TKXReportExportXML() override { CloseOnDestroy(); }

 private:
  bool WriteOpening(const std::string& fileName) override;
  bool WriteReport(std::int32_t index, const TCustomReport& report) override;
  bool WriteClosing() override;
};

class TKXReportExportCSV final : public TKXReportExport {
 public:
  TKXReportExportCSV() : TKXReportExport("TKXReportExportCSV", "CSV") {}
  ~TKXReportExportCSV() override { CloseOnDestroy(); }

 private:
  bool WriteOpening(const std::string& fileName) override;
  bool WriteReport(std::int32_t index, const TCustomReport& report) override;
  bool WriteClosing() override { return true; }
};

class TKXReportExportTXT final : public TKXReportExport {
 public:
  TKXReportExportTXT() : TKXReportExport("TKXReportExportTXT", "TXT") {}
  ~TKXReportExportTXT() override { CloseOnDestroy(); }

 private:
  bool WriteOpening(const std::string& fileName) override;
  bool WriteReport(std::int32_t index, const TCustomReport& report) override;
  bool WriteClosing() override { return true; }
};

class TKXReportExportHTML final : public TKXReportExport {
 public:
  TKXReportExportHTML() : TKXReportExport("TKXReportExportHTML", "HTML") {}
  ~TKXReportExportHTML() override { CloseOnDestroy(); }

 private:
  bool WriteOpening(const std::string& fileName) override;
  bool WriteReport(std::int32_t index, const TCustomReport& report) override;
  bool WriteClosing() override;
};

// The writer a report file name asks for, by its extension without regard
// to case: .csv, .xml, .pdf, .html or .htm; anything else is TXT.
enum class TReportFormat { XML, CSV, TXT, HTML, PDF };
TReportFormat ReportFormatOf(const std::string& reportFileName);
// A writer of the text formats; nullptr for PDF.
std::unique_ptr<TKXReportExport> MakeTextReportExport(TReportFormat format);

// Writes the whole list through writer; true only when every operation
// succeeded (a failed one leaves no file behind).
bool SaveReport(TKXReportExport& writer, const std::string& mediaFileName, const std::string& reportFileName,
                const std::vector<TCustomReport>& reports);

// Value texts shared by the formats.
std::string ReportNumberText(std::int32_t index);  // 1-based
std::string ReportModuleText(std::int32_t module);

// The report table's columns, as the list, the TXT, CSV, HTML and PDF files show them.
inline constexpr int kReportColumns = 5;
inline constexpr std::array<const char*, kReportColumns> kReportColumnHeaders = {"#", "Module", "Stream", "Type",
                                                                                  "Message"};
// One report's texts in those columns; index is 0-based.
std::array<std::string, kReportColumns> ReportRowTexts(std::int32_t index, const TCustomReport& report);
// Text with &, <, >, " and ' escaped and every character XML 1.0 does not
// allow (and bytes that are not UTF-8) as U+FFFD; CR and LF as references.
std::string XmlText(std::string_view text);
// Text with &, < and > escaped.
std::string HtmlText(std::string_view text);
// A CSV field, in double quotes when it holds a comma, a quote, CR or LF.
std::string CsvField(std::string_view text);

}  // namespace tessaly
