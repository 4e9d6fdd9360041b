// Landing campaigns: one scenario flown many times with dispersed start conditions, each run in
// its own world, judged by a success rule and summed up in runs.csv, summary.json and a report.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "sim/simulation.h"

namespace sim::campaign {

// A closed interval [min, max] a quantity is drawn from, uniformly.
struct Range {
  double min = 0.0, max = 0.0;
};

// "MIN:MAX" or a single value "V" (= V:V). Throws std::invalid_argument naming the option for text
// that does not parse, a bound that is not finite, MIN > MAX, a negative bound where non_negative
// is set, or a bound beyond max_abs in size.
Range parse_range(const std::string& text, const std::string& option, bool non_negative,
                  double max_abs = std::numeric_limits<double>::max());

// The largest size of each dispersed quantity (key as in campaign.json: alt_m, offset_m,
// vspeed_m_s, wind_m_s): what a scenario accepts for a start (a vessel at most 1e10 m from its
// body's centre, at most 1e6 m/s, a wind of at most 1000 m/s each way). 0 for an unknown key.
double dispersion_limit(const std::string& key);

// Which quantities a campaign disperses; a quantity without a range stays as the scenario has it.
struct Dispersion {
  std::optional<Range> alt_m;       // start height above ground
  std::optional<Range> offset_m;    // horizontal offset from the scenario position
  std::optional<Range> vspeed_m_s;  // descent speed (positive down)
  std::optional<Range> wind_m_s;    // wind speed, constant with height
};

// The draws of one run. The directions are drawn for every run, used only with their quantity.
struct Draw {
  std::optional<double> alt_m, offset_m, vspeed_m_s, wind_m_s;
  double offset_dir_deg = 0.0;  // azimuth of the offset, from north towards east
  double wind_dir_deg = 0.0;    // azimuth the wind blows from
};

// The draws of the run with this seed: the same seed gives the same draws on every machine.
Draw draw_dispersion(std::uint64_t seed, const Dispersion& d);

// One step of SplitMix64: a bijection of 64-bit numbers whose outputs of neighbouring inputs look
// unrelated.
std::uint64_t splitmix64(std::uint64_t x);

// The seed of run `index` of the campaign with this seed: SplitMix64 of SplitMix64(seed) + index.
// The runs of one campaign get the seeds of a stretch of consecutive inputs starting at a point
// drawn by the campaign seed, so two campaign seeds share a run seed only if their stretches
// overlap (for a million runs each, a chance of about 1e-13).
std::uint64_t run_seed(std::uint64_t campaign_seed, int index);

// The scenario text with a draw applied to its focus vessel (ALT, POS, GSPEED lines) and its wind
// (one WIND layer replacing the scenario's). body_radius_m turns the offset into longitude and
// latitude. Throws InputError when the focus vessel cannot take a dispersed quantity (a start
// height or descent speed for a vessel that is not flying, an offset without a POS line).
std::string disperse_scenario(std::string_view text, const std::string& file, const Draw& d,
                              double body_radius_m);

// Position of a surface point relative to another, metres east and north in the horizon plane of
// the reference point (longitudes and latitudes in degrees).
struct Offset {
  double east_m = 0.0, north_m = 0.0;
};
Offset surface_offset(double radius_m, double ref_lon_deg, double ref_lat_deg, double lon_deg,
                      double lat_deg);

// Limits of a successful landing.
struct Criteria {
  double max_vspeed_m_s = 3.0;
  double max_miss_m = 100.0;
  double max_tilt_deg = 5.0;
};

// The result of one run, as a row of runs.csv.
struct RunResult {
  int index = 0;
  std::uint64_t seed = 0;
  Draw draw;
  std::string outcome;  // landed, crashed, timeout; failed when the run's host process died
  bool success = false;
  // Touchdown figures: present when the vessel touched down.
  std::optional<double> td_vspeed_m_s;  // descent speed at touchdown, positive down
  std::optional<double> td_hspeed_m_s, tilt_deg, final_tilt_deg, miss_m, td_east_m, td_north_m;
  double propellant_kg = 0.0;  // left at the end
  double flight_time_s = 0.0;  // to the touchdown, or the whole run without one
  int nonfinite_calls = 0;
  std::string fail_reason;  // ';'-separated causes of a failure (empty on success)
  // When the focus rocket's guidance gave its target up as out of reach (its host log line "NAME:
  // target T out of reach at t=S s"), the simulation time of that verdict; none without one.
  std::optional<double> out_of_reach_s;
};

// The time of the first out-of-reach verdict of the vessel named vessel in a run's host log.
std::optional<double> out_of_reach_time_s(const std::vector<std::string>& log, const std::string& vessel);

// The success rule: sets success and fail_reason from the figures of the run.
void judge(RunResult& r, const Criteria& c);

// Rounds the figures of a run to the precision runs.csv keeps, so that a run judged here and the
// same run read back from the file agree.
void round_to_csv(RunResult& r);

// The fields of a line separated by sep (a carriage return dropped): the cells of a runs.csv row,
// the causes of a fail_reason.
std::vector<std::string> split(const std::string& line, char sep);

void write_runs_csv(std::ostream& os, const std::vector<RunResult>& runs);
// A check of each row read beyond its form (a merge checks the rows against the campaign): throws
// InputError with the line it is given.
using RowCheck = std::function<void(const RunResult&, int line)>;
// Throws InputError (file and line) on a malformed file: a field that does not parse, a number out
// of its range (negative distance, tilt over 180 degrees, direction outside 0..360), touchdown
// figures on a run without a touchdown or missing on one with it.
std::vector<RunResult> read_runs_csv(std::istream& is, const std::string& file, const RowCheck& check = {});

// The 95 % Wilson score interval of a success rate: successes of n trials (0..1; [0, 1] for none).
struct Interval {
  double lo = 0.0, hi = 1.0;
};
Interval wilson_interval(int successes, int n);

// The summary of a campaign: counts, success rate, failure causes, and minimum, median, 95th
// percentile and maximum of each touchdown figure.
nlohmann::json summarize(const std::vector<RunResult>& runs, const nlohmann::json& campaign);

// Linear-interpolated percentile (0..100) of sorted values; NaN for none.
double percentile(const std::vector<double>& sorted, double p);

// One point of a run's trajectory, for the report's overlay.
struct TrackPoint {
  double t_s, alt_m, dist_m;
};

// Everything a run gives back.
struct RunOutput {
  RunResult result;
  std::vector<TrackPoint> track;
  std::vector<std::string> log;  // the host log of the run
  std::string scenario;          // the dispersed scenario it flew
};

// What a campaign flies and how it judges the runs.
struct Config {
  std::filesystem::path scenario_file;
  std::string scenario_text;
  int runs = 1;
  std::uint64_t seed = 1;
  std::string target;  // vessel or base; empty: the focus vessel's scenario position
  Dispersion dispersion;
  Criteria criteria;
  double duration_s = 900.0;
  double dt_s = 0.02;
  double track_every_s = 1.0;
  Options host;  // modules and configuration folders
  // Guidance of the focus rocket: "specified" or "precise" overrides the scenario's GUIDANCE line;
  // empty keeps what the scenario says.
  std::string guidance;
  // Turbulence of every run: a TURBULENCE line's word (light, moderate, severe, or the intensity in
  // m/s) in place of the scenario's; empty keeps what the scenario says.
  std::string turbulence;
};

// The scenario text with a GUIDANCE line (0 specified, 1 precise) added at the end of its focus
// vessel's block, where it wins over a GUIDANCE line the block already has.
std::string with_guidance(std::string_view text, const std::string& file, const std::string& guidance);

// The TURBULENCE line's word for turbulence as a scenario writes it back (light, moderate, severe in
// lower case, an intensity in m/s above 0 and at most 50 in its shortest form); none when it is none
// of these.
std::optional<std::string> turbulence_word(const std::string& turbulence);

// The scenario text with the environment's TURBULENCE line set to `TURBULENCE turbulence`.
std::string with_turbulence(std::string_view text, const std::string& turbulence);

// Flies run `index` of the campaign in a world of its own (in this process).
RunOutput fly_run(const Config& c, int index);

// Campaign parameters that shards of one campaign share (campaign.json). tank_capacity_kg: what the
// focus vessel's tanks hold, the most propellant a run can end with (null when unknown).
nlohmann::json describe(const Config& c, std::optional<double> tank_capacity_kg = std::nullopt);

// What the focus vessel's tanks hold (kg), measured in a process of its own; none when the
// scenario does not load (its runs say why). Throws OutputError when no process can be started.
std::optional<double> tank_capacity_kg(const Config& c);

// An output that could not be written (disk full, no permission): the command ends with status 1
// and the message names the file and the reason.
class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace sim::campaign
