#pragma once
#include <string>

#include "validators/common/probe_control.h"

namespace tessaly {

// The structure probe's time-outs.
using TQuickTimeProbeSettings = TProbeTimeouts;

inline constexpr const char* kQuickTimeProbeKey =
    "SOFTWARE\\Orvane Media Solutions\\Kestrix\\Modules\\QuickTimeProbe\\";

// The MP4/QuickTime structure probe's control object: it accepts the files
// that look like QuickTime or ISO base media files.
class TQuickTimeProbe final : public TProbeControl {
 public:
  TQuickTimeProbe();

 private:
  ~TQuickTimeProbe() override;
  bool AcceptFile(const std::string& FileName) override;
  TValidationThreadPtr CreateValidationThread() override;
};

}  // namespace tessaly
