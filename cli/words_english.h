/*
 * Gives the English text of qmd318's own words. Each entry pairs a Word with its text, and
 * MakeWordTable places the text at the slot indexed by that Word, so the order of entries does not
 * matter. For example, DoneElsewhere comes after ReportNotWritable here. %1 to %9 are filled by
 * Say. The hint texts end in "\n" because they are printed as whole lines.
 */
#pragma once
// qmd318's own words in English (see cli/words.h).

#include "cli/word_table.h"

namespace qmd::cli {

// MakeWordTable runs at compile time. An entry whose slot is already filled, or whose text is
// empty, reaches a function that is not constexpr, and the build stops. words.cpp also asserts
// that each English text uses the same set of %n as its Japanese text. Using one placeholder
// twice, as %2 does in HintDeniedGroup, is allowed, since only which placeholders appear is
// compared. As an example of filling, BlocksDone with the arguments 31 and 200 gives "31/200
// blocks".
inline constexpr WordTable kEnglishWords = MakeWordTable({{
    {Word::PortFree, "free"},
    {Word::PortBusy, "busy: held by another program"},
    {Word::PortBusyBy, "busy: held by another program (%1)"},
    {Word::PortDenied, "permission denied"},
    {Word::PortNotOpenable, "cannot be opened"},
    {Word::NoPortFound, "no port found for USB ID %1"},
    {Word::ListingNotWritten, "qmd318 ports: cannot write the listing"},
    {Word::HintHeld, "%1 is held by another program.\nClose that program and try again.\n"},
    {Word::HintHeldBy, "%1 is held by another program (%2).\nClose that program and try again.\n"},
    {Word::HintDenied,
     "%1: permission denied; this user may not open the logger's port.\n"
     "Install the qmd318-updater package (its udev rule gives the logged-in user\n"
     "the logger's port), then unplug and plug in the logger.\n"},
    {Word::HintDeniedGroup,
     "%1: permission denied; this user may not open the logger's port.\n"
     "Install the qmd318-updater package (its udev rule gives the logged-in user\n"
     "the logger's port), then unplug and plug in the logger;\n"
     "or join the port's group (%2) and log out and in again:\n"
     "  sudo usermod -aG %2 \"$USER\"\n"},
    {Word::WatchLeavesLogger, "This watch leaves that logger alone until it is plugged in again.\n"},
    {Word::LoggerOnPort, "QMD-318 on %1 (%2)"},
    {Word::LoggerOnPortAt, "QMD-318 on %1 (%2, usb %3)"},
    {Word::NoControlFileHere,
     "qmd318: there is no %1 in the current folder %2; run qmd318 update in the update "
     "package's folder, or name that folder with --dir DIR"},
    {Word::NoControlFile, "qmd318: there is no %1; name the update package's folder with --dir DIR"},
    {Word::ControlFileNeeds,
     "qmd318: %1 needs an \"#FK BIN\" or \"#FK MOT\" line and an \"#FN\" line naming the firmware"},
    {Word::ListSeparator, ", "},
    {Word::BlocksDone, "%1/%2 blocks"},
    {Word::TimeLeft, "%1 left"},
    {Word::TookTime, "in %1"},
    {Word::PhaseChecking, "checking"},
    {Word::PhaseAsking, "asking"},
    {Word::PhaseErasing, "erasing"},
    {Word::PhaseWriting, "writing"},
    {Word::PhaseCompleted, "completed"},
    {Word::PhaseFailed, "failed"},
    {Word::PhaseStopped, "stopped"},
    {Word::ColumnPort, "port"},
    {Word::ColumnResult, "result"},
    {Word::ColumnTime, "time"},
    {Word::ColumnLocation, "location"},
    {Word::ColumnReason, "reason"},
    {Word::ColumnLog, "log file"},
    {Word::LogNotWritten, "(not written)"},
    {Word::LogIncomplete, "(incomplete)"},
    {Word::ReasonNotConnected, "not connected"},
    {Word::ReasonPermissionDenied, "permission denied"},
    {Word::ReasonBusy, "busy"},
    {Word::ReasonBusyBy, "busy (%1)"},
    {Word::ReasonWriteFailedAt, "write failed at block %1/%2"},
    {Word::ReasonStopped, "stopped by the user"},
    {Word::ReasonIdentityError, "identity error (%1)"},
    {Word::ReasonControlFile, "control file faulty"},
    {Word::ReasonSeveralConnected, "several connected"},
    {Word::ReasonConversion, "conversion error"},
    {Word::ReasonFirmwareFile, "firmware file error"},
    {Word::ReasonCheckMode, "check mode error"},
    {Word::ReasonStopRecording, "stop recording failed"},
    {Word::ReasonEraseFailed, "erase failed"},
    {Word::ReasonEraseDeclined, "erase declined"},
    {Word::ReasonRecordingNotStopped, "recording not stopped"},
    {Word::AnswerChoices, "[y/N]"},
    {Word::NoTerminalToAnswer, "qmd318: no terminal to answer on; --yes answers yes."},
    {Word::UpdateGoesOn,
     "qmd318: the update goes on; stopping now would leave the logger unusable. "
     "Press Ctrl-C again to stop it anyway."},
    {Word::UpdatesGoOn,
     "qmd318: the updates go on; stopping now would leave the loggers unusable. "
     "Press Ctrl-C again to stop them all."},
    {Word::NoNewLogger, "qmd318: no new logger is taken on; the watch ends when these are done."},
    {Word::StoppingUpdate, "qmd318: stopping the update at its next step."},
    {Word::StoppingUpdates, "qmd318: stopping every update at its next step."},
    {Word::AwakeReason, "Firmware update in progress"},
    {Word::AwakeFailed,
     "qmd318: cannot keep the machine awake during the update (%1); do not let it sleep "
     "until the update has ended"},
    {Word::AwakeFailedAll,
     "qmd318: cannot keep the machine awake during the updates (%1); do not let it sleep "
     "until they have ended"},
    {Word::UpdatingEvery, "qmd318: updating every QMD-318 plugged in; Ctrl-C ends."},
    {Word::UpdatingPorts, "qmd318: updating %1"},
    {Word::PortNotRecorded, "qmd318: %1 is not recorded: %2"},
    {Word::ReportNotWritable, "qmd318: cannot write the report: %1"},
    {Word::DoneElsewhere, "%1: already updated at %2 by another run; left as it is"},
    {Word::LastUpdated, "last updated %1 with %2: %3"},
    {Word::LastCompleted, "completed"},
    {Word::LastFailed, "failed"},
    {Word::LastStopped, "stopped"},
    {Word::LastNotStarted, "not started"},
    {Word::LastUnderWay, "under way"},
    {Word::LastInterruptedAt, "interrupted at block %1"},
    {Word::LastWithReason, "%1 (%2)"},
    {Word::ReportRecordLost, "qmd318: the record of %1 could not be added to the report %2 (%3)"},
    {Word::TracesNotFolder, "qmd318: cannot record the traces: %1 is not a folder"},
    {Word::TraceNotWritable, "qmd318: cannot record the trace: %1"},
    {Word::TraceIncomplete, "qmd318: the trace %1 could not be written completely"},
    {Word::TraceOfPortIncomplete, "qmd318: the trace of %1 could not be written completely"},
    {Word::LogFileIncomplete, "qmd318: the log file %1 could not be written completely"},
    {Word::LogFileNotCreated, "qmd318: the log file %1 could not be created"},
}});

}  // namespace qmd::cli
