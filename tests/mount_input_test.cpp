// The launch mount inside the host, driven by the crew: its keys, its input box and its scenario
// line. No graphics client is loaded in this program.
#include "tests/support/mount_world.h"

namespace {

TEST(MountKeys, KAndVWithCtrlActShiftAndReleasePassOn) {
  auto s = load("", "", kNight);
  velk_pad& m = mount(*s);
  sim::HostVessel& v = *s->vessel("Mount");
  // press_key delivers the press and the release: a release that acted would undo the press.
  s->press_key(OAPI_KEY_K);
  EXPECT_EQ(m.lights_mode, 1);
  s->press_key(OAPI_KEY_K, /*ctrl=*/true);
  EXPECT_EQ(m.lights_mode, 0);
  s->press_key(OAPI_KEY_K, false, /*shift=*/true);
  EXPECT_EQ(m.lights_mode, 0);
  s->press_key(OAPI_KEY_V);
  EXPECT_EQ(m.streams_off, 1);
  s->press_key(OAPI_KEY_V, true);
  EXPECT_EQ(m.streams_off, 0);
  s->press_key(OAPI_KEY_V, false, true);
  EXPECT_EQ(m.streams_off, 0);

  // Direct calls for the results the host sees.
  char ks[256] = {};
  auto* cb = static_cast<VESSEL2*>(v.iface);
  EXPECT_EQ(cb->clbkConsumeBufferedKey(OAPI_KEY_K, false, ks), 0);
  EXPECT_EQ(cb->clbkConsumeBufferedKey(OAPI_KEY_X, true, ks), 0);
  ks[OAPI_KEY_RSHIFT] = static_cast<char>(0x80);
  EXPECT_EQ(cb->clbkConsumeBufferedKey(OAPI_KEY_V, true, ks), 0);
  ks[OAPI_KEY_RSHIFT] = 0;
  ks[OAPI_KEY_LALT] = static_cast<char>(0x80);
  EXPECT_EQ(cb->clbkConsumeBufferedKey(OAPI_KEY_V, true, ks), 1);
  EXPECT_EQ(m.streams_off, 1);
  EXPECT_EQ(m.lights_mode, 0);

  // K leaves a lights mode other than 0 and 1 alone; V turns any non-zero value off.
  m.lights_mode = 2;
  m.streams_off = 5;
  s->press_key(OAPI_KEY_K);
  s->press_key(OAPI_KEY_V);
  EXPECT_EQ(m.lights_mode, 2);
  EXPECT_EQ(m.streams_off, 0);
}

TEST(MountInputBox, TwoWordsUseTheFirstAndTheNextStepHolds) {
  auto s = load("", kFreeRocket, kNight);
  s->press_key(OAPI_KEY_P);
  ASSERT_TRUE(s->input_box().open);
  EXPECT_EQ(s->input_box().title, "Enter Launcher by Name");
  EXPECT_EQ(s->input_box().vislen, 50);
  EXPECT_TRUE(s->type_text("KX7 please"));
  EXPECT_EQ(s->vessel("KX7")->parent(), s->vessel("Mount"));
  s->step(0.02);
  EXPECT_EQ(mount(*s).hold_state, 1);
}

TEST(MountInputBox, RefusedNamesChangeNothing) {
  const std::string pad = "Pad:dorrick\n  STATUS Landed Earth\n  POS 0.01 0.0\n  HEADING 0\nEND\n";
  auto s = load("", kFreeRocket + pad, kNight);
  const struct {
    std::string text;
    const char* why;
  } refused[] = {
      {"Nobody", "no object bears the name"},
      {"Earth", "a celestial body, not a vessel"},
      {"Sun", "a celestial body, not a vessel"},
      {"Pad", "a vessel without a point to a parent"},
      {"Mount", "the mount itself"},
      {std::string(300, 'K'), "longer than 255 characters"},
      {std::string(255, ' ') + std::string(256, 'K'), "longer than 255 characters after blanks"},
      {"", "no word"},
  };
  for (const auto& r : refused) {
    s->press_key(OAPI_KEY_P);
    EXPECT_FALSE(s->type_text(r.text)) << r.why;
    EXPECT_EQ(s->vessel("KX7")->parent(), nullptr) << r.why;
    EXPECT_EQ(s->vessel("Mount")->attachments[0]->peer, nullptr) << r.why;
  }
  s->step(0.02);
  EXPECT_EQ(mount(*s).hold_state, 0);
}

TEST(MountInputBox, OccupiedMountOrAttachedVesselIsRefused) {
  const std::string second_rocket =
      "KX8:tarvon_kx7\n  STATUS Landed Earth\n  POS 0.009 0.0\n  HEADING 0\nEND\n";
  const std::string second_mount =
      "Mount2:velk_pad\n  STATUS Landed Earth\n  POS 0.02 0.0\n  HEADING 0\nEND\n";
  auto s = load("", kHeldRocket + second_rocket + second_mount, kNight);
  s->press_key(OAPI_KEY_P);
  EXPECT_FALSE(s->type_text("KX8"));  // the mount already holds KX7
  EXPECT_EQ(s->vessel("KX8")->parent(), nullptr);

  s->set_focus("Mount2");
  s->press_key(OAPI_KEY_P);
  EXPECT_FALSE(s->type_text("KX7"));  // KX7 stands on the other mount
  EXPECT_EQ(s->vessel("KX7")->parent(), s->vessel("Mount"));
  EXPECT_TRUE(s->type_text("KX8"));
  EXPECT_EQ(s->vessel("KX8")->parent(), s->vessel("Mount2"));
}

TEST(MountScenario, SavedHoldResumesAndLowerCaseKeyReads) {
  auto s = load("", kHeldRocket, kNight);
  s->press_key(OAPI_KEY_V);
  s->step(0.02);
  const std::string saved = s->save_scenario_text();
  EXPECT_NE(saved.find("STTS 1 0 1 0.0"), std::string::npos) << saved;
  s.reset();

  auto r = test_support::load(saved);
  EXPECT_EQ(mount(*r).hold_state, 1);
  EXPECT_EQ(mount(*r).streams_off, 1);
  EXPECT_EQ(r->vessel("KX7")->parent(), r->vessel("Mount"));
  r->step(0.02);
  EXPECT_EQ(mount(*r).hold_state, 1);

  // Lower-case key, a count after release resumed from the saved time.
  auto c = load("  stts 2 0 1 4.5\n", "", kNight);
  velk_pad& m = mount(*c);
  EXPECT_EQ(m.hold_state, 2);
  EXPECT_EQ(m.streams_off, 1);
  EXPECT_EQ(m.release_timer, 4.5);
  test_support::run_for(*c, 5.4, 0.1);
  EXPECT_EQ(m.hold_state, 2);
  test_support::run_for(*c, 0.2, 0.1);
  EXPECT_EQ(m.hold_state, 0);
  EXPECT_EQ(m.lights_mode, 1);

  // A short line fills only the leading fields.
  auto p = load("  STTS 2\n", "", kNight);
  EXPECT_EQ(mount(*p).hold_state, 2);
  EXPECT_EQ(mount(*p).lights_mode, 0);
  EXPECT_EQ(mount(*p).release_timer, 0.0);
}

}  // namespace
