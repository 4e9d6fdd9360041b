#include "sim/flight/run_recording.h"

#include <filesystem>
#include <functional>

#include "sim/output/dump_file.h"
#include "sim/output/run_summary.h"
#include "sim/output/trace.h"

namespace sim {

RunRecording::RunRecording(const RunOptions& o, Simulation& sim, const FlightRules& rules,
                           const FlightTarget& target)
    : o_(o),
      sim_(sim),
      target_(target),
      follow_phase_(!o.trace_file.empty() || !o.replay_file.empty()),
      next_trace_s_(o.trace_every_s) {
  // The trace is written as the flight goes and put in place at the end.
  if (!o.trace_file.empty()) {
    trace_.emplace(o.trace_file);
    trace_->write(trace_header(sim) + "\n");
  }
  if (HostVessel* f = sim.focus(); follow_phase_ && f != nullptr)
    phase_ = next_flight_phase(FlightPhase::Glide, phase_inputs(*f));
  if (!o.replay_file.empty()) {
    replay_.emplace(
        sim, [&sim](HostVessel& v, int w, int h) { return sim.draw_hud(v, w, h); }, rules.hud_width_px,
        rules.hud_height_px, o.target);
    replay_->record(sim, phase_);
  }
  if (trace_ && sim.focus() != nullptr) write_trace_row_now();
}

void RunRecording::write_trace_row_now() {
  row_.str("");
  write_trace_row(row_, sim_, *sim_.focus(), phase_, target_.where(sim_));
  trace_->write(row_.str());
}

void RunRecording::after_frame() {
  if (HostVessel* f = sim_.focus(); follow_phase_ && f != nullptr)
    phase_ = next_flight_phase(phase_, phase_inputs(*f));
  const bool trace_row = trace_ && sim_.focus() != nullptr && sim_.time() >= next_trace_s_ - kSameTime_s;
  if (replay_) replay_->record(sim_, phase_, trace_row);
  if (trace_row) {
    write_trace_row_now();
    next_trace_s_ += o_.trace_every_s;
  }
}

bool RunRecording::write_outputs(std::ostream& out, std::ostream& err) {
  bool ok = true;
  auto output = [&](const char* option, const std::function<void()>& write) {
    try {
      write();
    } catch (const std::exception& x) {
      err << "orbhost: " << option << ": " << excerpt(x.what(), 400) << "\n";
      ok = false;
    }
  };
  if (trace_) output("--trace", [&] { trace_->commit(); });
  if (!o_.save_file.empty()) output("--save", [&] { sim_.save_scenario_file(o_.save_file); });
  if (!o_.dump_file.empty()) output("--dump", [&] { write_dump_file(sim_, o_.dump_file); });
  if (!o_.log_file.empty())
    output("--log", [&] {
      std::string text;
      for (const auto& l : sim_.log()) text += l + "\n";
      write_file_atomically(o_.log_file, text);
    });
  print_run_summary(sim_, out);
  // Last: a replay that cannot be made (no focus vessel) loses none of the other outputs.
  const std::string title = std::filesystem::path(o_.scenario).filename().string();
  if (replay_)
    output("--replay", [&] { replay_->write(sim_, o_.replay_file, title, o_.replay_shared_script); });
  return ok;
}

}  // namespace sim
