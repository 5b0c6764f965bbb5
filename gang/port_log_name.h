#pragma once
// The log file of each logger of a gang.

#include <string>

namespace qmd::gang {

// The control file's log name with "-COM<n>" put before the extension of its
// last path part: "update.log" gives "update-COM7.log", "update" gives
// "update-COM7", "logs/run.1.txt" gives "logs/run.1-COM7.txt". A name whose
// only dot leads it (".log") has no extension. Empty stays empty (no log).
// The port's later updates in one run get "-2", "-3", ... after the port
// ("update-COM7-2.log"), so that no update's log takes another's place.
std::string PortLogFileName(const std::string& logFileName, int portNumber, int update = 1);

}  // namespace qmd::gang
