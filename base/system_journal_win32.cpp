// Windows keeps no journal of this kind: the report file holds the facts.
#include "base/system_journal.h"

namespace qmd {

bool SystemJournalRuns() { return false; }

bool SendToSystemJournal(std::span<const std::string>) { return false; }

}  // namespace qmd
