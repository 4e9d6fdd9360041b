// The host's HUD outputs alone: the hud event's forms and the SVG picture of drawn texts.
#include <gtest/gtest.h>

#include <string>

#include "sim/flight/events.h"
#include "sim/output/hud_picture.h"
#include "sim/scenario/scenario.h"

namespace {

TEST(HudEvent, PrintOrPicture) {
  const auto ev = sim::parse_events("1 hud\n2 hud out/Pilot.SVG\n", "ev.txt");
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].kind, sim::Event::Kind::Hud);
  EXPECT_EQ(ev[0].text, "");
  EXPECT_EQ(ev[1].text, "out/Pilot.SVG");
  // Anything else after hud is a mistake, not a file name.
  for (const char* bad : {"1 hud now\n", "1 hud a.svg b.svg\n", "1 hud .svg\n"})
    EXPECT_THROW(sim::parse_events(bad, "ev.txt"), sim::InputError) << bad;
}

// Colours arrive as 0x00BBGGRR and leave as #rrggbb; 8-bit text becomes UTF-8 with markup escaped and
// control characters, which XML does not allow, replaced.
TEST(HudPicture, TextsInTheirColoursAtTheirPositions) {
  const std::vector<sim::HudText> texts = {{10, 167, 0x6666ff, "Tgt <A&B> 60\xB0"},
                                           {310, 113, 0x66ffff, "a\x01z"}};
  const std::string svg = sim::hud_svg(texts, 800, 600);
  EXPECT_NE(svg.find("width=\"800\" height=\"600\" viewBox=\"0 0 800 600\""), std::string::npos);
  EXPECT_NE(svg.find("<text x=\"10\" y=\"167\" fill=\"#ff6666\">Tgt &lt;A&amp;B&gt; 60\u00b0</text>"),
            std::string::npos)
      << svg;
  EXPECT_NE(svg.find("<text x=\"310\" y=\"113\" fill=\"#ffff66\">a\uFFFDz</text>"), std::string::npos) << svg;
  EXPECT_NE(svg.find("</svg>"), std::string::npos);
}

}  // namespace
