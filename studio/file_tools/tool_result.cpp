/*
 * Records how a tool ended in an optional result and tells the log or the progress window.
 */
#include "studio/file_tools/tool_result.h"

#include "atoms/processing.h"
#include "platform/debug_log.h"

namespace tessaly {

void SetToolFailure(TFileToolResult* result, std::string_view debugLine, std::string reason) {
  DebugLog(debugLine);
  // The first reason stays, so a later, more general failure cannot hide it.
  if (result != nullptr && result->Reason.empty()) result->Reason = std::move(reason);
}

void SetToolCanceled(TFileToolResult* result) {
  AddMessageToProcessingForm("Canceled...");
  if (result != nullptr) {
    result->Canceled = true;
    // Unlike a failure, a cancel replaces an earlier reason.
    result->Reason = "canceled";
  }
}

void AddToolNote(TFileToolResult* result, std::string note) {
  DebugLog(note);
  if (result != nullptr) result->Notes.push_back(std::move(note));
}

}  // namespace tessaly
