#pragma once
// SIGTERM, SIGHUP and SIGINT (on other systems: their ways of asking a
// program to end) delivered to the user-interface thread as a Qt signal, so
// that the dialog can stop a running update through its normal path instead
// of dying with the logger half written. One watcher at a time.

#include <QObject>
#include <functional>
#include <memory>

namespace qmd {

class StopSignals final : public QObject {
  Q_OBJECT

 public:
  // Installs the handlers; the previous ones come back with the destructor.
  explicit StopSignals(QObject* parent = nullptr);
  ~StopSignals() override;

  // A hang-up (the terminal that started the program went away) is let
  // pass while `writing` says so: the dialog does not use the terminal, and
  // a logger left half written is worse than a program that outlives it.
  void IgnoreHangUpWhile(std::function<bool()> writing);

 signals:
  // Once per delivered batch of signals, from the event loop.
  void received();

 private:
  struct Handlers;
  std::unique_ptr<Handlers> handlers_;
};

}  // namespace qmd
