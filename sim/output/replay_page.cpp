#include "sim/output/replay_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "sim/output/atomic_file.h"
#include "sim/output/hud_picture.h"
#include "sim/output/page_parts.h"
#include "sim/output/replay_scene.h"
#include "sim/world/frames.h"

namespace sim {

namespace {

namespace fs = std::filesystem;

// Where the page's parts are: the template in the source tree, three.js and its orbit controls from
// the distribution's libjs-three, the scene script shared with the cockpit page. Made on first use:
// most runs write no replay.
struct PageParts {
  fs::path page, app;
  std::vector<fs::path> scene;
};
// JSON text as it may stand inside a script element: <, > and & (which could close the element or
// open a comment the browser parses across it) and the line separators U+2028 and U+2029 (line ends
// to older script parsers) as \u escapes. They occur only inside JSON strings, where the escapes read
// back as the same characters.
std::string escape_for_script(const std::string& json) {
  std::string out;
  out.reserve(json.size());
  for (size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (c == '<') {
      out += "\\u003c";
    } else if (c == '>') {
      out += "\\u003e";
    } else if (c == '&') {
      out += "\\u0026";
    } else if (c == '\xE2' && i + 2 < json.size() && json[i + 1] == '\x80' &&
               (json[i + 2] == '\xA8' || json[i + 2] == '\xA9')) {
      out += json[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

const PageParts& page_parts() {
  static const PageParts parts = [] {
    const fs::path templates = fs::path(ORBHOST_SOURCE_DIR) / "tools" / "replay";
    return PageParts{templates / "replay.html", templates / "replay.js",
                     scene_script_files(ORBHOST_SOURCE_DIR)};
  }();
  return parts;
}

}  // namespace

bool ReplayRecorder::parts_present(std::string& missing) {
  const PageParts& parts = page_parts();
  std::vector<fs::path> files{parts.page, parts.app, three_js_file(), orbit_controls_file(),
                              scene_style_file(ORBHOST_SOURCE_DIR)};
  files.insert(files.end(), parts.scene.begin(), parts.scene.end());
  return page_parts_present(files, missing);
}

ReplayRecorder::ReplayRecorder(World& world, HudDrawer draw_hud, int hud_w, int hud_h,
                               std::string target_name, ReplayRates rates)
    : draw_hud_(std::move(draw_hud)),
      hud_w_(hud_w),
      hud_h_(hud_h),
      target_name_(std::move(target_name)),
      rates_(rates) {
  const HostVessel* f = world.focus();
  if (f == nullptr) return;
  focus_name_ = f->name;
  drawn_ = drawn_thrusters(*f);
  flames_.assign(drawn_.size(), {0.0, 0.0});
  last_lights_.resize(world.vessels().size());
  next_base_ = next_hud_ = world.time();
}

void ReplayRecorder::record(World& world, FlightPhase phase, bool keep) {
  HostVessel* f = world.focus();
  if (f == nullptr || f->name != focus_name_) return;  // the replay follows the vessel it started with
  const double t = world.time(), eps = 1e-9;
  const int p = static_cast<int>(phase);
  const bool dense = phase == FlightPhase::Flip ||
                     (f->touchdown_record && t - f->touchdown_record->t <= rates_.dense_after_touchdown_s) ||
                     (!f->touchdown_record && f->ref != nullptr && altitude_ground(*f) < rates_.dense_alt_m);
  const bool due =
      keep || t >= next_base_ - eps || p != last_phase_ || (dense && t - last_t_ >= rates_.dense_s - eps);
  if (p != last_phase_) marks_.emplace_back(t, phase_name(phase));
  if (last_phase_ == static_cast<int>(FlightPhase::Attached) && phase != FlightPhase::Attached)
    marks_.emplace_back(t, "release");
  last_phase_ = p;
  if (!due) return;
  while (t >= next_base_ - eps) next_base_ += rates_.base_s;
  take(world, *f, phase);
  if (t >= next_hud_ - eps) {
    while (t >= next_hud_ - eps) next_hud_ += rates_.hud_s;
    hud_.push_back({t, draw_hud_(*f, hud_w_, hud_h_)});
  }
  for (size_t i = 0; i < world.vessels().size() && i < last_lights_.size(); ++i) {
    std::vector<int> on = lights_of(*world.vessels()[i]);
    if (on.empty() || on == last_lights_[i]) continue;
    last_lights_[i] = on;
    lights_.push_back({t, static_cast<int>(i), std::move(on)});
  }
}

void ReplayRecorder::take(World& world, const HostVessel& v, FlightPhase phase) {
  samples_.push_back(scene_sample(world, v, phase, drawn_, flames_));
  last_t_ = world.time();
}

std::string ReplayRecorder::shared_script() {
  const PageParts& parts = page_parts();
  // One script of several: each ends a statement before the next begins (a file whose last line
  // is a comment, or that ends without a semicolon before one starting with a parenthesis, would
  // otherwise run into the next).
  std::string out;
  for (const std::string& part : {read_page_part(three_js_file()), read_page_part(orbit_controls_file()),
                                  read_page_parts(parts.scene), read_page_part(parts.app)})
    out += part + "\n;\n";
  return out;
}

void ReplayRecorder::write(World& world, const std::string& file, const std::string& title,
                           bool shared_script) const {
  const PageParts& parts = page_parts();
  const std::string page_template = read_page_part(parts.page);
  // The page's own scripts, read only for a page that inlines them.
  std::string app, three, controls, scene;
  if (!shared_script) {
    app = read_page_part(parts.app);
    three = read_page_part(three_js_file());
    controls = read_page_part(orbit_controls_file());
    scene = read_page_parts(parts.scene);
  }

  HostVessel* focus = world.vessel(focus_name_);
  if (focus == nullptr || samples_.empty() || focus->ref == nullptr)
    throw std::runtime_error("nothing to replay: no focus vessel near a body");
  const Body& body = *focus->ref;

  // The scene's origin: the target, or where the focus vessel ended.
  const SceneOrigin origin =
      scene_origin(world, body, target_name_, samples_.back().lon_deg, samples_.back().lat_deg);

  nlohmann::json d;
  d["title"] = title;
  d["focus"] = focus->name;
  d["origin"] = origin.name;
  d["hud_size"] = {hud_w_, hud_h_};
  // The scenario's turbulence: its level, or its intensity (each sample then ends with the gust's
  // speed).
  if (const TurbulenceSetting& t = world.turbulence(); t.on()) {
    char sigma[40];
    std::snprintf(sigma, sizeof sigma, "%.3g m/s", t.sigma_m_s);
    d["turbulence"] =
        t.level == TurbulenceLevel::Intensity ? std::string(sigma) : turbulence_level_name(t.level);
  }
  // The Sun's height above the horizon where the vessel ended: the page draws day or night.
  if (const std::optional<double> sun_deg = sun_elevation_deg(world, *focus))
    d["sun_elevation_deg"] = *sun_deg;
  d["geometry"] = focus_geometry(*focus, drawn_, flames_);
  d["phases"] = {"attached", "ground", "ascent", "glide", "flip", "landing burn", "touchdown"};
  nlohmann::json marks = nlohmann::json::array();
  for (const auto& [t, name] : marks_) marks.push_back({std::round(t * 1000.0) / 1000.0, name});
  d["marks"] = marks;

  nlohmann::json others = nlohmann::json::array();
  std::vector<int> other_index(world.vessels().size(), -1);
  for (size_t i = 0; i < world.vessels().size(); ++i) {
    const HostVessel& o = *world.vessels()[i];
    if (&o == focus || o.ref == nullptr) continue;
    other_index[i] = static_cast<int>(others.size());
    others.push_back(other_vessel_json(world, o, origin));
  }
  d["others"] = others;
  nlohmann::json lights = nlohmann::json::array();
  for (const LightChange& c : lights_)
    if (c.vessel < static_cast<int>(other_index.size()) && other_index[static_cast<size_t>(c.vessel)] >= 0)
      lights.push_back({std::round(c.t * 1000.0) / 1000.0, other_index[static_cast<size_t>(c.vessel)], c.on});
  d["lights"] = lights;

  // The HUD: each distinct text once, each frame as [t, [x, y, colour, text index]...].
  nlohmann::json strings = nlohmann::json::array(), frames = nlohmann::json::array();
  std::map<std::string, int> ids;
  for (const HudFrame& h : hud_) {
    nlohmann::json lines = nlohmann::json::array();
    for (const HudText& ht : h.texts) {
      const std::string text = latin1_to_utf8(ht.text);
      auto [it, added] = ids.emplace(text, static_cast<int>(strings.size()));
      if (added) strings.push_back(text);
      lines.push_back({ht.x, ht.y, ht.colour, it->second});
    }
    frames.push_back({std::round(h.t * 1000.0) / 1000.0, lines});
  }
  d["hud"] = {{"strings", strings}, {"frames", frames}};
  d["samples"] = "@SAMPLES@";

  // The samples as rows of numbers at the trace's precision (written here: the JSON library would
  // print every double in full).
  std::string rows = "[";
  for (size_t i = 0; i < samples_.size(); ++i) {
    rows += i == 0 ? "" : ",\n";
    append_sample_row(rows, samples_[i], origin);
  }
  rows += "]";

  std::string data = d.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  data = fill_page_template(data, {{"\"@SAMPLES@\"", rows}});
  data = escape_for_script(data);

  // The scripts in the order they run: three.js, its orbit controls, the run's data, the scene
  // script, the replay's own (which reads the data as it starts). A page sharing the others' script
  // has its data first (nothing before the replay's own reads it), then the shared script from its
  // folder, and says so when that script is not there (the page copied out of its folder alone).
  const std::string data_script = "window.orbhostReplayData = " + data + ";";
  std::string scripts;
  if (shared_script) {
    scripts = "<script>" + data_script + "</script>\n<script src=\"" + kReplaySharedScript +
              "\"></script>\n<script>if (!window.OrbhostScene) document.body.insertAdjacentHTML('beforeend', "
              "'<p id=\"err\">This replay reads " +
              kReplaySharedScript + " from its own folder, and it is not there.</p>');</script>";
  } else {
    for (const std::string* part :
         std::initializer_list<const std::string*>{&three, &controls, &data_script, &scene, &app})
      scripts += (scripts.empty() ? "<script>" : "</script>\n<script>") + *part;
    scripts += "</script>";
  }
  const std::string page = fill_page_template(
      page_template, {{"/*@SCENE_STYLE@*/", read_page_part(scene_style_file(ORBHOST_SOURCE_DIR))},
                      {"<!--@SCRIPTS@-->", scripts}});
  // Whole or not at all, as every output: a full disk leaves the page that was there.
  write_file_atomically(file, page);
}

}  // namespace sim
