#pragma once
// Recording for a front end that runs several updates in one session (the
// dialog): every update gets a trace file of its own, FILE for the first,
// FILE.2, FILE.3, ... for the ones after it.

#include <functional>
#include <memory>
#include <string>

#include "update/update_command.h"

namespace qmd {

using MakePortAccess = std::function<std::unique_ptr<PortAccess>(LinkServices)>;

class TraceEveryUpdate {
 public:
  // No trace is written over the package's files in `programDir`.
  TraceEveryUpdate(std::string path, std::string programDir, std::string program,
                   MakePortAccess makeInner)
      : path_(std::move(path)),
        programDir_(std::move(programDir)),
        program_(std::move(program)),
        makeInner_(std::move(makeInner)) {}

  // The port access for the next update, recording to its file. When that
  // file cannot be created the update runs unrecorded: a trace must never
  // stop an update.
  std::unique_ptr<PortAccess> operator()(LinkServices services);

  // The file of the n-th update, from 1.
  std::string PathOf(int update) const;

 private:
  std::string path_;
  std::string programDir_;
  std::string program_;
  MakePortAccess makeInner_;
  int updates_ = 0;
};

}  // namespace qmd
