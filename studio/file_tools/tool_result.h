#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace tessaly {

// What a file tool tells its caller beyond its answer: why it failed (for the
// message the window shows; the debug log gets its own line), whether the
// user cancelled, and what it did that the caller should know of.
struct TFileToolResult {
  bool Canceled = false;
  std::string Reason;
  std::vector<std::string> Notes;
};

// Writes debugLine to the debug log and keeps reason in result (may be null).
void SetToolFailure(TFileToolResult* result, std::string_view debugLine, std::string reason);
// Marks result cancelled and adds "Canceled..." to the progress window.
void SetToolCanceled(TFileToolResult* result);
void AddToolNote(TFileToolResult* result, std::string note);

}  // namespace tessaly
