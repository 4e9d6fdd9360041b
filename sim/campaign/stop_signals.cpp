/*
 * Catches SIGINT, SIGTERM and SIGHUP into one flag that the campaign polls between waits. The
 * handler only stores the signal's number, so a later stop signal overwrites an earlier one.
 */
#include "sim/campaign/stop_signals.h"

#include <algorithm>
#include <csignal>
#include <iterator>

#include "sim/campaign/engine.h"

namespace sim::campaign {

namespace {

// The signal that asked the campaign to stop (SIGINT, SIGTERM, SIGHUP), or 0.
volatile std::sig_atomic_t g_stop_signal = 0;
extern "C" void on_stop_signal(int sig) { g_stop_signal = sig; }
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

}  // namespace

bool is_stop_signal(int sig) {
  return std::find(std::begin(kStopSignals), std::end(kStopSignals), sig) != std::end(kStopSignals);
}

StopSignals::StopSignals() {
  // Cleared so that a signal caught under an earlier StopSignals does not stop this campaign at
  // once.
  g_stop_signal = 0;
  struct sigaction sa {};
  sa.sa_handler = on_stop_signal;
  sigemptyset(&sa.sa_mask);
  for (size_t i = 0; i < std::size(kStopSignals); ++i) {
    ::sigaction(kStopSignals[i], nullptr, &old_[i]);
    if (old_[i].sa_handler != SIG_IGN) ::sigaction(kStopSignals[i], &sa, nullptr);
  }
}

StopSignals::~StopSignals() {
  for (size_t i = 0; i < std::size(kStopSignals); ++i) ::sigaction(kStopSignals[i], &old_[i], nullptr);
}

int stop_signal() { return g_stop_signal; }

void reset_stop_signals() {
  for (int sig : kStopSignals) {
    // Only this file's handler is reset, so a signal the campaign was ignoring stays ignored in a
    // run's process.
    struct sigaction now {};
    if (::sigaction(sig, nullptr, &now) == 0 && now.sa_handler == on_stop_signal) ::signal(sig, SIG_DFL);
  }
}

}  // namespace sim::campaign
