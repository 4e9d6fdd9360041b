// The most propellant a campaign's runs can end with: what the focus vessel's tanks hold.
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim/campaign/campaign.h"
#include "sim/campaign/folder.h"

namespace sim::campaign {

std::optional<double> tank_capacity_kg(const Config& c) {
  // Measured in a process of its own: the campaign's process loads no module, so that every run
  // starts from a process that never ran one.
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0)
    throw OutputError(std::string("cannot start a process to measure the tanks: ") + std::strerror(errno));
  std::fflush(nullptr);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) {
    const int e = errno;
    ::close(fds[0]);
    ::close(fds[1]);
    throw OutputError(std::string("cannot start a process to measure the tanks: ") + std::strerror(e));
  }
  if (pid == 0) {
    ::close(fds[0]);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) _exit(1);
    std::string answer;
    try {
      Options opts = c.host;
      opts.seed = run_seed(c.seed, 0);
      Simulation sim(opts);
      sim.load_scenario_text(c.scenario_text, c.scenario_file.string());
      if (const HostVessel* v = sim.focus()) {
        double kg = 0.0;
        for (const auto& p : v->propellants) kg += p->max_mass;
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.17g", kg);
        answer = buf;
      }
    } catch (const std::exception&) {
      // A scenario the runs cannot fly: they say why.
    }
    write_all(fds[1], answer);
    _exit(0);
  }
  ::close(fds[1]);
  std::string answer;
  char buf[128];
  for (;;) {
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    answer.append(buf, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  char* end = nullptr;
  const double kg = std::strtod(answer.c_str(), &end);
  if (answer.empty() || *end != '\0' || !std::isfinite(kg) || kg < 0.0) return std::nullopt;
  return kg;
}

}  // namespace sim::campaign
