#pragma once
// A named destination added to a finished PDF file by an incremental update
// (the PDF writer of the GUI library has no call for one).
#include <string>
#include <string_view>

namespace tessaly {

// The PDF with an update appended that names a destination on its first
// page at height y (points from the page's bottom edge). Empty when the
// file's last cross-reference table, trailer, catalog or first page cannot
// be found, or when the catalog already has a name dictionary.
std::string AddNamedDestination(std::string_view pdf, std::string_view name, double y);

}  // namespace tessaly
