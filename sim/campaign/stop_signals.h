// The signals that stop a campaign (SIGINT, SIGTERM, SIGHUP): caught while its runs fly, so that
// it ends them and keeps what they finished.
#pragma once

#include <csignal>

namespace sim::campaign {

// Whether sig is one of the stop signals.
bool is_stop_signal(int sig);

// Catches the stop signals while it lives, without restarting the call they interrupt (a wait
// returns and the campaign stops its runs); the former handlers come back after. A signal the
// campaign was started ignoring (nohup, a background job of a script) stays ignored.
class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  struct sigaction old_[3];
};

}  // namespace sim::campaign
