// qmd318 history: the updates this user ran, newest first, and the check of
// the history's hash chain.

#include <cstdio>
#include <ctime>
#include <iomanip>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "base/printable_text.h"
#include "cli/commands.h"
#include "history/history_db.h"
#include "history/history_place.h"
#include "link/serial_port.h"
#include "link/wall_time.h"

namespace qmd::cli {
namespace {

// Written to stderr on a usage error and to stdout for --help.
constexpr const char* kHistoryUsage =
    "usage: qmd318 history [--serial S] [--location usb:L] [--since DATE] [--last N]\n"
    "                      [--json | --csv] [--history FILE]\n"
    "       qmd318 history verify [--history FILE]\n"
    "\n"
    "Shows the updates this user ran, newest first: time, bench, port, USB\n"
    "location, serial number, firmware label (#PV), firmware name and CRC-32,\n"
    "result, reason, blocks and duration. An update cut off (a crash, a kill, a\n"
    "power cut) reads as interrupted at the last block it wrote.\n"
    "'verify' checks the hash chain over the ended updates and names the first\n"
    "one that does not match.\n"
    "\n"
    "options:\n"
    "  --serial S         only the logger with this USB serial number\n"
    "  --location usb:L   only the logger in this USB socket\n"
    "  --since DATE       only updates started from DATE (2026-12-10 or\n"
    "                     2026-12-10T14:00, local time)\n"
    "  --last N           only the newest N\n"
    "  --json             one JSON object per line\n"
    "  --csv              comma-separated values with a header line\n"
    "  --history FILE     the history database (default:\n"
    "                     $XDG_STATE_HOME/qmd318-updater/history.db, on Windows\n"
    "                     %LOCALAPPDATA%\\qmd318-updater\\history.db)\n"
    "  --help, -h         show this text\n"
    "\n"
    "exit status: 0 shown (verify: the chain is whole), 1 the history cannot be\n"
    "             read (verify: a row does not match), 2 usage error\n";

// Table is the default; a second --json or --csv finds the style already set and is rejected.
enum class Style { Table, Json, Csv };

// In verify mode only --history and --help are accepted.
struct HistoryOptions {
  bool verify = false;
  history::Filter filter;
  Style style = Style::Table;
  std::string path;
  bool help = false;
};

// The format is chosen by length: "2026-12-10" is exactly 10 characters and reads as local
// midnight, while anything longer must carry a time. Trailing text after the parsed part fails the
// peek test. tm_isdst of -1 lets mktime decide daylight saving. The result is milliseconds since
// the epoch.
std::optional<std::int64_t> ParseSince(const std::string& text) {
  std::tm when{};
  std::istringstream in(text);
  in >> std::get_time(&when, text.size() > 10 ? "%Y-%m-%dT%H:%M" : "%Y-%m-%d");
  if (in.fail() || in.peek() != EOF) return std::nullopt;
  when.tm_isdst = -1;
  const std::time_t seconds = std::mktime(&when);
  if (seconds == -1) return std::nullopt;
  return static_cast<std::int64_t>(seconds) * 1000;
}

std::optional<HistoryOptions> ParseOptions(int argc, char** argv) {
  HistoryOptions options;
  int first = 1;
  // "verify" counts only as the very first argument.
  if (argc > 1 && std::string_view(argv[1]) == "verify") {
    options.verify = true;
    first = 2;
  }
  for (int i = first; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool valued = arg == "--serial" || arg == "--location" || arg == "--since" ||
                        arg == "--last" || arg == "--history";
    // A valued option at the end with nothing after it is a usage error.
    if (valued && i + 1 >= argc) return std::nullopt;
    // Handled before the verify test so that verify still takes --history.
    if (arg == "--history") {
      options.path = argv[++i];
    } else if (options.verify && arg != "--help" && arg != "-h") {
      return std::nullopt;
    } else if (arg == "--serial") {
      options.filter.serial = argv[++i];
    } else if (arg == "--location") {
      std::string_view location = argv[++i];
      // The "usb:" prefix is optional, so "usb:1-1.3" and "1-1.3" filter alike.
      if (location.starts_with("usb:")) location.remove_prefix(4);
      options.filter.location = std::string(location);
    } else if (arg == "--since") {
      const auto since = ParseSince(argv[++i]);
      if (!since) return std::nullopt;
      options.filter.sinceMs = *since;
    } else if (arg == "--last") {
      const std::string count = argv[++i];
      // Digits only and at most 9 of them, so std::stoi cannot overflow an int; zero is refused,
      // while "007" passes as 7.
      if (count.empty() || count.size() > 9 ||
          count.find_first_not_of("0123456789") != std::string::npos || std::stoi(count) == 0) {
        return std::nullopt;
      }
      options.filter.last = std::stoi(count);
    } else if (arg == "--json" && options.style == Style::Table) {
      options.style = Style::Json;
    } else if (arg == "--csv" && options.style == Style::Table) {
      options.style = Style::Csv;
    } else if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else {
      return std::nullopt;
    }
  }
  return options;
}

// A row left running by an update that is no longer under way: cut off.
std::string ResultOf(const history::Entry& e, const std::string& boot) {
  // A result other than "running" is shown as stored.
  if (e.result != "running") return e.result;
  // A running row still counts as running only if it was written in this boot and its pid still
  // runs; a row from another boot reads as interrupted without its pid being checked.
  return e.boot == boot && history::ProcessRuns(e.pid) ? "running" : "interrupted";
}

std::string TimeText(std::int64_t ms) {
  return IsoLocalTime(WallTime(std::chrono::milliseconds(ms)));
}

// Rounded to the nearest second and shown as minutes:seconds, so 89500 ms gives (89500 + 500) /
// 1000 = 90, shown as "1:30"; a row with no end has no duration.
std::string Duration(const history::Entry& e) {
  if (!e.endMs) return "";
  const std::int64_t seconds = (*e.endMs - e.startMs + 500) / 1000;
  char text[24];
  std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                static_cast<long long>(seconds % 60));
  return text;
}

// Quoted only when the field holds a comma, quote, CR or LF, with each quote doubled: a"b becomes
// "a""b".
std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

int Show(history::HistoryDb& db, const HistoryOptions& options) {
  // The boot is read once and used to judge every running row.
  const std::string boot = history::CurrentBoot();
  const std::vector<history::Entry> rows = db.Find(options.filter);
  if (options.style == Style::Csv) {
    // The header's column order must match the fields array below.
    std::fputs("start,end,bench,user,port,device,location,serial,pv,fn,crc32,result,reason,box,"
               "blocks,dry_run,record,signature\n", stdout);
  }
  for (const history::Entry& e : rows) {
    const std::string result = ResultOf(e, boot);
    // A positive port number is shown as its label; otherwise the device path stands in.
    const std::string port = e.port > 0 ? PortLabel(e.port) : e.device;
    if (options.style == Style::Json) {
      nlohmann::ordered_json json;
      json["start"] = TimeText(e.startMs);
      json["end"] = e.endMs ? nlohmann::ordered_json(TimeText(*e.endMs)) : nullptr;
      json["bench"] = e.bench;
      json["user"] = e.user;
      json["port"] = e.port > 0 ? nlohmann::ordered_json(e.port) : nullptr;
      json["device"] = e.device;
      json["location"] = e.location;
      json["serial"] = e.serial;
      json["pv"] = e.versionLabel;
      json["fn"] = e.firmwareFile;
      json["crc32"] = e.crc32;
      json["result"] = result;
      json["reason"] = e.reason;
      json["box"] = e.box ? nlohmann::ordered_json(*e.box) : nullptr;
      json["blocks"] = e.blocks;
      json["dry_run"] = e.dryRun;
      json["record"] = e.recordId;
      json["signature"] = e.signature;
      // The replace handler writes invalid UTF-8 as replacement characters instead of throwing.
      std::printf("%s\n", json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    } else if (options.style == Style::Csv) {
      const std::string fields[] = {TimeText(e.startMs), e.endMs ? TimeText(*e.endMs) : "",
                                    e.bench, e.user, e.port > 0 ? std::to_string(e.port) : "",
                                    e.device, e.location, e.serial, e.versionLabel,
                                    e.firmwareFile, e.crc32, result, e.reason,
                                    e.box ? std::to_string(*e.box) : "", std::to_string(e.blocks),
                                    e.dryRun ? "1" : "0", e.recordId, e.signature};
      std::string line;
      for (const std::string& field : fields) line += (line.empty() ? "" : ",") + CsvField(field);
      std::printf("%s\n", line.c_str());
    } else {
      std::string reason = e.reason;
      // An interrupted row shows the last block it wrote in place of its stored reason.
      if (result == "interrupted") reason = "at block " + std::to_string(e.blocks);
      if (e.dryRun) reason += reason.empty() ? "dry run" : ", dry run";
      // Bench, location, serial, #PV and #FN came from outside: shown escaped.
      const std::string bench = PrintableText(e.bench);
      const std::string location = e.location.empty() ? "-" : "usb:" + PrintableText(e.location);
      const std::string serial = e.serial.empty() ? "-" : PrintableText(e.serial);
      const std::string label = PrintableText(e.versionLabel);
      const std::string firmware = PrintableText(e.firmwareFile);
      // The start time is cut to 16 characters, to the minute; blocks are shown against 60.
      std::printf("%s  %-12s %-6s %-10s %-10s %-10s %-14s %-8s %-11s %-22s %2d/60 %s\n",
                  TimeText(e.startMs).substr(0, 16).c_str(), bench.c_str(), port.c_str(),
                  location.c_str(), serial.c_str(), label.c_str(), firmware.c_str(),
                  e.crc32.empty() ? "-" : e.crc32.c_str(), result.c_str(),
                  reason.empty() ? "-" : reason.c_str(), e.blocks, Duration(e).c_str());
    }
  }
  // A failed flush, such as a closed pipe, gives exit status 1.
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int RunHistory(int argc, char** argv) {
  std::optional<HistoryOptions> options = ParseOptions(argc, argv);
  // A usage error prints the usage on stderr and returns 2.
  if (!options) {
    std::fputs(kHistoryUsage, stderr);
    return 2;
  }
  if (options->help) {
    std::fputs(kHistoryUsage, stdout);
    return 0;
  }
  // The default path is used only when --history was not given.
  if (options->path.empty()) options->path = history::DefaultHistoryPath();
  std::string error, warning;
  const auto db = history::HistoryDb::Open(options->path, error, warning);
  // A warning is printed even when the database opens.
  if (!warning.empty()) std::fprintf(stderr, "qmd318 history: %s\n", warning.c_str());
  if (!db) {
    std::fprintf(stderr, "qmd318 history: %s\n", error.c_str());
    return 1;
  }
  if (!options->verify) return Show(*db, *options);
  bool ok = false;
  // ok false means the chain could not be read at all; otherwise `broken` holds the id of the
  // first ended update whose hash does not match.
  const std::optional<std::int64_t> broken = db->FirstBrokenRow(ok);
  if (!ok) {
    std::fprintf(stderr, "qmd318 history: %s cannot be read\n", options->path.c_str());
    return 1;
  }
  if (broken) {
    std::printf("%s: update %lld does not match its hash: the history was changed from there on\n",
                options->path.c_str(), static_cast<long long>(*broken));
    return 1;
  }
  std::printf("%s: every ended update matches its hash\n", options->path.c_str());
  return 0;
}

}  // namespace qmd::cli
