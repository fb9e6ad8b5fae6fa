#pragma once
// The PDF validation report: pages drawn with the GUI library's PDF writer,
// laid out once to count the pages ("Page n/m") and then drawn, and written
// whole through the safe output file when the export closes.
#include <vector>

#include "studio/validation/report_export.h"

namespace tessaly {

inline constexpr const char* kReportPdfCaption = "Orvane Media Solutions - Kestrix Validation Report";
// The named destination after the file name.
inline constexpr const char* kReportPdfBookmark = "bookmarkname";

class TKXReportExportPDF final : public TKXReportExport {
 public:
  TKXReportExportPDF() : TKXReportExport("TKXReportExportPDF", "PDF") {}
  ~TKXReportExportPDF() override { CloseOnDestroy(); }

 private:
  bool WriteOpening(const std::string& fileName) override;
  bool WriteReport(std::int32_t index, const TCustomReport& report) override;
  bool WriteClosing() override;

  std::string FFileName;
  std::vector<TCustomReport> FRows;
};

}  // namespace tessaly
