// The crew flying the rocket through `orbhost run --events`: keys, the target box, held keys and the
// HUD as a user sees them in the saved scenario, the JSON dump and the printed HUD.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "host/vecmat.h"
#include "sim/cli/runner.h"
#include "tests/support/sim_fixture.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr int kEngine0 = 0, kFuelDump = 17;
constexpr int kMainTank = 0, kReserveTank = 2;

const std::string kFlying =
    "  STATUS Flying Earth\n  POS -80.7 28.54\n  ALT 12000\n  ATT 0 0 0\n  GSPEED 0 0 0\n";
const std::string kPad = "Pad:dorrick\n  STATUS Landed Earth\n  POS -80.675 28.52\n  HEADING 0\nEND\n";

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream os;
  os << in.rdbuf();
  return os.str();
}

// One run of orbhost in a folder of its own. Events may name files by "@NAME", which becomes a
// path in that folder; save(NAME), dump(NAME) and file(NAME) read them afterwards.
class Orbhost {
 public:
  Orbhost(const std::string& rocket_lines, const std::string& events, double duration_s,
          std::vector<std::string> options = {}, const std::string& other_ships = kPad) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() /
           ("kx7_crew_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    std::ofstream(dir_ / "kx7.scn") << test_support::scenario("KX7:tarvon_kx7\n" + rocket_lines + "END\n" +
                                                              other_ships);
    std::string ev = events;
    for (size_t at; (at = ev.find('@')) != std::string::npos;) ev.replace(at, 1, dir_.string() + "/");
    std::ofstream(dir_ / "kx7.events") << ev;
    std::ostringstream dur;
    dur << duration_s;
    std::vector<std::string> args = {"orbhost",
                                     "run",
                                     (dir_ / "kx7.scn").string(),
                                     "--duration",
                                     dur.str(),
                                     "--quiet",
                                     "--events",
                                     (dir_ / "kx7.events").string(),
                                     "--save",
                                     (dir_ / "end.scn").string(),
                                     "--log",
                                     (dir_ / "log.txt").string()};
    args.insert(args.end(), options.begin(), options.end());
    std::ostringstream out, err;
    rc = sim::orbhost_main(args, out, err);
    this->out = out.str();
    this->err = err.str();
  }
  ~Orbhost() { fs::remove_all(dir_); }

  std::string file(const std::string& name) const { return read(dir_ / name); }
  json rocket(const std::string& dump_name) const { return json::parse(file(dump_name))["vessels"][0]; }
  // The value of the rocket's line KEY in a saved scenario ("" when absent).
  std::string line(const std::string& save_name, const std::string& key) const {
    std::istringstream in(file(save_name));
    for (std::string l; std::getline(in, l);)
      if (l.rfind("  " + key + " ", 0) == 0) return l.substr(key.size() + 3);
    return "";
  }

  int rc = -1;
  std::string out, err;

 private:
  fs::path dir_;
};

// --- Buffered keys ---

// The legs move 0.5 of their travel per second, so none of these presses finds them at an end.
TEST(CrewKeys, GearFourPressesGiveExtendingRetractingInTurn) {
  const Orbhost r(kFlying,
                  "0 key G\n0 save @1\n1 key G\n1 save @2\n1.5 key G\n1.5 save @3\n1.8 key G\n1.8 save @4\n",
                  1.8);
  ASSERT_EQ(r.rc, 0) << r.err;
  const std::string want[] = {"1 0.0000", "3 0.5000", "1 0.2500", "3 0.4000"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(r.line(std::to_string(i + 1), "LEG"), want[i]);
}

// The legs need 2 s to deploy at 0.5 per second; once down, G retracts them.
TEST(CrewKeys, GearDownRetractsAndModifiersPassTheKeyOn) {
  const Orbhost r(
      kFlying, "0 key G\n2.5 save @down\n2.5 key G +shift\n2.5 key G +ctrl\n2.5 save @mod\n2.5 key G +alt\n",
      2.6);
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.line("down", "LEG"), "2 1.0000");
  EXPECT_EQ(r.line("mod", "LEG"), "2 1.0000");             // Shift+G and Ctrl+G change nothing
  EXPECT_EQ(r.line("end.scn", "LEG").substr(0, 2), "3 ");  // Alt is not looked at
}

