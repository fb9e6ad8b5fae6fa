// Writes the golden structure texts from the current code; tools/update_golden.sh
// runs it. Only this program writes them: the golden tests always compare.
#include <cstdio>
#include <fstream>

#include "golden_texts.h"
#include "sample_reports.h"
#include "structure_text.h"
#include "studio/validation/report_export.h"

// Writes three groups of goldens in turn: structure texts, box renderings and the validation
// reports. An item that fails is named on stderr, counted and skipped, so one bad item doesn't
// keep the rest from being written; the exit code is 1 if the count isn't zero.
int main() {
  using namespace tessaly::test;
  int failures = 0;
  auto write = [&](const std::string& path, const std::string& text) {
    // Binary mode keeps the line ends as rendered. The stream is a temporary, so the file is
    // closed before the line below is printed.
    std::ofstream(path, std::ios::binary) << text;
    std::printf("wrote %s\n", path.c_str());
  };
  for (const std::string& name : StructureTextGoldens()) {
    std::string text, error;
    if (!StructureTextOf(name, text, error)) {
      std::fprintf(stderr, "%s: %s\n", name.c_str(), error.c_str());
      ++failures;
      continue;
    }
    write(StructureTextGoldenPath(name), text);
  }
  for (const BoxGolden& golden : BoxGoldens()) {
    const std::string text = golden.render();
    // An empty rendering counts as a failure, so it can't overwrite a good golden.
    if (text.empty()) {
      std::fprintf(stderr, "%s: nothing rendered\n", golden.name.c_str());
      ++failures;
      continue;
    }
    write(BoxGoldenPath(golden.name), text);
  }
  // The validation report files of the small report list.
  for (const char* format : {"xml", "csv", "txt", "html"}) {
    const std::string path = std::string(TESSALY_REPORT_GOLDEN_DIR) + "/report." + format;
    const auto writer = tessaly::MakeTextReportExport(tessaly::ReportFormatOf(path));
    // The goldens normally exist already, and a writer refuses an existing file unless replacing
    // is allowed.
    if (writer != nullptr) writer->SetReplaceExisting(true);
    if (writer == nullptr || !tessaly::SaveReport(*writer, kSampleMediaFile, path, kSampleReports)) {
      std::fprintf(stderr, "%s: not written\n", path.c_str());
      ++failures;
      continue;
    }
    std::printf("wrote %s\n", path.c_str());
  }
  return failures == 0 ? 0 : 1;
}
