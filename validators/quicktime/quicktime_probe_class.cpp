/*
 * Builds the control object of the QuickTime structure probe: the base class gets the module kind,
 * the built-in rows, the settings key and the time-outs, and calls back here to sniff a file and
 * to create a validation thread.
 */
#include "validators/quicktime/quicktime_probe_class.h"

#include "atoms/file_sniffing.h"
#include "atoms/module_kinds.h"
#include "validators/quicktime/quicktime_settings_table.h"
#include "validators/quicktime/quicktime_validation_thread.h"

namespace tessaly {

TQuickTimeProbe::TQuickTimeProbe()
    : TProbeControl(TProbeDescription{"TQuickTimeProbe", MODULE_QUICKTIME, kQuickTimeProbeSettings,
                                      kQuickTimeProbeKey, TQuickTimeProbeSettings{}}) {}

TQuickTimeProbe::~TQuickTimeProbe() = default;

bool TQuickTimeProbe::AcceptFile(const std::string& FileName) { return IsQT(FileName); }

TValidationThreadPtr TQuickTimeProbe::CreateValidationThread() {
  return TValidationThread::Create<TQuickTimeValidationThread>();
}

}  // namespace tessaly
