// The entry says what happened, not where in this program it was sent from.
#define SD_JOURNAL_SUPPRESS_LOCATION
#include <sys/uio.h>
#include <systemd/sd-journal.h>
#include <unistd.h>

#include <vector>

#include "base/system_journal.h"

namespace qmd {
namespace {

// journald's own socket: without it libsystemd would only fail each send.
constexpr const char* kJournalSocket = "/run/systemd/journal/socket";

}  // namespace

bool SystemJournalRuns() { return ::access(kJournalSocket, W_OK) == 0; }

bool SendToSystemJournal(std::span<const std::string> fields) {
  if (fields.empty() || !SystemJournalRuns()) return false;
  std::vector<iovec> parts;
  parts.reserve(fields.size());
  for (const std::string& field : fields) {
    parts.push_back({const_cast<char*>(field.data()), field.size()});
  }
  return sd_journal_sendv(parts.data(), static_cast<int>(parts.size())) == 0;
}

}  // namespace qmd
