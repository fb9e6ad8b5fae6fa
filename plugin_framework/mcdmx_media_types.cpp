/*
 * Answers whether a stream type code belongs to a media class by a linear search through a
 * constant table with one row per class.
 */
#include "plugin_framework/mcdmx_media_types.h"

#include <algorithm>
#include <array>

namespace tessaly {
namespace {

struct TMediaClass {
  std::int32_t mediaClass;
  std::array<std::int32_t, 4> types;  // 0 ends a shorter list
};

constexpr std::array<TMediaClass, 15> kClasses{{
    {1000, {10}},
    {1001, {2, 3, 5}},
    {1002, {4, 40}},
    {1003, {20}},
    {1004, {15}},
    {1005, {30}},
    {1007, {127}},
    {1008, {13}},
    {1009, {25}},
    {1020, {201, 203, 230, 231}},
    {1021, {131, 132}},
    {1022, {140, 141, 142, 143}},
    {1023, {150, 151, 172}},
    {1024, {165}},
    {1025, {160}},
}};

}  // namespace

bool MatchStreamMediaType(std::int32_t MediaClass, std::int32_t StreamType) {
  // Rows with fewer than four types are padded with zeros, so class 1003, stored as {20, 0, 0, 0},
  // would otherwise match type 0.
  if (StreamType == 0) return false;
  const auto row = std::find_if(kClasses.begin(), kClasses.end(),
                                [&](const TMediaClass& c) { return c.mediaClass == MediaClass; });
  return row != kClasses.end() && std::find(row->types.begin(), row->types.end(), StreamType) != row->types.end();
}

}  // namespace tessaly
