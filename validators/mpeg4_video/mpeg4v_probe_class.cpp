/*
 * Supplies the MPEG-4 specifics to the shared probe control: its description, its file test and
 * its worker. AcceptFile decides on a file, and CreateValidationThread makes the worker that
 * validates it.
 */
#include "validators/mpeg4_video/mpeg4v_probe_class.h"

#include "atoms/module_kinds.h"
#include "plugin_framework/mcdmx_media_types.h"
#include "validators/mpeg4_video/mp4v_sniffer.h"
#include "validators/mpeg4_video/mpeg4_settings_table.h"
#include "validators/mpeg4_video/mpeg4v_validation_thread.h"

namespace tessaly {

TMpeg4VProbe::TMpeg4VProbe()
    : TProbeControl(TProbeDescription{"TMpeg4VProbe", MODULE_MPEG4_VIDEO, kMpeg4VProbeSettings, kMpeg4VProbeKey,
                                      TMpeg4VProbeSettings{}}) {}

TMpeg4VProbe::~TMpeg4VProbe() = default;

bool TMpeg4VProbe::AcceptFile(const std::string& FileName) {
  // The check may load the demultiplexer adapter, which the previous run's
  // worker may still hold.
  EndRun();
  // The thread's kind names the same sniffer and media class; keep both in step, or a file
  // accepted here may not suit the worker.
  return AcceptsVideoFile(FileName, &IsMP4V, kMediaClassMpeg4Video, "TMpeg4VProbe.LoadFile");
}

TValidationThreadPtr TMpeg4VProbe::CreateValidationThread() {
  return TValidationThread::Create<TMPEG4VValidationThread>();
}

}  // namespace tessaly
