/*
 * Formats a system-clock time as ISO 8601 local time with its UTC offset, and with milliseconds
 * when asked.
 */
#include "link/wall_time.h"

#include <cstdio>
#include <ctime>
#include <mutex>

namespace qmd {

std::string IsoLocalTime(WallTime time, bool milliseconds) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm local{};
  std::tm utc{};
  {
    // localtime and gmtime share a buffer on some systems.
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    local = *std::localtime(&seconds);
    utc = *std::gmtime(&seconds);
  }
  // UTC's fields read as local time are behind by the offset.
  utc.tm_isdst = local.tm_isdst;
  // mktime reads the UTC fields as local time, so the result is behind `seconds` by the offset: at
  // UTC+1, 00:20 UTC read as local is 23:20 UTC the day before, giving +3600. Copying tm_isdst
  // stops mktime from shifting the result by a daylight hour.
  const long offset = static_cast<long>(std::difftime(seconds, std::mktime(&utc)));
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  // Folded to minutes within a day, with the sign kept apart: an offset of -19800 gives 330
  // minutes, written "-05:30".
  const int minutes = static_cast<int>((offset < 0 ? -offset : offset) / 60 % (24 * 60));
  char zone[16];
  std::snprintf(zone, sizeof zone, "%c%02d:%02d", offset < 0 ? '-' : '+', minutes / 60,
                minutes % 60);
  std::string fraction;
  if (milliseconds) {
    const auto ms = std::chrono::floor<std::chrono::milliseconds>(time).time_since_epoch().count();
    char digits[8];
    // Before the epoch the remainder is negative; adding 1000 first keeps three digits, so -1
    // becomes 999.
    std::snprintf(digits, sizeof digits, ".%03d", static_cast<int>((ms % 1000 + 1000) % 1000));
    fraction = digits;
  }
  return std::string(text) + fraction + zone;
}

}  // namespace qmd
