/*
 * Turns the program's argument list into SimOptions, or into a help, version or usage-error
 * result. Arguments are read left to right. Flags set a field, every other known option takes the
 * next argument as its value, and a repeated option keeps its last value. Block numbers are parsed
 * as decimal, and model and refuse codes as hexadecimal. After the loop, the combinations of
 * --link, --tty, --sysfs and --fast are checked.
 */
#include "sim/sim_options.h"

#include <charconv>
#include <optional>
#include <string_view>

namespace qmd {
namespace {

// Accepts the whole text as one unsigned number in the given base, at most max. An empty text, a
// trailing character, a sign or an overflow gives nothing. In base 16 a leading 0x or 0X is
// dropped first, so "0x1F" gives 31, while "0x" alone is left empty and rejected.
std::optional<unsigned> ParseNumber(std::string_view text, int base, unsigned max) {
  if (base == 16 && (text.starts_with("0x") || text.starts_with("0X"))) text.remove_prefix(2);
  unsigned value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value, base);
  if (text.empty() || ec != std::errc() || ptr != end || value > max) return std::nullopt;
  return value;
}

// Decimal from 0 to 255: "60" is block 60 and "256" is rejected.
std::optional<std::uint8_t> ParseBlock(std::string_view text) {
  const auto value = ParseNumber(text, 10, 255);
  if (!value) return std::nullopt;
  return static_cast<std::uint8_t>(*value);
}

// "1-1.3.2": a bus number, a hyphen, then hub ports joined by dots; it names a folder.
bool ValidLocation(std::string_view text) {
  // A slash or ".." would let the value reach past the one folder it names.
  if (text.empty() || text.find('/') != std::string_view::npos || text.find("..") != std::string_view::npos) {
    return false;
  }
  // Only digits, hyphens and dots are allowed, with no leading hyphen: "1-1.3.2" passes and "-1"
  // does not.
  return text.find_first_not_of("0123456789-.") == std::string_view::npos && text.find('-') != 0;
}

// Exactly four hex digits, read as two bytes: "6704" gives 0x67 then 0x04. A "0x" prefix cannot
// fit, because each half is only two characters.
bool ParseModel(std::string_view text, LoggerOptions& logger) {
  if (text.size() != 4) return false;
  const auto first = ParseNumber(text.substr(0, 2), 16, 0xFF);
  const auto second = ParseNumber(text.substr(2, 2), 16, 0xFF);
  if (!first || !second) return false;
  logger.modelCode = {static_cast<std::uint8_t>(*first), static_cast<std::uint8_t>(*second)};
  return true;
}

// CMD[:STATUS], both hexadecimal.
bool ParseRefuse(std::string_view text, LoggerOptions& logger) {
  // Without a colon, substr(0, npos) takes the whole text, so only the command is set and
  // refuseStatus is left as it was. "c5:15" sets command 0xC5 and status 0x15, and an empty part
  // on either side fails.
  const std::size_t colon = text.find(':');
  const auto command = ParseNumber(text.substr(0, colon), 16, 0xFF);
  if (!command) return false;
  logger.refuseCommand = static_cast<std::uint8_t>(*command);
  if (colon != std::string_view::npos) {
    const auto status = ParseNumber(text.substr(colon + 1), 16, 0xFF);
    if (!status) return false;
    logger.refuseStatus = static_cast<std::uint8_t>(*status);
  }
  return true;
}

// The returned line keeps its default UsageError action and carries the message.
SimCommandLine Usage(std::string error) {
  SimCommandLine line;
  line.error = std::move(error);
  return line;
}

}  // namespace

std::string SimUsage() {
  return "Usage: qmd318-sim --link PATH [options]\n"
         "       qmd318-sim --tty DEVICE [options]\n"
         "An emulated QMD-318 logger on a pseudo-terminal. PATH becomes a link to\n"
         "the terminal; the terminal's path is printed on standard output.\n"
         "\n"
         "Options:\n"
         "  --link PATH        the link to create (a stale link is replaced)\n"
         "  --tty DEVICE       serve this terminal device instead, such as a USB gadget's\n"
         "                     serial port (/dev/ttyGS0); a hang-up of the device (the\n"
         "                     gadget unplugged) counts as the host closing the port, and\n"
         "                     the device is opened again for the next host. With\n"
         "                     --pull-cable the simulator lets go of the device and exits\n"
         "                     (unplugging the gadget is up to the caller)\n"
         "  --recording        start with a recording running\n"
         "  --model HEX        model code of the identification answer (default 6704)\n"
         "  --refuse CMD[:ST]  answer command CMD (hex) with status ST (hex, default 15, NAK)\n"
         "  --bad-echo N       echo block N with one byte changed\n"
         "  --no-echo N        never answer block N\n"
         "  --short-echo N     answer block N with only its first 1000 bytes\n"
         "  --pull-cable N     hang up and exit when block N arrives\n"
         "  --stray-byte       send one stray byte ahead of the first answer\n"
         "  --pace             send answers at 19200 baud, 8N2\n"
         "  --flash-out FILE   write the 1 MiB emulated flash to FILE at exit\n"
         "  --summary FILE     write the commands, blocks and break pauses to FILE at exit\n"
         "  --exit-on-close    exit when the host closes the port after using it\n"
         "  --sysfs DIR        also make a sysfs-like tree in DIR for port discovery\n"
         "  --usb-location LOC in that tree, the USB device's location (default 1-1)\n"
         "  --serial TEXT      in that tree, the USB serial number (default none)\n"
         "  --replay FILE      answer as the logger of the trace FILE did, request by\n"
         "                     request; the first request that differs from the\n"
         "                     recorded one ends the replay with a report and exit 1.\n"
         "                     The fault options do not apply; implies --exit-on-close\n"
         "  --fast             with --replay: answer at once, not after the recorded delays\n"
         "  -h, --help         show this text\n"
         "  --version          show the program's version\n"
         "\n"
         "Exit status: 0 done, 1 failure, 2 usage error.\n";
}

