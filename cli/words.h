#pragma once
// qmd318's own words: everything it prints that is not a catalogue text
// (port lines, hints, progress, the summary, questions and notices). They
// come in the language of the resource library in use, so a run reads in
// one language: Japanese where the library's texts are Japanese (the
// built-in ones are), English for any other library.
//
// %1 to %9 stand for the arguments, as in the catalogue's texts.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace qmd::cli {

enum class Word : std::uint8_t {
  // `qmd318 ports`: the state column, and what to do about a refused port.
  PortFree,
  PortBusy,
  PortBusyBy,  // %1: the holder, "minicom, pid 4242"
  PortDenied,
  PortNotOpenable,
  NoPortFound,     // %1: the USB ID
  ListingNotWritten,
  HintHeld,        // %1: the port
  HintHeldBy,      // %1: the port, %2: the holder
  HintDenied,      // %1: the port
  HintDeniedGroup, // %1: the port, %2: the port's group
  WatchLeavesLogger,
  // Finding the logger and the update package.
  LoggerOnPort,    // %1: "COM7", %2: the device path
  LoggerOnPortAt,  // ... %3: the USB location
  NoControlFileHere,  // %1: the control file's name, %2: the current folder
  NoControlFile,      // %1: the control file's path
  ControlFileAbsent,  // %1: the control file's path
  FolderAbsent,       // %1: the folder's path
  ControlFileNeeds,   // %1: the control file's path
  // Between the items of a list: "COM1, COM2".
  ListSeparator,
  // Progress.
  BlocksDone,  // %1 of %2 blocks
  TimeLeft,    // %1: "1:00"
  TookTime,    // %1: "1:14.2"
  PhaseChecking,
  PhaseAsking,
  PhaseErasing,
  PhaseWriting,
  PhaseCompleted,
  PhaseFailed,
  PhaseStopped,
  // The summary of many updates.
  ColumnPort,
  ColumnResult,
  ColumnTime,
  ColumnLocation,
  ColumnReason,
  ColumnLog,
  LogNotWritten,
  LogIncomplete,
  ReasonNotConnected,
  ReasonPermissionDenied,
  ReasonBusy,
  ReasonBusyBy,  // %1: the holder
  ReasonWriteFailedAt,  // %1 of %2 blocks
  ReasonStopped,
  ReasonIdentityError,  // %1: the error number
  ReasonControlFile,
  ReasonSeveralConnected,
  ReasonConversion,
  ReasonFirmwareFile,
  ReasonCheckMode,
  ReasonStopRecording,
  ReasonEraseFailed,
  ReasonEraseDeclined,
  ReasonRecordingNotStopped,
  // Questions.
  AnswerChoices,
  NoTerminalToAnswer,
  // Notices while updates run.
  UpdateGoesOn,
  UpdatesGoOn,
  NoNewLogger,
  StoppingUpdate,
  StoppingUpdates,
  AwakeReason,
  AwakeFailed,     // %1: why
  AwakeFailedAll,  // %1: why
  UpdatingEvery,
  UpdatingPorts,   // %1: the ports
  PortNotRecorded, // %1: the port, %2: why
  DoneElsewhere,   // %1: the port, %2: the time
  // What the history knows of a logger: "last updated 2026-12-10 14:02 with
  // Ver 2.00: interrupted at block 31".
  LastUpdated,        // %1: the date and time, %2: the firmware, %3: how it ended
  LastCompleted,
  LastFailed,
  LastStopped,
  LastNotStarted,
  LastUnderWay,
  LastInterruptedAt,  // %1: the block reached
  LastWithReason,     // %1: how it ended, %2: the reason's code
  // Files that could not be written.
  ReportNotWritable,    // %1: why
  ReportRecordLost,     // %1: the record (port, start), %2: the report's path, %3: why
  TracesNotFolder,      // %1: the folder
  TraceNotWritable,     // %1: why
  TraceIncomplete,      // %1: the trace's path
  TraceOfPortIncomplete,  // %1: the port
  LogFileIncomplete,    // %1: the log's path
  LogFileNotCreated,    // %1: the log's path
  // --port found no logger: %1 what it named, %2 the loggers seen, or NoLoggerSeen.
  NamedPortNoLogger,
  NoLoggerSeen,
  Count,
};

enum class WordLanguage { Japanese, English };

// Japanese for a Japanese resource language id, English for any other or none.
WordLanguage WordLanguageOf(std::optional<std::uint16_t> langId);

// The language of the active resources' texts.
WordLanguage ActiveWordLanguage();

std::string_view WordIn(WordLanguage language, Word word);

// The word in the active language, with its %1... filled in.
std::string_view Say(Word word);
std::string Say(Word word, std::initializer_list<std::string_view> args);

}  // namespace qmd::cli
