// Strips in the instance tree: counting matches creation, slots start their
// strips and run their timers, the demo trail and ribbons play and draw one
// never-merged request per strip node in both draw orders, each strip
// spanning the arc its frame swept.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "effect/fx_tree_fixture.h"
#include "effect/nodes/fx_kind_e.h"

namespace {

using fx_tree_fixture::Tree;

fx_tools::Effect Demo(const char* name) {
  const char* root = std::getenv("GAME_TEST_SOURCE_DIR");
  EXPECT_NE(root, nullptr);
  std::ifstream in(std::filesystem::path(root ? root : ".") / "data_src" / "effects" / name, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return fx_tools::ParseEffectText(text);
}

struct Recorded {
  std::uint32_t requests = 0, strip_requests = 0, strip_vertices = 0, used = 0;
  // The smallest of the strips' spans: each strip's widest side of the box
  // around its vertex positions. A strip whose points and sides collapsed
  // (a parent of scale 0, a frame that never turns) spans next to nothing.
  float narrowest_span = 0;
};

Recorded Record(Tree& tree) {
  auto* payload = static_cast<FxVertexPayload*>(tree.context.vertex_item->payload);
  std::vector<std::uint8_t> vertices(payload->size);
  FxRecordContext r{};
  const float camera[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -6, 1};
  const float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 6, 1};
  std::memcpy(r.pass.camera, camera, sizeof camera);
  r.pass.view = view;
  r.pass.vertices = vertices.data();
  r.pass.capacity = payload->size;
  FxPassBuffer& buffer = tree.context.buffers[0];
  buffer.count = 0;
  buffer.element_count = 0;
  FxRootRecord(tree.root(), &r, &buffer, nullptr);
  Recorded out;
  out.requests = static_cast<std::uint32_t>(r.pass.commands - tree.root()->requests);
  out.used = r.pass.used;
  for (std::uint32_t i = 0; i < out.requests; ++i) {
    const FxDrawRequest& q = tree.root()->requests[i];
    if (q.kind != kFxRequestUnmerged) continue;
    out.strip_requests += 1;
    out.strip_vertices += q.vertex_count;
    const std::uint32_t stride = static_cast<const FxMaterial*>(q.payload)->vertex_stride;
    float low[3] = {1e9f, 1e9f, 1e9f}, high[3] = {-1e9f, -1e9f, -1e9f};
    for (std::uint32_t v = 0; v < q.vertex_count; ++v) {
      float p[3];
      std::memcpy(p, vertices.data() + q.offset + std::size_t(v) * stride, sizeof p);
      for (int k = 0; k < 3; ++k) {
        low[k] = std::min(low[k], p[k]);
        high[k] = std::max(high[k], p[k]);
      }
    }
    const float span = std::max({high[0] - low[0], high[1] - low[1], high[2] - low[2]});
    out.narrowest_span = out.strip_requests == 1 ? span : std::min(out.narrowest_span, span);
  }
  return out;
}

TEST(FxKindETree, DemoTrailAndRibbonsPlayAndDrawOneRequestPerStripNode) {
  // The trail lives a second with a point every 0.125 s; each ribbon two
  // seconds with one every 0.05 s. By frame 90 both frames have turned
  // through well over a radian at radius 1.2 or more.
  struct Case {
    const char* file;
    std::uint32_t strip_nodes, points;
  };
  for (const Case& c : {Case{"trail.fxt", 1, 7}, Case{"ribbon.fxt", 3, 3 * 30}}) {
    for (std::uint8_t sort : {0, 1}) {
      SCOPED_TRACE(std::string(c.file) + (sort ? " sorted" : ""));
      fx_tools::Effect e = Demo(c.file);
      e.names[0].clear();  // the textures are the set's; drawing does not need them
      e.element_sort = sort;
      Tree tree;
      ASSERT_TRUE(tree.Build(e));
      EXPECT_EQ(tree.root()->node_bytes_left, 0u) << "counting and creation agree";
      EXPECT_EQ(tree.root()->second_bytes_left, 0u);
      std::uint32_t most = 0;
      bool drawn = false;
      for (int frame = 0; frame < 60 * 12 && !tree.Finished(); ++frame) {
        const std::uint32_t* results = tree.Update(1.0f / 60.0f);
        most = std::max(most, results[kFxResultKindE]);
        if (frame == 90) {
          const Recorded r = Record(tree);
          EXPECT_EQ(r.strip_requests, c.strip_nodes);
          EXPECT_GT(r.strip_vertices, 4 * c.strip_nodes);
          EXPECT_GT(r.narrowest_span, 1.0f) << "every strip spans its arc";
          EXPECT_LE(r.used, static_cast<FxVertexPayload*>(tree.context.vertex_item->payload)->size);
          drawn = true;
        }
      }
      EXPECT_TRUE(drawn);
      EXPECT_GE(most, c.points) << "points live at once";
      EXPECT_TRUE(tree.Finished()) << "the swing ends and its strips die out";
    }
  }
}

}  // namespace
