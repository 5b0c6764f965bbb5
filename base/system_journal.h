#pragma once
// The system journal: where the machine keeps structured entries that its own
// tools carry to a collector and query by field. Where none runs (a
// container, a machine without systemd, Windows) nothing is sent, nothing is
// said and nothing fails: the report file holds the same facts.

#include <span>
#include <string>

namespace qmd {

// Whether this machine's journal takes entries now.
bool SystemJournalRuns();

// One entry of "NAME=value" fields (a value may hold any bytes, newlines
// too). False when no journal took it.
bool SendToSystemJournal(std::span<const std::string> fields);

}  // namespace qmd