// Keys at t = 0 act before the first frame; the saves right after them show what the keys set, before
// any autopilot has flown a frame.
TEST(CrewKeys, AutopilotKeysSetFlagsAndPropellantSource) {
  struct Case {
    const char* name;
    const char* lines;  // AUT: landing_burn aero_mode skydive_land turn_side retro_landing
    const char* keys;
    const char* aut;
    const char* thr;
  };
  const Case cases[] = {
      {"V engages retro landing", "", "V", "0 0 0 0 1", "0.0000 1"},
      {"V again disengages it", "", "V V", "0 0 0 0 0", "0.0000 1"},
      {"B engages skydive", "", "B", "0 0 1 0 0", "0.0000 1"},
      {"B again disengages it", "", "B B", "0 0 0 0 0", "0.0000 1"},
      {"B while retro landing", "  AUT 0 0 0 0 1\n", "B", "0 0 1 0 0", "0.0000 1"},
      {"V during the landing burn", "  AUT 1 0 1 0 0\n", "V", "0 0 0 0 1", "0.0000 1"},
      {"B leaves the landing burn alone", "  AUT 1 0 0 0 0\n", "B", "1 0 1 0 0", "0.0000 1"},
      {"M toggles the source", "", "M", "0 0 0 0 0", "0.0000 1"},
      {"M twice", "", "M M", "0 0 0 0 0", "0.0000 0"},
      {"N toggles the aerofoil mode", "", "N", "0 1 0 0 0", "0.0000 0"},
      {"W is taken and does nothing", "", "W", "0 0 0 0 0", "0.0000 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string events;
    std::istringstream keys(c.keys);
    for (std::string k; keys >> k;) events += "0 key " + k + "\n";
    events += "0 save @s\n0 dump @d\n";
    const Orbhost r(kFlying + c.lines, events, 0.0);
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.line("s", "AUT"), c.aut);
    EXPECT_EQ(r.line("s", "THR"), c.thr);
    // The engines draw from the selected tank.
    const int tank = std::string(c.thr).back() == '1' ? kReserveTank : kMainTank;
    const json rocket = r.rocket("d");
    EXPECT_EQ(rocket["thrusters"][kEngine0]["propellant"], tank);
    EXPECT_EQ(rocket["default_propellant"], tank);
  }
}

TEST(CrewKeys, EngineCountWithCtrlAndOtherCtrlKeysPassOn) {
  const Orbhost r(kFlying,
                  "0 key 1 +ctrl\n0 save @one\n0 key 2 +ctrl\n0 save @two\n0 key 3 +ctrl\n0 save @three\n"
                  "0 key 1 +ctrl\n0 key 4 +ctrl\n0 key 2\n0 save @rest\n",
                  0.0);
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.line("one", "ENG"), "1");
  EXPECT_EQ(r.line("two", "ENG"), "2");
  EXPECT_EQ(r.line("three", "ENG"), "3");
  EXPECT_EQ(r.line("rest", "ENG"), "1");  // Ctrl+4 and a bare 2 are not engine keys
}

// Camera views: E steps forward, 60 deg down, aft, canard, wing and back to forward.
TEST(CrewKeys, ViewKeyStepsTheCamera) {
  std::string events;
  for (int i = 1; i <= 5; ++i) events += "0 key E\n0 dump @" + std::to_string(i) + "\n";
  const Orbhost r(kFlying, events, 0.0);
  ASSERT_EQ(r.rc, 0) << r.err;
  struct View {
    VECTOR3 offset, dir;
  };
  const View want[] = {{{0, 0, 0}, {0, -0.866, 0.5}},
                       {{0, 4, -12}, {0, -0.5, -0.866}},
                       {{-5.25, 2.25, 19}, {0, 0, 1}},
                       {{-6, 0.5, 5}, {0, 0, -1}},
                       {{0, 0, 0}, {0, 0, 1}}};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE("press " + std::to_string(i + 1));
    const json cam = r.rocket(std::to_string(i + 1))["camera"];
    const VECTOR3 dir = want[i].dir / length(want[i].dir);  // the host keeps directions as unit vectors
    const double off[3] = {want[i].offset.x, want[i].offset.y, want[i].offset.z};
    const double d[3] = {dir.x, dir.y, dir.z};
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(cam["offset"][k].get<double>(), off[k]);
      EXPECT_NEAR(cam["direction"][k].get<double>(), d[k], 1e-12);
    }
  }
}

