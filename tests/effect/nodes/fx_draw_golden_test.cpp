// The vertices and draw requests of the demo quad, oriented-quad and
// point-sprite effects after a few steps are pinned by a committed table;
// after an intended change regenerate it with
//   FX_DRAW_REGENERATE=1 build/release/effect_tests --gtest_filter=FxDrawGolden.*
// (it rewrites tests/effect/nodes/fx_draw_golden.txt) and review the diff.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "effect/nodes/fx_draw_fixture.h"

namespace {

using fx_draw_fixture::Build;
using fx_draw_fixture::DrawnNode;
using fx_draw_fixture::Pass;

// Both the effect sources and the golden table are resolved from here; without the variable, paths
// are relative to the working directory.
std::string SourceRoot() {
  const char* root = std::getenv("GAME_TEST_SOURCE_DIR");
  return root ? root : ".";
}

// Every drawn child (oriented quads, quads, point sprites) of the demo
// effect's root: three elements, five steps of 1/30 s, one pass through the
// node's loop.
void Dump(const std::string& file, std::ostringstream& out) {
  std::ifstream in(std::filesystem::path(SourceRoot()) / "data_src" / "effects" / file, std::ios::binary);
  ASSERT_TRUE(in) << file;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Build build;
  ASSERT_TRUE(build.Open(fx_tools::ParseEffectText(text))) << file;
  // The index counts skipped children too, and it sets the seed, the spawn mode and the printed
  // label. Inserting a child of any type therefore changes the output of every drawn child after
  // it.
  for (std::uint32_t i = 0;; ++i) {
    const std::uint32_t at = build.Child(i);
    if (!at) break;
    const std::uint32_t type = FxRecU32(build.blob.data() + at, 0);
    if (!fx_draw_fixture::FindDrawnKind(type)) continue;
    DrawnNode d;
    // Even children are spawned from group elements and odd ones built on transform blocks, so
    // both loop selectors are exercised. Three of the four element slots are used.
    ASSERT_TRUE(d.Create(&build, at, 4, 11 + i, i % 2 == 0)) << file << " child " << i;
    d.Run(3, 5, 1.0f / 30.0f);
    Pass p(4096);
    d.node.loop(&p.pass, &d.node);
    out << file << " child " << i << " type " << type << " requests " << p.Written() << "\n";
    for (std::uint32_t r = 0; r < p.Written(); ++r) {
      const FxDrawRequest& q = p.requests[r];
      out << "request " << q.kind << " " << q.offset << " " << q.vertex_count << " " << q.sort_key << "\n";
    }
    const std::uint32_t stride = d.node.material.vertex_stride;
    // A stride of 0 stops the loop before the division.
    for (std::uint32_t v = 0; stride && v < p.pass.used / stride; ++v) {
      out << "v";
      for (std::uint32_t w = 0; w < stride / 4; ++w) {
        const std::uint8_t* at_word = p.vertices.data() + std::size_t(v) * stride + 4 * w;
        // The fourth word is a packed colour. Printing it in hex keeps every bit and marks it for
        // exact comparison in the test below.
        if (w == 3) {
          std::uint32_t c;
          std::memcpy(&c, at_word, 4);
          char hex[16];
          std::snprintf(hex, sizeof hex, " 0x%08x", c);
          out << hex;
        } else {
          float f;
          std::memcpy(&f, at_word, 4);
          char number[32];
          std::snprintf(number, sizeof number, " %.7g", f);
          out << number;
        }
      }
      out << "\n";
    }
  }
}

TEST(FxDrawGolden, DemoQuadsAndPointsMatchTheTable) {
  std::ostringstream got;
  for (const char* file : {"quad_uv.fxt", "quad_layers.fxt", "points.fxt", "oriented_colours.fxt", "oriented_turns.fxt",
                           "oriented_turns_xyz.fxt", "oriented_turns_after.fxt"})
    Dump(file, got);
  const std::filesystem::path table = std::filesystem::path(SourceRoot()) / "tests" / "effect" / "nodes" /
                                      "fx_draw_golden.txt";
  // Any value of the variable, even an empty one, takes this path. It comes before the table is
  // opened for reading, so a missing table can be created; the skip then ends the test.
  if (std::getenv("FX_DRAW_REGENERATE")) {
    std::ofstream(table, std::ios::binary) << got.str();
    GTEST_SKIP() << "regenerated " << table;
  }
  std::ifstream in(table, std::ios::binary);
  ASSERT_TRUE(in) << table;
  std::istringstream run(got.str());
  std::string want_line, got_line;
  int line = 0;
  while (std::getline(in, want_line)) {
    ++line;
    ASSERT_TRUE(std::getline(run, got_line)) << "the run ends before line " << line;
    std::istringstream w(want_line), g(got_line);
    std::string wt, gt;
    while (w >> wt) {
      ASSERT_TRUE(g >> gt) << "line " << line << ": " << want_line;
      // Words and packed colours exactly, numbers within a small tolerance.
      char* end = nullptr;
      const double wv = std::strtod(wt.c_str(), &end);
      // A number must use up the whole token. strtod also reads hex, so the prefix check is
      // needed: for 0xff804020 the tolerance would be about 85732, hiding any change in the low
      // two bytes.
      const bool number = end && *end == 0 && wt.rfind("0x", 0) != 0;
      if (!number) {
        EXPECT_EQ(gt, wt) << "line " << line << ": " << want_line;
        continue;
      }
      const double gv = std::strtod(gt.c_str(), nullptr);
      // The tolerance is absolute up to magnitude 1 and relative above it: 2e-5 for 0.5, 4e-3 for
      // 200. A count such as 12 gets 2.4e-4, so integers that small must still match exactly.
      EXPECT_NEAR(gv, wv, 2e-5 * std::max(1.0, std::fabs(wv))) << "line " << line << ": " << want_line;
    }
    EXPECT_FALSE(g >> gt) << "line " << line << " has more words than the table";
  }
  EXPECT_FALSE(std::getline(run, got_line)) << "the run has more lines than the table";
  // If table and run were both empty, every check above would pass.
  EXPECT_GT(line, 0);
}

}  // namespace
