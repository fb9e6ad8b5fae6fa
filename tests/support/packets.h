/*
 * Splits a listing into rows of text cells, from which ReadPackets converts the four columns it
 * keeps. A path that cannot be opened gives an empty list, not an error.
 */
#pragma once
// ffprobe packet listings of the fixtures: stream_index,pts,dts,duration,size,pos,flags.
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tessaly::test {

struct Packet {
  int stream = 0;
  std::int64_t size = 0;
  std::int64_t pos = 0;
  bool key = false;
};

// The comma-separated cells of every line of a listing.
inline std::vector<std::vector<std::string>> ReadCsvRows(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::vector<std::string>> rows;
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string>& f = rows.emplace_back();
    std::stringstream ss(line);
    std::string cell;
    while (std::getline(ss, cell, ',')) f.push_back(cell);
  }
  return rows;
}

inline std::vector<Packet> ReadPackets(const std::string& path) {
  std::vector<Packet> packets;
  for (const auto& f : ReadCsvRows(path)) {
    // Short lines, blank ones included, are skipped.
    if (f.size() < 7) continue;
    Packet p;
    // Text that does not start with a number, such as N/A, makes these conversions throw.
    p.stream = std::stoi(f[0]);
    p.size = std::stoll(f[4]);
    p.pos = std::stoll(f[5]);
    // ffprobe puts K first in the flags of a key packet.
    p.key = !f[6].empty() && f[6][0] == 'K';
    packets.push_back(p);
  }
  return packets;
}

}  // namespace tessaly::test