// J vents main propellant at 500 kg/s (thrust 500 N at an exhaust speed of 1 m/s) while the engines are
// off; J again stops it.
TEST(CrewKeys, FuelDumpTogglesTheVent) {
  const Orbhost r(kFlying, "0 key J\n1 dump @on\n1 key J\n2 dump @off\n", 2.0);
  ASSERT_EQ(r.rc, 0) << r.err;
  const json on = r.rocket("on"), off = r.rocket("off");
  EXPECT_EQ(on["thrusters"][kFuelDump]["level"], 1.0);
  EXPECT_NEAR(
      on["propellant"][kMainTank]["max"].get<double>() - on["propellant"][kMainTank]["mass"].get<double>(),
      500.0, 1e-6);
  EXPECT_EQ(off["thrusters"][kFuelDump]["level"], 0.0);
  EXPECT_EQ(off["propellant"][kMainTank]["mass"], on["propellant"][kMainTank]["mass"]);
}

// --- Held keys ---

// Ctrl+Numpad + ramps the level by 0.5 per second of simulated time: 0.5 after 1 s, 1 (and no more)
// after 2.5 s. Numpad * and Numpad Enter set zero and full at once. The held keys scale by the last
// frame's length, so the holds start after a first frame.
TEST(CrewHeldKeys, ThrottleRampAndSetKeys) {
  const Orbhost r(
      kFlying,
      "0.1 hold NUMPAD_PLUS 1 +ctrl\n1.1 save @half\n1.1 hold NUMPAD_PLUS 1.5 +ctrl\n2.6 save @full\n"
      "2.6 hold NUMPAD_MINUS 0.4 +ctrl\n3 save @down\n"
      "3.1 key NUMPAD_MULTIPLY\n3.1 save @zero\n3.1 key NUMPAD_ENTER\n3.1 save @one\n",
      3.1, {"--dt", "0.1"});
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.line("half", "THR"), "0.5000 0");
  EXPECT_EQ(r.line("full", "THR"), "1.0000 0");
  EXPECT_EQ(r.line("down", "THR"), "0.8000 0");
  EXPECT_EQ(r.line("zero", "THR"), "0.0000 0");
  EXPECT_EQ(r.line("one", "THR"), "1.0000 0");
}

// Numpad + without Ctrl fires the engines at full level in the frames it is held, and leaves the
// commanded level at 0.
TEST(CrewHeldKeys, PlusWithoutCtrlFiresOnlyWhileHeld) {
  const Orbhost r(kFlying, "0 hold NUMPAD_PLUS 0.5\n0.2 dump @held\n1 dump @released\n", 1.0);
  ASSERT_EQ(r.rc, 0) << r.err;
  const json held = r.rocket("held"), released = r.rocket("released");
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(held["thrusters"][kEngine0 + i]["level"], 1.0);
    EXPECT_EQ(released["thrusters"][kEngine0 + i]["level"], 0.0);
  }
  EXPECT_EQ(r.line("end.scn", "THR"), "0.0000 0");
}

// Trim moves 0.25 per second while an arrow is held and stops at +-1; Delete sets it to 0.
TEST(CrewHeldKeys, TrimArrowsAndDelete) {
  const Orbhost r(kFlying,
                  "0.1 hold UP 1\n1.1 save @up\n1.1 hold UP 5\n6.1 save @top\n6.1 hold DOWN 2\n8.1 save "
                  "@down\n8.1 key DELETE\n",
                  8.1, {"--dt", "0.1"});
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.line("up", "WNG").substr(14), "0.3400");  // 0.09 + 0.25
  EXPECT_EQ(r.line("top", "WNG").substr(14), "1.0000");
  EXPECT_EQ(r.line("down", "WNG").substr(14), "0.5000");
  EXPECT_EQ(r.line("end.scn", "WNG").substr(14), "0.0000");
}

// --- Target entry ---

