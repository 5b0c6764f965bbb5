#pragma once
// The time of day, as records for people and other programs give it.

#include <chrono>
#include <string>

namespace qmd {

using WallTime = std::chrono::system_clock::time_point;

// "2026-12-13T01:20:07+01:00": local time with its offset from UTC (ISO 8601);
// with `milliseconds`, "2026-12-13T01:20:07.042+01:00".
std::string IsoLocalTime(WallTime time, bool milliseconds = false);

}  // namespace qmd
