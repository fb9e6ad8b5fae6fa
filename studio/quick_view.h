#pragma once
// The quick view's summary of a parsed file: the movie header's times, time
// scale and duration, and one block per track with its kind and the first
// sample entry's main values.
#include <optional>
#include <string>
#include <vector>

namespace tessaly {

class TQuickTimeParser;

// The pane's lines; nothing when the file has no moov (the debug line
// "rqv: Error in UpdateQuickView - moov atom not found." is written then).
std::optional<std::vector<std::string>> QuickViewLines(const TQuickTimeParser& Parser);

}  // namespace tessaly
