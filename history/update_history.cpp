/*
 * Wraps a PortAccess so that the first OpenDevicePort call begins the history row, and later
 * Progress and End calls write to that same row.
 */
#include "history/update_history.h"

namespace qmd {

HistoryPortAccess::HistoryPortAccess(PortAccess& inner, UpdateHistory* history, Describe describe,
                                     std::string recordId)
    : inner_(inner), history_(history), describe_(std::move(describe)),
      recordId_(std::move(recordId)) {}

int HistoryPortAccess::OpenDevicePort(int portNumber, SerialPort& port) {
  const int result = inner_.OpenDevicePort(portNumber, port);
  // A port that did not open still gets its row: the update ended there.
  if (!described_) {
    described_ = true;
    const HistoryStart start = describe_(portNumber);
    if (history_ != nullptr) row_ = history_->Begin(start, recordId_);
  }
  return result;
}

void HistoryPortAccess::Progress(int blocks) {
  if (history_ != nullptr) history_->Progress(row_, blocks);
}

void HistoryPortAccess::End(const ReportRecord& record) {
  if (history_ != nullptr) history_->End(row_, record);
}

}  // namespace qmd
