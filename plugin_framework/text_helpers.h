#pragma once
#include <string>

namespace tessaly {

// The local time as "hh:mm:ss", two blanks, then the date as "dd.mm.yyyy".
std::string GetCurrentDateTimeText();
// Every run of two or more blanks becomes one blank, wherever it stands.
std::string RemoveMultipleSpaces(const std::string& Text);
// Appends "\" (the separator of registry key paths) unless the text already
// ends with one; an empty text stays empty.
std::string AddTrailingBackslash(const std::string& Text);

}  // namespace tessaly
