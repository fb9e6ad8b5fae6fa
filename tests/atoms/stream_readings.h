/*
 * Scans the listing line by line with plain string searches and collects each stream's keys as
 * text, numbers included.
 */
#pragma once
// Reads the ffprobe stream listing beside a fixture (NAME.streams.json, one
// key per line as the fixture script writes it).
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "capture.h"

namespace tessaly::test {

using StreamReading = std::map<std::string, std::string>;

inline std::vector<StreamReading> ReadStreamReadings(const std::string& fixture) {
  // A file that cannot be opened gives an empty list, not an error.
  std::ifstream in(FixturePath(fixture + ".streams.json"));
  std::vector<StreamReading> streams;
  std::string line;
  while (std::getline(in, line)) {
    const auto keyStart = line.find('"');
    if (keyStart == std::string::npos) continue;
    const auto keyEnd = line.find('"', keyStart + 1);
    // Without a closing quote keyEnd is npos, and this search then yields npos too, so the line is
    // skipped.
    const auto colon = line.find(':', keyEnd);
    if (keyEnd == std::string::npos || colon == std::string::npos) continue;
    const std::string key = line.substr(keyStart + 1, keyEnd - keyStart - 1);
    std::string value = line.substr(colon + 1);
    while (!value.empty() && (value.back() == ',' || value.back() == ' ' || value.back() == '\r')) value.pop_back();
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    if (value == "[") continue;  // "streams": [
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    // index must be the first key of a stream, because it opens the new map. Keys before the first
    // index are dropped.
    if (key == "index") streams.emplace_back();
    if (!streams.empty()) streams.back()[key] = value;
  }
  return streams;
}

}  // namespace tessaly::test
