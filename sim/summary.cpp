/*
 * Builds the five summary lines from the model's command list, block list and event transcript,
 * counting bad checksums and garbage bytes along the way.
 */
#include "sim/summary.h"

#include <cstdio>

namespace qmd {
namespace {

void AppendHex(std::string& out, unsigned value) {
  char text[4];
  // Masking to the low byte keeps "%02x" at two digits, which fits the 4-byte buffer with its
  // terminator.
  std::snprintf(text, sizeof text, "%02x", value & 0xFF);
  out += ' ';
  out += text;
}

}  // namespace

std::string FormatSummary(const LoggerModel& model) {
  using Kind = LoggerEvent::Kind;
  const auto& events = model.Transcript();

  std::string commands = "commands:";
  for (std::uint8_t command : model.Commands()) AppendHex(commands, command);
  std::string blocks = "blocks:";
  for (int block : model.Blocks()) blocks += ' ' + std::to_string(block);

  std::string gaps = "break gaps ms:";
  int badChecksums = 0;
  unsigned long garbage = 0;
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (events[i].kind == Kind::BadChecksum) ++badChecksums;
    if (events[i].kind == Kind::Garbage) garbage += events[i].length;
    if (events[i].kind != Kind::Break) continue;
    // Garbage after a break is skipped. A following break, or the end of the transcript, gives
    // "-". Example: a break at 100 ms, then garbage, then a frame at 200 ms gives 100.
    std::size_t next = i + 1;
    while (next < events.size() && events[next].kind == Kind::Garbage) ++next;
    const bool frameFollows = next < events.size() && events[next].kind != Kind::Break;
    gaps += frameFollows ? ' ' + std::to_string(events[next].atMs - events[i].atMs) : " -";
  }
  return commands + '\n' + blocks + '\n' + gaps + '\n' +
         "bad checksums: " + std::to_string(badChecksums) + '\n' +
         "garbage bytes: " + std::to_string(garbage) + '\n';
}

}  // namespace qmd