SimCommandLine ParseSimCommandLine(const std::vector<std::string>& args) {
  SimCommandLine line;
  SimOptions& options = line.options;
  LoggerOptions& logger = options.logger;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Help and version end the parse at once, so arguments after them go unchecked. A bad argument
    // before them still ends the parse first with a usage error.
    if (arg == "--help" || arg == "-h") {
      line.action = SimCommandLine::Action::Help;
      return line;
    }
    if (arg == "--version") {
      line.action = SimCommandLine::Action::Version;
      return line;
    }
    if (arg == "--recording") { logger.recording = true; continue; }
    if (arg == "--stray-byte") { logger.strayByte = true; continue; }
    if (arg == "--pace") { options.pace = true; continue; }
    if (arg == "--exit-on-close") { options.exitOnClose = true; continue; }
    if (arg == "--fast") { options.fast = true; continue; }

    const bool takesValue = arg == "--link" || arg == "--tty" || arg == "--model" || arg == "--refuse" ||
                            arg == "--bad-echo" || arg == "--no-echo" || arg == "--short-echo" ||
                            arg == "--pull-cable" || arg == "--flash-out" || arg == "--summary" ||
                            arg == "--sysfs" || arg == "--replay" || arg == "--usb-location" ||
                            arg == "--serial";
    if (!takesValue) return Usage("unknown option '" + arg + "'");
    if (i + 1 >= args.size()) return Usage("option " + arg + " needs a value");
    // The value is taken as it stands, even when it begins with "--".
    const std::string& value = args[++i];

    // Empty values are refused for the path and text options; the parsers below replace this check
    // with their own.
    bool valid = !value.empty();
    if (arg == "--link") options.linkPath = value;
    else if (arg == "--tty") options.ttyPath = value;
    else if (arg == "--flash-out") options.flashOut = value;
    else if (arg == "--summary") options.summary = value;
    else if (arg == "--sysfs") options.sysfsDir = value;
    else if (arg == "--usb-location") {
      valid = ValidLocation(value);
      options.usbLocation = value;
    }
    else if (arg == "--serial") options.usbSerial = value;
    else if (arg == "--replay") options.replayPath = value;
    else if (arg == "--model") valid = ParseModel(value, logger);
    else if (arg == "--refuse") valid = ParseRefuse(value, logger);
    else {
      // The four block options share one parse. The last else can only be --pull-cable, since
      // takesValue lets no other option reach it.
      const auto block = ParseBlock(value);
      valid = block.has_value();
      if (arg == "--bad-echo") logger.badEchoBlock = block;
      else if (arg == "--no-echo") logger.noEchoBlock = block;
      else if (arg == "--short-echo") logger.shortEchoBlock = block;
      else logger.pullCableBlock = block;
    }
    // Fields may already be partly set, for example a refuse command before a bad status, but this
    // return drops the whole result.
    if (!valid) return Usage("invalid value '" + value + "' for " + arg);
  }
  // Exactly one of --link and --tty must be given: both empty or both set fails.
  if (options.linkPath.empty() == options.ttyPath.empty()) {
    return Usage("either --link PATH or --tty DEVICE is required");
  }
  // A sysfs tree goes only with --link; combined with --tty it is refused.
  if (!options.ttyPath.empty() && !options.sysfsDir.empty()) {
    return Usage("--sysfs needs --link PATH");
  }
  if (options.fast && options.replayPath.empty()) return Usage("--fast needs --replay FILE");
  // Only here does the action become Run; every earlier return left UsageError, Help or Version.
  line.action = SimCommandLine::Action::Run;
  return line;
}

}  // namespace qmd
