#pragma once
// Names of a logger on the bench: its port label and its own log file.

#include <string>

namespace qmd::cli {

// "COM7" for port number 7, the way the port numbers are known to users.
std::string PortLabel(int portNumber);

// The control file's log name with "-COM<n>" put before the extension of its
// last path part: "update.log" gives "update-COM7.log", "update" gives
// "update-COM7", "logs/run.1.txt" gives "logs/run.1-COM7.txt". A name whose
// only dot leads it (".log") has no extension. Empty stays empty (no log).
// The port's later updates in one run get "-2", "-3", ... after the port
// ("update-COM7-2.log"), so that no update's log takes another's place.
std::string PortLogFileName(const std::string& logFileName, int portNumber, int update = 1);

}  // namespace qmd::cli
