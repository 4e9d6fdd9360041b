// The crew callbacks of the rocket inside the host, where the command line cannot look: the key
// callbacks' answers, the bounds of the name and HUD buffers, the held-key details and the
// navigation-mode watch.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "host/keys.h"
#include "tarvon_kx7/tarvon_kx7.h"
#include "tests/support/rocket_world.h"

namespace {

const std::string kFlying =
    "  STATUS Flying Earth\n  POS -80.7 28.54\n  ALT 12000\n  ATT 0 0 0\n  GSPEED 0 0 0\n";
const std::string kPad = "Pad:dorrick\n  STATUS Landed Earth\n  POS -80.675 28.52\n  HEADING 0\nEND\n";

struct World : test_support::RocketWorld {
  explicit World(const std::string& lines = "")
      : RocketWorld(test_support::load_with_rocket(
            test_support::scenario("KX7:tarvon_kx7\n" + kFlying + lines + "END\n" + kPad))) {}
  std::vector<sim::HudText> hud() { return sim->draw_hud(*v, 1024, 768); }
};

// The module's callbacks are reached as the host reaches them, through the base class.
VESSEL2* cb(tarvon_kx7& r) { return &r; }

using KeyState = std::array<char, 256>;
KeyState keys(std::initializer_list<unsigned> down) {
  KeyState ks{};
  for (unsigned k : down) ks[k] = static_cast<char>(0x80);
  return ks;
}

// --- Buffered keys ---

TEST(CrewBufferedKeys, AnswersToTheHost) {
  World w;
  tarvon_kx7& r = *w.rocket;
  struct Case {
    const char* name;
    DWORD key;
    bool down;
    KeyState ks;
    int consumed;
  };
  const Case cases[] = {
      {"G", OAPI_KEY_G, true, keys({OAPI_KEY_G}), 1},
      {"release of G", OAPI_KEY_G, false, keys({}), 0},
      {"Shift+G", OAPI_KEY_G, true, keys({OAPI_KEY_G, OAPI_KEY_RSHIFT}), 0},
      {"Ctrl+G", OAPI_KEY_G, true, keys({OAPI_KEY_G, OAPI_KEY_RCONTROL}), 0},
      {"Ctrl+Shift+1", OAPI_KEY_1, true, keys({OAPI_KEY_1, OAPI_KEY_LCONTROL, OAPI_KEY_LSHIFT}), 0},
      {"W", OAPI_KEY_W, true, keys({OAPI_KEY_W}), 1},
      {"Q, not a rocket key", OAPI_KEY_Q, true, keys({OAPI_KEY_Q}), 0},
      {"Numpad 5, left to the host", OAPI_KEY_NUMPAD5, true, keys({OAPI_KEY_NUMPAD5}), 0},
  };
  for (const Case& c : cases) {
    KeyState ks = c.ks;
    EXPECT_EQ(cb(r)->clbkConsumeBufferedKey(c.key, c.down, ks.data()), c.consumed) << c.name;
  }
  EXPECT_EQ(r.gear_state, 1);  // only the plain G acted
  EXPECT_EQ(cb(r)->clbkConsumeBufferedKey(OAPI_KEY_G, true, nullptr), 0);
  EXPECT_EQ(r.gear_state, 1);
}

// Disengaging an autopilot leaves no attitude thrust commanded.
TEST(CrewBufferedKeys, DisengagingAnAutopilotReleasesTheAttitudeGroups) {
  for (const char* aut : {"  AUT 0 0 0 0 1\n", "  AUT 0 0 1 0 0\n"}) {
    SCOPED_TRACE(aut);
    World w(aut);
    const bool retro = w.rocket->retro_landing != 0;
    for (THGROUP_TYPE g : {THGROUP_ATT_PITCHUP, THGROUP_ATT_BANKLEFT, THGROUP_ATT_YAWRIGHT})
      w.rocket->SetThrusterGroupLevel(g, 1.0);
    w.sim->press_key(retro ? OAPI_KEY_V : OAPI_KEY_B);
    EXPECT_EQ(w.rocket->retro_landing, 0);
    EXPECT_EQ(w.rocket->skydive_land, 0);
    for (THGROUP_TYPE g : {THGROUP_ATT_PITCHUP, THGROUP_ATT_PITCHDOWN, THGROUP_ATT_BANKLEFT,
                           THGROUP_ATT_BANKRIGHT, THGROUP_ATT_YAWLEFT, THGROUP_ATT_YAWRIGHT})
      EXPECT_EQ(w.rocket->GetThrusterGroupLevel(g), 0.0) << g;
  }
}

// --- Target name ---

TEST(CrewTargetName, KeyPathStoresWhatFitsAndRefusesTheRest) {
  World w;
  tarvon_kx7& r = *w.rocket;
  std::string name255(255, 'n'), name256(256, 'm');
  // Taken although it comes as a release; stored as it stands.
  EXPECT_EQ(cb(r)->clbkConsumeBufferedKey(target_name_key, false, name255.data()), 1);
  EXPECT_EQ(std::string(r.target_name), name255);
  EXPECT_EQ(cb(r)->clbkConsumeBufferedKey(target_name_key, false, const_cast<char*>("Pad")), 1);
  EXPECT_STREQ(r.target_name, "Pad");
  // Longer than the field, absent, or a key-state array without a terminator: not stored.
  KeyState full;
  full.fill('x');
  for (char* bad : {name256.data(), static_cast<char*>(nullptr), full.data()}) {
    EXPECT_EQ(cb(r)->clbkConsumeBufferedKey(target_name_key, false, bad), 1);
    EXPECT_STREQ(r.target_name, "Pad");
  }
  // An empty name is stored like any other and looked up: it names nothing, so the wind sampled
  // above the previous target is dropped.
  r.target_wind = _V(3, 0, 4);
  r.target_windspeed = 5.0;
  EXPECT_EQ(cb(r)->clbkConsumeBufferedKey(target_name_key, false, const_cast<char*>("")), 1);
  EXPECT_STREQ(r.target_name, "");
  EXPECT_EQ(r.target_windspeed, 0.0);
  EXPECT_EQ(length(r.target_wind), 0.0);
}

// The box's answer: a vessel or a base of the gravity body reaches the focus rocket through the key
// path; anything else, or text longer than a name field, is refused with nothing changed.
TEST(CrewTargetName, InputBoxAnswer) {
  World w;
  w.sim->press_key(OAPI_KEY_K);
  EXPECT_TRUE(w.sim->type_text("Boca Chica"));
  EXPECT_STREQ(w.rocket->target_name, "Boca Chica");
  w.sim->press_key(OAPI_KEY_K);
  for (const std::string& bad : {std::string("Nowhere"), std::string(255, 'x'), std::string(1000, 'y'),
                                 std::string("Pad") + std::string(300, ' ')}) {
    EXPECT_FALSE(w.sim->type_text(bad));
    EXPECT_STREQ(w.rocket->target_name, "Boca Chica");
  }
  EXPECT_TRUE(w.sim->type_text("Earth"));  // a body is a host object too
  EXPECT_STREQ(w.rocket->target_name, "Earth");
}

// --- Held keys ---

TEST(CrewHeldKeys, BytesTakenAndModes) {
  World w;
  tarvon_kx7& r = *w.rocket;
  r.simdt = 0.1;

  // Both throttle keys without Ctrl: the cut wins; the taken bytes are cleared, the attitude key's is not.
  KeyState ks = keys({OAPI_KEY_ADD, OAPI_KEY_SUBTRACT, OAPI_KEY_NUMPAD2, OAPI_KEY_UP});
  EXPECT_EQ(cb(r)->clbkConsumeDirectKey(ks.data()), 0);
  EXPECT_EQ(r.throttle_cmd, 2);
  EXPECT_EQ(r.key_att[0], 1.0);
  EXPECT_EQ(ks[OAPI_KEY_ADD], 0);
  EXPECT_EQ(ks[OAPI_KEY_SUBTRACT], 0);
  EXPECT_EQ(ks[OAPI_KEY_UP], 0);
  EXPECT_EQ(ks[OAPI_KEY_NUMPAD2], static_cast<char>(0x80));
  EXPECT_NEAR(r.trim, 0.09 + 0.025, 1e-12);

  // With Ctrl the attitude keys give the fine demand 0.1.
  r.key_att[0] = 0.0;
  ks = keys({OAPI_KEY_NUMPAD8, OAPI_KEY_LCONTROL});
  cb(r)->clbkConsumeDirectKey(ks.data());
  EXPECT_EQ(r.key_att[1], 0.1);

  // Linear RCS mode: throttle keys act, attitude keys and arrows do not.
  r.key_att[1] = 0.0;
  r.throttle_cmd = 0;
  const double trim = r.trim;
  ASSERT_TRUE(r.SetAttitudeMode(RCS_LIN));
  ks = keys({OAPI_KEY_ADD, OAPI_KEY_NUMPAD4, OAPI_KEY_DOWN});
  cb(r)->clbkConsumeDirectKey(ks.data());
  EXPECT_EQ(r.throttle_cmd, 1);
  EXPECT_EQ(r.key_att[2], 0.0);
  EXPECT_EQ(r.trim, trim);
  EXPECT_EQ(ks[OAPI_KEY_DOWN], static_cast<char>(0x80));

  // Shift: nothing at all.
  r.throttle_cmd = 0;
  ks = keys({OAPI_KEY_ADD, OAPI_KEY_LSHIFT});
  cb(r)->clbkConsumeDirectKey(ks.data());
  EXPECT_EQ(r.throttle_cmd, 0);
}

// Every key the callback handles acts when it is the only one down (a single test first decides
// whether any of them is down: it must miss none), and a key-state with no key down changes nothing.
TEST(CrewHeldKeys, EachKeyActsAlone) {
  World w;
  tarvon_kx7& r = *w.rocket;
  r.simdt = 0.1;
  struct Case {
    const char* name;
    KeyState ks;
    int throttle_cmd;
    int att_index;  // key_att entry set, -1 none
    double trim, main_level;
  };
  const Case cases[] = {
      {"+", keys({OAPI_KEY_ADD}), 1, -1, 0.0, 0.5},
      {"-", keys({OAPI_KEY_SUBTRACT}), 2, -1, 0.0, 0.5},
      {"Numpad 2", keys({OAPI_KEY_NUMPAD2}), 0, 0, 0.0, 0.5},
      {"Numpad 8", keys({OAPI_KEY_NUMPAD8}), 0, 1, 0.0, 0.5},
      {"Numpad 4", keys({OAPI_KEY_NUMPAD4}), 0, 2, 0.0, 0.5},
      {"Numpad 6", keys({OAPI_KEY_NUMPAD6}), 0, 3, 0.0, 0.5},
      {"Numpad 1", keys({OAPI_KEY_NUMPAD1}), 0, 4, 0.0, 0.5},
      {"Numpad 3", keys({OAPI_KEY_NUMPAD3}), 0, 5, 0.0, 0.5},
      {"Up", keys({OAPI_KEY_UP}), 0, -1, 0.025, 0.5},  // trim rate 0.25/s for 0.1 s
      {"Down", keys({OAPI_KEY_DOWN}), 0, -1, -0.025, 0.5},
      {"Ctrl (left) and +", keys({OAPI_KEY_LCONTROL, OAPI_KEY_ADD}), 0, -1, 0.0, 0.55},  // ramp 0.5/s
      {"Ctrl (right) and -", keys({OAPI_KEY_RCONTROL, OAPI_KEY_SUBTRACT}), 0, -1, 0.0, 0.45},
      {"nothing", keys({}), 0, -1, 0.0, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    r.throttle_cmd = 0;
    for (double& k : r.key_att) k = 0.0;
    r.trim = 0.0;
    r.main_level = 0.5;
    KeyState ks = c.ks;
    EXPECT_EQ(cb(r)->clbkConsumeDirectKey(ks.data()), 0);
    EXPECT_EQ(r.throttle_cmd, c.throttle_cmd);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(r.key_att[i], i == c.att_index ? 1.0 : 0.0) << i;
    EXPECT_NEAR(r.trim, c.trim, 1e-12);
    EXPECT_NEAR(r.main_level, c.main_level, 1e-12);
  }
}

// Frames of 0.1 s: Ctrl+Numpad + for 25 frames takes the level from 0 to 1 (0.05 a frame) and no
// further; the Up arrow for 50 frames takes trim from 0 to 1 (0.025 a frame) and stops there.
TEST(CrewHeldKeys, RampsStopAtTheirLimits) {
  World w;
  tarvon_kx7& r = *w.rocket;
  r.simdt = 0.1;
  r.trim = 0.0;
  for (int i = 0; i < 25; ++i) {
    KeyState ks = keys({OAPI_KEY_ADD, OAPI_KEY_LCONTROL});
    cb(r)->clbkConsumeDirectKey(ks.data());
    if (i == 9) {
      EXPECT_NEAR(r.main_level, 0.5, 1e-12);
    }
  }
  EXPECT_EQ(r.main_level, 1.0);
  for (int i = 0; i < 50; ++i) {
    KeyState ks = keys({OAPI_KEY_UP});
    cb(r)->clbkConsumeDirectKey(ks.data());
  }
  EXPECT_EQ(r.trim, 1.0);
}

// --- Head-up display bounds ---

TEST(CrewHud, LinesNeverPassTheirBuffer) {
  World w;
  tarvon_kx7& r = *w.rocket;
  std::memset(r.target_name, 'T', 255);
  r.target_name[255] = '\0';
  r.skydive_land = 1;
  r.guid_out[0] = std::numeric_limits<double>::quiet_NaN();
  r.guid_out[1] = 1e300;
  r.guid_out[2] = 1e300;
  r.guid_out[3] = -1e300;
  const auto texts = w.hud();
  ASSERT_EQ(texts.size(), 13u);
  // Line 4 would be 26 + 255 characters: it is cut at 255.
  EXPECT_EQ(texts[3].text, ("K = Enter Flyback Target: " + std::string(255, 'T')).substr(0, 255));
  // Line 6 with ranges of 300 digits: cut at 255; the bearing that is no number shows as 0.
  EXPECT_EQ(texts[5].text.size(), 255u);
  EXPECT_EQ(texts[5].text.rfind("B = Skydive and Land On: Tgt.Hdg. 0\xB0: Tgt.Range 1000000", 0), 0u);
  EXPECT_EQ(w.sim->nonfinite_calls(), 0);
}

TEST(CrewHud, NegativeSkydiveFlagDrawsNoAutopilotLine) {
  World w;
  w.rocket->skydive_land = -1;
  const auto texts = w.hud();
  ASSERT_EQ(texts.size(), 12u);
  EXPECT_EQ(texts[5].y, 263);  // the aerofoil-mode line keeps its place
}

// --- Navigation-mode watch ---

TEST(CrewNavmode, FlagFollowsThePolledModes) {
  World w;
  tarvon_kx7& r = *w.rocket;
  EXPECT_FALSE(r.navmode_active);
  w.sim->set_navmode(*w.v, NAVMODE_PROGRADE, true);
  EXPECT_TRUE(r.navmode_active);
  w.sim->set_navmode(*w.v, NAVMODE_HOLDALT, true);
  w.sim->set_navmode(*w.v, NAVMODE_PROGRADE, false);
  EXPECT_TRUE(r.navmode_active);  // hold-altitude is still on
  w.sim->set_navmode(*w.v, NAVMODE_HOLDALT, false);
  EXPECT_FALSE(r.navmode_active);
  // Only the polled states count: a report of mode 5 going off while mode 1 is on leaves the flag set.
  w.v->navmode[NAVMODE_KILLROT] = true;
  cb(r)->clbkNavMode(NAVMODE_NORMAL, false);
  EXPECT_TRUE(r.navmode_active);
}

// With a mode flying, the demands are the host's attitude group levels; switching the mode off hands
// them back to the joystick and the keys.
TEST(CrewNavmode, ModeTakesOverTheDemandsAndHandsThemBack) {
  World w("  VROT 5 0 0\n");  // pitching up at 5 deg/s
  tarvon_kx7& r = *w.rocket;
  w.sim->set_navmode(*w.v, NAVMODE_KILLROT, true);
  w.sim->step(0.02);
  ASSERT_TRUE(r.navmode_active);
  EXPECT_LT(r.ctrl_pitch, 0.0);  // kill-rotation pitches down against the rotation
  EXPECT_EQ(r.ctrl_pitch,
            r.GetThrusterGroupLevel(THGROUP_ATT_PITCHUP) - r.GetThrusterGroupLevel(THGROUP_ATT_PITCHDOWN));

  w.sim->set_navmode(*w.v, NAVMODE_KILLROT, false);
  EXPECT_FALSE(r.navmode_active);
  w.sim->set_joystick(0, 0, 1);  // bank left
  w.sim->step(0.02);
  EXPECT_EQ(r.ctrl_bank, 1.0);
  EXPECT_EQ(r.ctrl_pitch, 0.0);
}

}  // namespace
