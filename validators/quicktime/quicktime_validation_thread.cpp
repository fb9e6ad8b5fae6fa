#include "validators/quicktime/quicktime_validation_thread.h"

#include <cmath>

#include "atoms/file_sniffing.h"
#include "atoms/module_kinds.h"
#include "atoms/parser.h"
#include "atoms/utility.h"
#include "validators/quicktime/quicktime_rules.h"

namespace tessaly {
namespace {

// Seconds as 100-nanosecond units, truncated; saturated, and 0 for what is
// not a number.
std::int64_t HundredNanoseconds(double seconds) {
  const long double units = static_cast<long double>(seconds) * 10000000.0L;
  return std::isfinite(units) ? SaturatingInt64(units) : 0;
}

}  // namespace

TQuickTimeValidationThread::TQuickTimeValidationThread()
    : TValidationThread("TQuickTimeValidationThread", MODULE_QUICKTIME, true) {}

// The thread has ended (the deleter joins it) before the parser and the rules go.
TQuickTimeValidationThread::~TQuickTimeValidationThread() = default;

bool TQuickTimeValidationThread::ThrdLoad(const std::string& FileName) {
  FQuickTimeRules.reset();
  FQuickTimeParser.reset();
  if (!IsQT(FileName)) return false;
  FQuickTimeParser = std::make_unique<TQuickTimeParser>();
  FQuickTimeParser->SetReportFunction(ReportFunction());
  // A parser that failed is kept until the next load or unload.
  if (FQuickTimeParser->LoadFile(FileName) != S_OK) return false;
  FQuickTimeRules = std::make_unique<TQuickTimeRules>();
  FQuickTimeRules->SetReportFunction(ReportFunction());
  SetMediaValues(HundredNanoseconds(FQuickTimeParser->Duration()), 0, 0);
  return true;
}

void TQuickTimeValidationThread::ThrdUnload() {
  FQuickTimeRules.reset();
  FQuickTimeParser.reset();
  SetMediaValues(0, 0, 0);
}

void TQuickTimeValidationThread::ThrdPlay() {
  if (FQuickTimeRules && FQuickTimeParser)
    FQuickTimeRules->ValidateMainQTAtom(FQuickTimeParser->MainAtom(), FQuickTimeParser->IsFragmented(),
                                        FQuickTimeParser->IsQuickTime());
  SetProgress(100);
}

}  // namespace tessaly
