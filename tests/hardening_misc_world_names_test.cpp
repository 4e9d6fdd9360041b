// A world of many vessels: objects found by name through the lists' indexes (the same answers a scan
// gives, whatever was added, reordered or loaded anew), and the dump streamed a vessel at a time with
// the bytes the whole dump prints. (Their speed: bench/world_names_bench.cpp.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sim/output/dump.h"
#include "sim/simulation.h"
#include "tests/physics_fixture.h"
#include "tests/support/sim_fixture.h"

namespace {

// N landed pads P0..P(N-1) and a rocket R aiming at the last, in that order.
std::string many_vessels(int n) {
  std::string ships;
  for (int i = 0; i < n; ++i)
    ships += "P" + std::to_string(i) + ":dorrick\n  STATUS Landed Earth\n  POS " +
             std::to_string(-80.6 + 1e-3 * i) + " 28.5\n  HEADING 0\nEND\n";
  ships +=
      "R:tarvon_kx7\n  STATUS Flying Earth\n  POS -80.6 28.5\n  ALT 3000\n  ATT 0 0 0\n  GSPEED 0 -60 0\n"
      "  TGT P" +
      std::to_string(n - 1) + "\nEND\n";
  return test_support::scenario(ships);
}

// The answers of a scan: the first vessel of a name, then the first body.
sim::HostVessel* scanned_vessel(sim::Simulation& s, const std::string& name) {
  for (auto& v : s.vessels())
    if (v->name == name) return v.get();
  return nullptr;
}
OBJHANDLE scanned(sim::Simulation& s, const std::string& name) {
  if (sim::HostVessel* v = scanned_vessel(s, name)) return v;
  for (auto& b : s.bodies())
    if (b->name == name) return b.get();
  return nullptr;
}

class WorldNames : public testing::Test {
 protected:
  void SetUp() override { before_ = sim::Simulation::swap_current(nullptr); }
  void TearDown() override { sim::Simulation::swap_current(before_); }
  // Every vessel's name and a few others, asked of the host as a module asks.
  static void expect_found_as_scanned(sim::Simulation& s) {
    sim::Simulation::swap_current(&s);
    std::vector<std::string> names = {"Earth", "Sun", "P", "", "R ", "Cape Canaveral"};
    for (auto& v : s.vessels()) names.push_back(v->name);
    for (const std::string& name : names) {
      SCOPED_TRACE(name);
      EXPECT_EQ(oapiGetObjectByName(name.c_str()), scanned(s, name));
      EXPECT_EQ(s.vessel(name), scanned_vessel(s, name));
    }
    sim::Simulation::swap_current(nullptr);
  }
  sim::Simulation* before_ = nullptr;
};

TEST_F(WorldNames, EveryVesselFoundAsAScanWouldFindIt) {
  auto s = test_support::load(many_vessels(300));
  ASSERT_EQ(s->vessels().size(), 301u);
  expect_found_as_scanned(*s);
  // Added later under a name already taken, and under a body's: the first of a name is found, and a
  // vessel before a body, as always.
  auto make = [](OBJHANDLE h) { return static_cast<VESSEL*>(new physics_test::TestVessel(h, nullptr)); };
  auto destroy = [](VESSEL* p) { delete static_cast<physics_test::TestVessel*>(p); };
  s->create_vessel("P7", s->body("Earth"), s->vessels()[7]->pos, make, destroy);
  s->create_vessel("Earth", s->body("Earth"), s->vessels()[8]->pos, make, destroy);
  expect_found_as_scanned(*s);
  EXPECT_EQ(s->vessel("P7"), s->vessels()[7].get());
  EXPECT_EQ(s->vessel("Earth"), s->vessels().back().get());
  // Reordered: still every name, and of a name taken twice the vessel added first.
  std::vector<sim::HostVessel*> added;
  for (auto& v : s->vessels()) added.push_back(v.get());
  auto& list = s->vessels();
  std::rotate(list.begin(), list.begin() + 150, list.end());
  sim::Simulation::swap_current(s.get());
  for (sim::HostVessel* v : added) {
    const auto first = std::find_if(added.begin(), added.end(), [&](auto* o) { return o->name == v->name; });
    EXPECT_EQ(s->vessel(v->name), *first) << v->name;
    if (v->name != "Earth") {
      EXPECT_EQ(oapiGetObjectByName(v->name.c_str()), *first) << v->name;
    }
  }
  sim::Simulation::swap_current(nullptr);
}

// The list itself, short (scanned) and longer (hashed): each name finds the first object added with
// it, by C string and by view alike, a name with more or fewer characters finds nothing, and emptied
// the list forgets every name.
TEST_F(WorldNames, ListFindsTheFirstOfEachNameAtAnySize) {
  struct Named {
    std::string name;
  };
  sim::NamedList<Named> list;
  const std::vector<std::string> names = {"a",   "b", "a",    "ab", "", std::string("a\0b", 3),
                                          "Pad", "b", "Pad-1"};
  for (size_t added = 0; added < names.size(); ++added) {
    list.push_back(std::make_unique<Named>(Named{names[added]}));
    for (size_t k = 0; k <= added; ++k) {
      SCOPED_TRACE(std::to_string(added) + " '" + names[k] + "'");
      size_t first = 0;
      while (names[first] != names[k]) ++first;
      EXPECT_EQ(list.find(std::string_view(names[k])), list[first].get());
      // A C string ends at its first NUL: "a\0b" asks for "a".
      const std::string c_name = names[k].c_str();
      size_t c_first = 0;
      while (c_first <= added && names[c_first] != c_name) ++c_first;
      EXPECT_EQ(list.find(names[k].c_str()), c_first <= added ? list[c_first].get() : nullptr);
    }
    EXPECT_EQ(list.find("Pa"), nullptr);
    EXPECT_EQ(list.find(std::string_view("Pad-12")), nullptr);
    EXPECT_EQ(list.find(static_cast<const char*>(nullptr)), nullptr);
  }
  list.clear();
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(list.find("a"), nullptr);
  list.push_back(std::make_unique<Named>(Named{"b"}));
  EXPECT_EQ(list.find("b"), list[0].get());
  EXPECT_EQ(list.find("a"), nullptr);
}

TEST_F(WorldNames, BasesFoundByNameOnTheirBodyOnly) {
  auto s = test_support::load(many_vessels(2));
  sim::Simulation::swap_current(s.get());
  sim::Body* earth = s->body("Earth");
  ASSERT_NE(earth, nullptr);
  ASSERT_FALSE(earth->bases.empty());
  for (const auto& b : earth->bases) {
    EXPECT_EQ(oapiGetBaseByName(earth, b->name.c_str()), b.get()) << b->name;
  }
  EXPECT_EQ(oapiGetBaseByName(earth, "Cape"), nullptr);
  EXPECT_EQ(oapiGetBaseByName(earth, "P0"), nullptr);  // a vessel is no base
  EXPECT_EQ(oapiGetBaseByName(s->body("Sun"), "Cape Canaveral"), nullptr);
  EXPECT_EQ(oapiGetBaseByName(s->vessel("P0"), "Cape Canaveral"), nullptr);
  EXPECT_EQ(oapiGetBaseByName(earth, nullptr), nullptr);
  sim::Simulation::swap_current(nullptr);
}

// The dump as write_dump hands it over, checked to come in pieces of bounded size.
std::string streamed(const sim::World& w) {
  std::string out;
  size_t largest = 0;
  sim::write_dump(w, [&](std::string_view piece) {
    out += piece;
    largest = std::max(largest, piece.size());
  });
  EXPECT_LT(largest, 2 * sim::kDumpPieceBytes);
  return out;
}

std::string whole(const sim::World& w) {
  return sim::dump_world(w).dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

// The streamed dump is the whole dump byte for byte: names with quotes, control bytes and bytes that
// are not UTF-8, numbers that are not finite, turbulence on and off, a log empty and not.
TEST_F(WorldNames, StreamedDumpIsTheWholeDump) {
  auto s = test_support::load(many_vessels(60));
  s->step(0.02);
  const std::string dumped = whole(*s);
  ASSERT_GT(dumped.size(), 4 * sim::kDumpPieceBytes);  // enough to come in several pieces
  EXPECT_EQ(streamed(*s), dumped);

  auto hostile = test_support::load(
      test_support::scenario("Pad \"one\"\\\x01\xFF:dorrick\n  STATUS Landed Earth\n  POS 0 0\nEND\n"
                             "P\xC3\x9C:dorrick\n  STATUS Landed Earth\n  POS 0.01 0\nEND\n"));
  hostile->log().clear();
  hostile->turbulence() = {sim::TurbulenceLevel::Intensity, 3.5};
  hostile->vessels()[1]->vel.x = std::nan("");
  EXPECT_EQ(streamed(*hostile), whole(*hostile));
  hostile->write_log("a line with \x02 and \xFE");
  hostile->turbulence() = {sim::TurbulenceLevel::Severe, 0.0};
  EXPECT_EQ(streamed(*hostile), whole(*hostile));
}

}  // namespace