TEST(CrewTarget, BaseAndVesselNamesAcceptedOthersRefused) {
  const std::string long_text(1000, 'x');
  const Orbhost r(kFlying,
                  "0 key K\n0 type Cape Canaveral\n0 save @base\n"
                  "0 key K\n0 type Pad\n0 save @vessel\n"
                  "0 key K\n0 type Nowhere\n0 save @unknown\n"
                  "0 type " +
                      long_text + "\n0 save @long\n",
                  0.0);
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.line("base", "TGT"), "Cape+Canaveral");  // the blank travels as '+'
  EXPECT_EQ(r.line("vessel", "TGT"), "Pad");
  EXPECT_EQ(r.line("unknown", "TGT"), "Pad");
  EXPECT_EQ(r.line("long", "TGT"), "Pad");
  const std::string log = r.file("log.txt");
  EXPECT_NE(log.find("refused 'Nowhere'"), std::string::npos) << log;
  EXPECT_NE(log.find("refused '" + long_text + "'"), std::string::npos);
}

// --- Head-up display ---

// The thirteen lines of a fresh rocket (full tanks, trim 0.09, three engines) on a 1024 x 768 HUD,
// text and colour byte for byte; the degree signs print as UTF-8. Delta-v: the engines' exhaust speed
// at 12 km (between 3250 m/s at sea-level pressure and 3490 m/s in vacuum) times
// ln(1295500 / 120500); the print here is checked against the dump's own exhaust speed.
TEST(CrewHud, LinesOfAFreshRocket) {
  const Orbhost r(kFlying, "0 hud\n0 dump @d\n", 0.0);
  ASSERT_EQ(r.rc, 0) << r.err;
  const double isp = r.rocket("d")["thrusters"][kEngine0]["isp"];
  char dv[64];
  std::snprintf(dv, sizeof dv, "10 167 0x66ff66 Available dV %0.2f m/s",
                isp * std::log(1295500.0 / 120500.0));
  const std::string want = std::string("hud t=0.00 vessel=KX7 size=1024x768\n") + dv +
                           "\n"
                           "10 183 0x66ff66 Aerofoil Steering ENABLED\n"
                           "10 199 0x66ff66 RCS Prop:500kg  RESERVE Prop:25000kg\n"
                           "10 215 0x66ff66 K = Enter Flyback Target: NULL\n"
                           "10 231 0x66ff66 V = RetroLanding OFF\n"
                           "10 247 0x66ff66 B = Skydive and Land Off\n"
                           "10 263 0x66ff66 N = Aerofoils Mode: SKYDIVE\n"
                           "10 279 0x66ff66 M = Set Prop.Main/Reserve: MAIN\n"
                           "10 295 0x66ff66 E = View: Fwd/60\u00b0Down/Aft/Canard/Wing\n"
                           "10 311 0x66ff66 G = Extend/Retract Landing Gear\n"
                           "10 327 0x66ff66 Up/Dn/Delete = Trim 9% : Estimated AoA 60\u00b0 \n"
                           "10 343 0x66ff66 Ctrl+1/2/3 = Select 1,2 or 3 Engines: 3\n"
                           "10 359 0x66ff66 J = Main Fuel Dump\n";
  EXPECT_EQ(r.out.substr(0, want.size()), want);
}

// Positions of the lines for the three common HUD sizes (layout arithmetic in the crew law test).
TEST(CrewHud, PositionsForEachSize) {
  struct Case {
    const char* size;
    int x, first_y, last_y;
  };
  const Case cases[] = {
      {"1024x768", 10, 167, 359}, {"1920x1080", 310, 113, 383}, {"1280x1024", 10, 223, 479}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const Orbhost r(kFlying, "0 hud\n", 0.0, {"--hud", c.size});
    ASSERT_EQ(r.rc, 0) << r.err;
    std::istringstream in(r.out);
    std::string head;
    std::getline(in, head);
    EXPECT_EQ(head, std::string("hud t=0.00 vessel=KX7 size=") + c.size);
    std::vector<std::pair<int, int>> pos;
    for (std::string l; std::getline(in, l) && l.rfind("summary", 0) != 0;) {
      std::istringstream ls(l);
      int x, y;
      ls >> x >> y;
      pos.emplace_back(x, y);
    }
    ASSERT_EQ(pos.size(), 13u);
    for (const auto& p : pos) EXPECT_EQ(p.first, c.x);
    EXPECT_EQ(pos.front().second, c.first_y);
    EXPECT_EQ(pos.back().second, c.last_y);
    for (size_t i = 1; i < pos.size(); ++i) EXPECT_GT(pos[i].second, pos[i - 1].second);
  }
}

