// Strips in the instance tree: counting matches creation, slots start their
// strips and run their timers, the demo trail and ribbons play and draw one
// never-merged request per strip node in both draw orders.
#include <gtest/gtest.h>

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
  }
  return out;
}

TEST(FxKindETree, DemoTrailAndRibbonsPlayAndDrawOneRequestPerStripNode) {
  struct Case {
    const char* file;
    std::uint32_t strip_nodes;
  };
  for (const Case& c : {Case{"trail.fxt", 1}, Case{"ribbon.fxt", 3}}) {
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
          EXPECT_LE(r.used, static_cast<FxVertexPayload*>(tree.context.vertex_item->payload)->size);
          drawn = true;
        }
      }
      EXPECT_TRUE(drawn);
      EXPECT_GT(most, 20u * c.strip_nodes) << "points live at once";
      EXPECT_TRUE(tree.Finished()) << "the swing ends and its strips die out";
    }
  }
}

}  // namespace
