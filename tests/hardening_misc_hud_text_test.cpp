// Names in UTF-8 on the HUD: a module's own text is Latin-1 (its degree sign) while the names it shows
// come from the scenario in UTF-8, often in one line. Both must reach the printed HUD, the HUD
// picture and the replay page as the characters they are, never as Latin-1 read twice ("Pad-Ã").
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "sim/cli/runner.h"
#include "sim/output/hud_picture.h"

namespace fs = std::filesystem;

namespace {

const std::string kPadU = "Pad-\xC3\x9C";  // "Pad-Ü" in UTF-8

TEST(HardeningHudText, Utf8KeptOtherBytesTakenAsLatin1) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {kPadU, kPadU},
      {"12\xB0", "12\xC2\xB0"},  // the module's Latin-1 degree sign
      {"Tgt " + kPadU + " 5\xB0", "Tgt " + kPadU + " 5\xC2\xB0"},
      {"\xE2\x82\xAC \xF0\x9F\x9A\x80", "\xE2\x82\xAC \xF0\x9F\x9A\x80"},  // three and four bytes
      {"\xC3\xA9\xE9", "\xC3\xA9\xC3\xA9"},                                // é as UTF-8, then as Latin-1
      // Not well-formed UTF-8: each byte is a Latin-1 character.
      {"\xC0\xAF", "\xC3\x80\xC2\xAF"},  // overlong '/'
      {"x\xC3", "x\xC3\x83"},            // cut at the end
      {"\xC3"
       "A",
       "\xC3\x83"
       "A"},                                                     // a lead byte before a plain letter
      {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},              // a surrogate
      {"\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xC2\x80\xC2\x80"},  // beyond U+10FFFF
      {"\xE2\x82", "\xC3\xA2\xC2\x82"},                          // three-byte sequence cut short
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    EXPECT_EQ(sim::latin1_to_utf8(c.in), c.out);
  }
}

// On a terminal, control characters are shown as bytes in \xNN, whether raw (C0, DEL, C1 as a Latin-1
// byte) or a C1 character in UTF-8 (U+009B starts an escape sequence as 0x9B does).
TEST(HardeningHudText, TerminalShowsControlCharactersInAnyForm) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {kPadU + " 5\xB0", kPadU + " 5\xC2\xB0"},
      {"a\x1B[2Jb", "a\\x1B[2Jb"},
      {"\x7F", "\\x7F"},
      {"\x9B"
       "31m",
       "\\x9B31m"},
      {"\xC2\x9B"
       "31m",
       "\\xC2\\x9B31m"},
      {"\xC2\xA0\xC2\xB0", "\xC2\xA0\xC2\xB0"},  // no-break space and degree sign in UTF-8 stay
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    EXPECT_EQ(sim::latin1_for_terminal(c.in), c.out);
  }
}

TEST(HardeningHudText, PictureHoldsOnlyXmlCharacters) {
  const std::string svg =
      sim::hud_svg({{0, 0, 0xffffff, kPadU + " \xEF\xBF\xBE\xEF\xBF\xBF 1\xB0"}}, 100, 50);
  EXPECT_NE(svg.find(">" + kPadU + " \xEF\xBF\xBD\xEF\xBF\xBD 1\xC2\xB0</text>"), std::string::npos) << svg;
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream os;
  os << in.rdbuf();
  return os.str();
}

// A rocket flying towards a pad named in UTF-8, its HUD printed, drawn and replayed: the name comes
// out as it went in, beside the rocket's own degree signs.
TEST(HardeningHudText, Utf8TargetNameInEveryHudOutput) {
  const fs::path dir = fs::temp_directory_path() / ("orbhost_hud_utf8_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "u.scn") << "BEGIN_ENVIRONMENT\n  System Sol\n  Date MJD 60000.5\nEND_ENVIRONMENT\n"
                               << "BEGIN_FOCUS\n  Ship KX7\nEND_FOCUS\n\nBEGIN_SHIPS\n"
                               << "KX7:tarvon_kx7\n  STATUS Flying Earth\n  POS -80.675 28.52\n  ALT 3000\n"
                               << "  ATT 0 0 0\n  GSPEED 0 -60 0\n  AUT 0 0 1 0 0\n  TGT " << kPadU
                               << "\nEND\n"
                               << kPadU << ":dorrick\n  STATUS Landed Earth\n  POS -80.676 28.52\n"
                               << "  HEADING 0\nEND\nEND_SHIPS\n";
  std::ofstream(dir / "h.events") << "0 hud\n0 hud " << (dir / "h.svg").string() << "\n";
  std::ostringstream out, err;
  ASSERT_EQ(
      sim::orbhost_main({"orbhost", "run", (dir / "u.scn").string(), "--duration", "0.2", "--quiet",
                         "--events", (dir / "h.events").string(), "--replay", (dir / "r.html").string()},
                        out, err),
      0)
      << err.str();
  const std::string line = "K = Enter Flyback Target: " + kPadU;
  const std::string svg = read_file(dir / "h.svg");
  const std::string page = read_file(dir / "r.html");
  const std::string key = "window.orbhostReplayData = ";
  const size_t at = page.find(key);
  ASSERT_NE(at, std::string::npos);
  const auto d =
      nlohmann::json::parse(page.substr(at + key.size(), page.find(";</script>", at) - at - key.size()));
  bool in_page = false, degree_in_page = false;
  for (const auto& s : d["hud"]["strings"]) {
    in_page = in_page || s.get<std::string>() == line;
    degree_in_page = degree_in_page || s.get<std::string>().find("\xC2\xB0") != std::string::npos;
  }
  const std::string printed = out.str();
  for (const std::string* text : {&printed, &svg}) {
    EXPECT_NE(text->find(line), std::string::npos) << *text;
    EXPECT_NE(text->find("\xC2\xB0"), std::string::npos);  // the degree signs still readable
    EXPECT_EQ(text->find("\xC3\x83"), std::string::npos);  // no Latin-1 read of UTF-8 ("Ã")
  }
  EXPECT_TRUE(in_page);
  EXPECT_TRUE(degree_in_page);
  fs::remove_all(dir);
}

}  // namespace