// Colours mark states: yellow for an engaged autopilot, RESERVE, disabled aerofoil steering and two
// engines; red for the landing burn and one engine.
TEST(CrewHud, ColoursFollowTheModes) {
  struct Case {
    const char* name;
    const char* lines;
    const char* events;  // before the hud event at t = 0
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"aerofoils off", "", "0 afcmode 0\n", {"10 183 0x66ffff Aerofoil Steering DISABLED"}},
      {"retro landing",
       "",
       "0 key V\n",
       {"10 231 0x66ffff V = RetroLanding ON", "10 279 0x66ffff M = Set Prop.Main/Reserve: RESERVE"}},
      {"skydive",
       "",
       "0 key B\n",
       {"10 247 0x66ffff B = Skydive and Land On: Tgt.Hdg. 0\u00b0: Tgt.Range 0.0km :Flt.Hdg. 0\u00b0 : "
        "Flt.Range 0.0km"}},
      {"landing burn", "  AUT 1 0 0 0 0\n", "", {"10 247 0x6666ff B = Skydive and Land On : LANDING BURN"}},
      {"reentry", "", "0 key N\n", {"10 263 0x66ff66 N = Aerofoils Mode: REENTRY"}},
      {"one engine", "", "0 key 1 +ctrl\n", {"10 343 0x6666ff Ctrl+1/2/3 = Select 1,2 or 3 Engines: 1"}},
      {"two engines", "", "0 key 2 +ctrl\n", {"10 343 0x66ffff Ctrl+1/2/3 = Select 1,2 or 3 Engines: 2"}},
      {"nose-down trim",
       "  WNG 0 0 -0.5\n",
       "",
       {"10 327 0x66ff66 Up/Dn/Delete = Trim -50% : Estimated AoA 37\u00b0 "}},  // 58 - 42.5 x 0.5 = 36.75
      {"empty main tank, RCS 299.9 kg",
       "  PRPLEVEL 0:0 1:0.5998\n",
       "",
       {"10 167 0x66ff66 Available dV 0.00 m/s", "10 199 0x66ff66 RCS Prop:299kg  RESERVE Prop:25000kg"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Orbhost r(kFlying + c.lines, std::string(c.events) + "0 hud\n", 0.0);
    ASSERT_EQ(r.rc, 0) << r.err;
    for (const std::string& l : c.want) EXPECT_NE(r.out.find("\n" + l + "\n"), std::string::npos) << r.out;
  }
}

// The picture form: an SVG of the HUD size on a dark background, one text element per line in its
// colour at its position.
TEST(CrewHud, PictureForm) {
  const Orbhost r(kFlying, "0 key B\n0 hud @hud.svg\n", 0.0, {"--hud", "1920x1080"});
  ASSERT_EQ(r.rc, 0) << r.err;
  const std::string svg = r.file("hud.svg");
  EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
  EXPECT_NE(svg.find("width=\"1920\" height=\"1080\""), std::string::npos);
  EXPECT_NE(svg.find("<rect x=\"0\" y=\"0\" width=\"1920\" height=\"1080\" fill=\"#101418\"/>"),
            std::string::npos);
  EXPECT_NE(svg.find("<text x=\"310\" y=\"113\" fill=\"#66ff66\">Available dV "), std::string::npos);
  EXPECT_NE(svg.find("<text x=\"310\" y=\"225\" fill=\"#ffff66\">B = Skydive and Land On: Tgt.Hdg. 0\u00b0"),
            std::string::npos);
  size_t texts = 0;
  for (size_t at = 0; (at = svg.find("<text ", at)) != std::string::npos; ++at) ++texts;
  EXPECT_EQ(texts, 13u);
  EXPECT_EQ(r.out.find("hud t="), std::string::npos);  // drawn, not printed
}

}  // namespace
