// Model meshes (kind G): counting and creation through the instance tree with
// models served by the test host, the requests and texture bindings per mesh,
// the element loops' instance records, index lists and mesh passes per draw
// buffer, the transform builders against hand-computed bases, and the open
// check of the transform type.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "effect/fx_model.h"
#include "effect/fx_shader_pack.h"
#include "effect/fx_tree_fixture.h"
#include "effect/machinery/fx_fields.h"
#include "effect/nodes/fx_draw_fixture.h"
#include "effect/nodes/fx_kind_g.h"

namespace {

using fx_tree_fixture::Emission;
using fx_tree_fixture::SetFloat;
using fx_tree_fixture::Tree;
namespace g = fx_kind_g;

// Turns model text into the binary form the test host serves. Empty text goes through the same
// path and stands for a model without meshes.
Bytes ModelOf(const std::string& text) { return fx_tools::WriteModelData(fx_tools::ParseModelText(text)); }

// Replaces one byte of a record whose words are keyed by the byte offset of their first byte. For
// at = 14 and v = 1 the word is the one at 12 and the shift is 16, so bits 16 to 23 become 1 and
// the word's other three bytes keep their values.
void SetByte(fx_tools::Record& r, std::uint32_t at, std::uint8_t v) {
  std::uint32_t& w = r.words[at & ~3u];
  w = (w & ~(0xFFu << (8 * (at & 3)))) | std::uint32_t(v) << (8 * (at & 3));
}
// The offset is in bytes, so the components land at at, at + 4 and at + 8.
void SetVec(fx_tools::Record& r, std::uint32_t at, float x, float y, float z) {
  SetFloat(r, at, x);
  SetFloat(r, at + 4, y);
  SetFloat(r, at + 8, z);
}

// Three elements born at once, living ten units, spread around the origin,
// coloured, with the given model and transform type.
fx_tools::Record MeshNode(const std::string& model, std::uint32_t transform_type = 1) {
  Emission m;
  m.count = 3;
  m.burst = 1;
  m.fixed_seed = 7;
  fx_tools::Record r = fx_tree_fixture::Node(6, m);
  // An empty name leaves the record without a model entry at all, which is how the left-out-node
  // test gets its "no model name" case.
  if (!model.empty()) r.names[g::kModelName] = model;
  r.words[g::kTransformType] = transform_type;
  r.words[g::kScaleMode] = 2;
  SetVec(r, g::kScale, 1, 1, 1);
  r.words[g::kTranslateMode] = 2;
  // Fills the second vector of the translate field, 12 bytes after the first. The position and
  // depth checks need elements that do not all sit on one spot.
  SetVec(r, g::kTranslate + 12, 2, 2, 2);
  r.words[g::kColourMode] = 1;
  // With the alpha of 0.75 below, the four channels all differ, so a swapped channel shows up when
  // the loop test reads the instance colours back.
  SetVec(r, g::kColourBase, 1, 0.5f, 0.25f);
  r.words[g::kAlphaMode] = 2;
  SetFloat(r, g::kAlphaBase, 0.75f);
  return r;
}

// Keeps an effect together with the name and bytes of the models its host must serve, so a test
// can still change the effect before it is built.
struct Scene {
  fx_tools::Effect effect;
  std::vector<std::pair<std::string, Bytes>> models;
};

// Name table 1 lists the models and table 0 the textures. The mesh node becomes the root's first
// child, which is why the tests find it as node 0.
Scene OneMeshNode(const fx_tools::Record& r, const std::string& model_text) {
  Scene s;
  s.effect.names[1] = {"rock"};
  s.effect.root.children.push_back(r);
  s.models.emplace_back("rock", ModelOf(model_text));
  return s;
}

// The models go to the host before the build, because creation looks them up by name and stores
// the model it found in the node's work block.
bool BuildScene(Tree& tree, const Scene& s, bool threaded = false) {
  for (const auto& [name, bytes] : s.models) tree.host.AddModel(name, bytes);
  return tree.Build(s.effect, threaded);
}

// The work block hangs off the draw node's extra pointer. It is null for a node that was left out
// for want of a usable model, so check it before use where that can happen.
FxModelWorkBlock* Work(Tree& tree, std::uint32_t i = 0) {
  return static_cast<FxModelWorkBlock*>(tree.Node<FxDrawNodeCore>(i)->draw.extra);
}

// The requests the nodes filed, in order: the resource list without the
// instance's shared vertex buffer and its texture table.
std::vector<FxResourceItem*> NodeRequests(FxParseContext& c) {
  // The list is circular and its head is itself a link, not an item, so the walk starts after the
  // head and ends on coming back to it.
  std::vector<FxResourceItem*> items;
  for (FxRingLink* l = c.resources->next; l != c.resources; l = l->next) {
    // The cast from link to item holds only while the link is the item's first member.
    auto* item = reinterpret_cast<FxResourceItem*>(l);
    if (item == c.vertex_item) continue;
    const FxReferenceArray* table = c.top.textures;
    // The texture table keeps its items in one array, so an address inside that half-open range
    // marks a texture the effect's name table filed, not one a mesh asked for.
    if (table && table->count && item >= table->items && item < table->items + table->count) continue;
    items.push_back(item);
  }
  return items;
}
// Keeps the filing order, so a test can compare the whole sequence mesh by mesh and not just the
// totals.
std::vector<std::uint32_t> RequestKinds(FxParseContext& c) {
  std::vector<std::uint32_t> kinds;
  for (FxResourceItem* item : NodeRequests(c)) kinds.push_back(item->kind);
  return kinds;
}
// Filing order survives the filter. For programs, vertex buffers and index buffers, entry j
// therefore belongs to mesh j; textures have no such match, since a mesh may file none or several.
std::vector<FxResourceItem*> Requests(FxParseContext& c, std::uint32_t kind) {
  std::vector<FxResourceItem*> items;
  for (FxResourceItem* item : NodeRequests(c))
    if (item->kind == kind) items.push_back(item);
  return items;
}

constexpr std::uint32_t P = kFxResourceProgram, V = kFxResourceVertexBuffer, I = kFxResourceIndexBuffer,
                        T = kFxResourceTexture;

// Threading doubles the draw buffers from 1 to 2. Per-element mode raises the passes per buffer
// from 1 to 3, one for each element the node can hold, while sorting changes neither number.
TEST(FxKindG, CountingMatchesCreationInEveryBufferAndDrawMode) {
  struct Case {
    bool threaded, per_element, sorted;
    std::uint32_t buffers, passes;
  } cases[] = {{false, false, false, 1, 1}, {true, false, false, 2, 1}, {false, true, false, 1, 3},
               {true, true, false, 2, 3},   {false, false, true, 1, 1}, {true, false, true, 2, 1}};
  for (const Case& c : cases) {
    fx_tools::Record r = MeshNode("rock");
    if (c.sorted) SetByte(r, g::kSorted, 1);
    Scene s = OneMeshNode(r, "mesh a - ffffffff quad 1\nmesh - - ffffffff disc 0.5 6\n");
    s.effect.element_sort = c.per_element;
    Tree tree;
    ASSERT_TRUE(BuildScene(tree, s, c.threaded)) << c.threaded << c.per_element;
    // Both byte budgets must end at exactly zero: a remainder means counting reserved more than
    // creation took. The two must change together whenever the node's allocations do.
    EXPECT_EQ(tree.root()->node_bytes_left, 0u) << c.threaded << c.per_element << c.sorted;
    EXPECT_EQ(tree.root()->second_bytes_left, 0u) << c.threaded << c.per_element << c.sorted;
    FxModelWorkBlock* w = Work(tree);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->buffer_count, c.buffers);
    EXPECT_EQ(w->pass_count, c.passes);
    // With two buffers the instance arrays must be distinct, or filling one buffer would overwrite
    // records still being read through the other.
    if (c.buffers == 2) {
      EXPECT_NE(w->instances[0], w->instances[1]);
    }
    const FxDrawNode& d = tree.Node<FxDrawNodeCore>(0)->draw;
    // Depth keys are memory that just the sorted loop needs, so their presence has to follow the
    // flag in counting as well as in creation.
    EXPECT_EQ(d.depth_keys != nullptr, c.sorted);
    EXPECT_EQ(d.material.primitive, 1u);
    EXPECT_EQ(d.builder, nullptr);
    // Per mesh a program, vertex and index request; the textured mesh its texture.
    EXPECT_EQ(RequestKinds(tree.context), (std::vector<std::uint32_t>{P, V, I, T, P, V, I}));
  }
}

// The comparisons are between addresses, not contents: the payloads point straight into the
// model's vertex and index data, so the model has to outlive the requests.
TEST(FxKindG, MeshRequestsCarryTheModelsData) {
  Tree tree;
  ASSERT_TRUE(
      BuildScene(tree, OneMeshNode(MeshNode("rock"), "mesh - - ffffffff quad 1\nmesh - - ffffffff ring 1 0.5 5\n")));
  FxModelWorkBlock* w = Work(tree);
  const void* model = w->model;
  ASSERT_EQ(FxModelMeshCount(model), 2);
  const auto programs = Requests(tree.context, P);
  const auto vertices = Requests(tree.context, V);
  const auto indices = Requests(tree.context, I);
  ASSERT_EQ(programs.size(), 2u);
  for (int j = 0; j < 2; ++j) {
    auto* p = static_cast<FxProgramRequest*>(programs[j]->payload);
    EXPECT_EQ(p->program_class, std::uint32_t(kFxProgramMesh));
    EXPECT_EQ(p->model, model);
    EXPECT_EQ(p->mesh, j);
    // The work block holds the address of the slot inside the request's payload, not a copy of its
    // value, so a program put there later is seen through the block. The vertex and index buffers
    // below work the same way.
    EXPECT_EQ(w->programs[j], &p->program);
    auto* v = static_cast<FxVertexPayload*>(vertices[j]->payload);
    EXPECT_EQ(v->size, FxModelMeshVertexCount(model, j) * FxModelMeshVertexStride(model, j));
    EXPECT_EQ(v->bytes, FxModelMeshVertices(model, j));
    EXPECT_EQ(w->vertex_buffers[j], &v->resource);
    auto* x = static_cast<FxIndexPayload*>(indices[j]->payload);
    EXPECT_EQ(x->count, FxModelMeshIndexCount(model, j));
    // The width is in bytes per index; two are enough for these small meshes.
    EXPECT_EQ(x->width, 2u);
    EXPECT_EQ(x->indices, FxModelMeshIndices(model, j));
    EXPECT_EQ(w->index_buffers[j], &x->resource);
  }
}

// A 16-bit index ends at 65535, so 69999 would wrap to 4463 and pick the wrong vertex. A mesh of
// this size has to keep four bytes per index.
TEST(FxKindG, ThirtyTwoBitIndicesForLargeMeshes) {
  fx_tools::Model big;
  fx_tools::ModelMesh m;
  m.positions.resize(70000, {0, 0, 0});
  m.positions[69999] = {1, 0, 0};
  m.positions[69998] = {0, 1, 0};
  // The one triangle uses the last two vertices, so the indices themselves need the wide form and
  // not just the vertex count.
  m.indices = {0, 69999, 69998};
  big.meshes.push_back(m);
  Scene s;
  s.effect.names[1] = {"rock"};
  s.effect.root.children.push_back(MeshNode("rock"));
  s.models.emplace_back("rock", fx_tools::WriteModelData(big));
  Tree tree;
  ASSERT_TRUE(BuildScene(tree, s));
  const auto indices = Requests(tree.context, I);
  ASSERT_EQ(indices.size(), 1u);
  auto* x = static_cast<FxIndexPayload*>(indices[0]->payload);
  EXPECT_EQ(x->width, 4u);
  ASSERT_EQ(x->count, 3u);
  // The payload's index pointer is not tied to one width, so the values are copied out as the
  // four-byte integers checked above.
  std::uint32_t read[3];
  std::memcpy(read, x->indices, sizeof read);
  EXPECT_EQ(read[1], 69999u);
  // At 32 bytes a vertex this comes to 2,240,000 bytes, which also shows that unreferenced
  // vertices are kept.
  EXPECT_EQ(static_cast<FxVertexPayload*>(Requests(tree.context, V)[0]->payload)->size, 70000u * 32u);
}

// A mesh that names no layer 0 texture gets no bindings, even for a layer 1 name of its own or the
// record's. For the other meshes a record name wins over the mesh's name, and a mesh files a
// request just for the names it supplies itself. With rec0 given, only mesh 0's "b" is left, hence
// one request.
TEST(FxKindG, TextureBindingsFollowTheRecordAndTheMeshNames) {
  // Mesh 0 names both layers, mesh 1 only layer 1, mesh 2 only layer 0.
  const std::string model = "mesh a b ffffffff quad 1\nmesh - b ffffffff quad 1\nmesh a - ffffffff quad 1\n";
  struct Case {
    const char* what;
    const char* layer0;  // record names; null for none
    const char* layer1;
    const char* names[3][2];  // binding names per mesh and layer; null: empty
    std::uint32_t texture_requests;
  } cases[] = {
      {"record names none", nullptr, nullptr, {{"a", "b"}, {nullptr, nullptr}, {"a", nullptr}}, 3},
      {"record names layer 0", "rec0", nullptr, {{"rec0", "b"}, {nullptr, nullptr}, {"rec0", nullptr}}, 1},
      {"record names both", "rec0", "rec1", {{"rec0", "rec1"}, {nullptr, nullptr}, {"rec0", "rec1"}}, 0},
      {"screen copy", "@backbuffer0", nullptr, {{"backbuffer0", "b"}, {nullptr, nullptr}, {"backbuffer0", nullptr}}, 1},
  };
  for (const Case& c : cases) {
    fx_tools::Record r = MeshNode("rock");
    // The address mode is set for layer 0 alone and the filter for layer 1 alone, so mixing up
    // either the layers or the two fields fails the checks below.
    r.words[g::kAddress0] = 1;
    r.words[g::kFilter1] = 1;
    if (c.layer0) r.names[g::kLayer0Name] = c.layer0;
    if (c.layer1) r.names[g::kLayer1Name] = c.layer1;
    Scene s = OneMeshNode(r, model);
    // Both record names must stand in the texture name table, since their bindings take their
    // holder from it. The screen copy is not listed there and has no holder.
    s.effect.names[0] = {"rec0", "rec1"};
    Tree tree;
    ASSERT_TRUE(BuildScene(tree, s)) << c.what;
    EXPECT_EQ(tree.root()->second_bytes_left, 0u) << c.what;
    EXPECT_EQ(Requests(tree.context, T).size(), c.texture_requests) << c.what;
    FxModelWorkBlock* w = Work(tree);
    for (int j = 0; j < 3; ++j)
      for (int l = 0; l < 2; ++l) {
        // The bindings are indexed by layer and then mesh, the reverse of the expected names in
        // the table above.
        const FxTextureBinding& b = w->bindings[l][j];
        const char* want = c.names[j][l];
        if (!want) {
          EXPECT_EQ(b.name, nullptr) << c.what << " mesh " << j << " layer " << l;
          EXPECT_EQ(b.holder, nullptr) << c.what << " mesh " << j << " layer " << l;
          continue;
        }
        ASSERT_NE(b.name, nullptr) << c.what << " mesh " << j << " layer " << l;
        EXPECT_STREQ(b.name, want) << c.what << " mesh " << j << " layer " << l;
        // The leading @ is dropped from the bound name and survives as the special flag.
        EXPECT_EQ(b.special, want == std::string("backbuffer0") ? 1 : 0) << c.what;
        EXPECT_EQ(b.address, l == 0 ? 1u : 0u) << c.what;
        EXPECT_EQ(b.filter, l == 1 ? 1u : 0u) << c.what;
        // A mesh's own name binds its request's slot; a record name the texture
        // table's slot (none for the screen copy).
        if (want == std::string("backbuffer0"))
          EXPECT_EQ(b.holder, nullptr) << c.what;
        else
          EXPECT_NE(b.holder, nullptr) << c.what << " mesh " << j << " layer " << l;
      }
  }
}

// The three cases fail at different steps: no name in the record, a listed name the host cannot
// serve, and a model that is found but holds no mesh. All must end in the same state, with the
// build still succeeding.
TEST(FxKindG, NodesWithoutAUsableModelAreLeftOutAlone) {
  struct Case {
    const char* what;
    std::string name;
    std::string model_text;
  } cases[] = {{"no model name", "", "mesh - - ffffffff quad 1\n"},
               {"a name the host lacks", "stone", "mesh - - ffffffff quad 1\n"},
               {"a model without meshes", "rock", ""}};
  for (const Case& c : cases) {
    Scene s = OneMeshNode(MeshNode(c.name), c.model_text);
    s.effect.names[1] = {"rock", "stone"};
    Emission quads;
    quads.interval_endless = true;
    // A healthy second node shows that leaving out the first does not disturb its neighbour, in
    // the request list or in the update.
    s.effect.root.children.push_back(fx_tree_fixture::Node(3, quads));
    Tree tree;
    ASSERT_TRUE(BuildScene(tree, s)) << c.what;
    EXPECT_EQ(tree.root()->node_bytes_left, 0u) << c.what;
    EXPECT_EQ(tree.root()->second_bytes_left, 0u) << c.what;
    auto* mesh = tree.Node<FxDrawNodeCore>(0);
    // A left-out node stays in the node list but has no work block and room for no elements, which
    // is what keeps its live count at zero in the update below.
    EXPECT_EQ(mesh->draw.extra, nullptr) << c.what;
    EXPECT_EQ(mesh->draw.element_capacity, 0u) << c.what;
    // Only the quads' program request was filed.
    EXPECT_EQ(RequestKinds(tree.context), (std::vector<std::uint32_t>{P})) << c.what;
    const std::uint32_t* results = tree.Update(0.5f);
    EXPECT_EQ(results[kFxResultKindG], 0u) << c.what;
    EXPECT_EQ(results[kFxResultKindB], 1u) << c.what;
  }
}

// One draw pass of the built node through its loop.
struct MeshPass {
  // The pass offers no vertex memory at all. Mesh loops write to the node's own instance records,
  // so they must still file their request with a capacity of zero.
  explicit MeshPass(std::uint32_t buffer, std::uint32_t element = 0) : p(0) {
    p.pass.vertices = nullptr;
    p.pass.capacity = 0;
    p.pass.buffer_index = buffer;
    p.pass.element_index = element;
  }
  // The payload is a mesh pass inside the node's work block, so the pointer refers to live data:
  // drawing the same buffer again rewrites what it shows.
  const FxMeshPass* Mesh(std::uint32_t r = 0) const { return static_cast<const FxMeshPass*>(p.requests[r].payload); }
  fx_draw_fixture::Pass p;
};

// The threaded build gives the node two draw buffers, and each is drawn once from the same update.
// Their contents must agree while their storage stays separate.
TEST(FxKindG, LoopsFillTheirBuffersRecordsListsAndPass) {
  Tree tree;
  ASSERT_TRUE(BuildScene(tree, OneMeshNode(MeshNode("rock"), "mesh - - ff8040ff quad 1\n"), true));
  // The loops draw live elements, so the burst has to be born by an update first.
  tree.Update(0.5f);
  FxDrawNode& d = tree.Node<FxDrawNodeCore>(0)->draw;
  ASSERT_EQ(d.live_count, 3u);
  FxModelWorkBlock* w = Work(tree);
  MeshPass first(0), second(1);
  d.loop(&first.p.pass, &d);
  d.loop(&second.p.pass, &d);
  for (MeshPass* m : {&first, &second}) {
    const std::uint32_t b = m == &first ? 0 : 1;
    ASSERT_EQ(m->p.Written(), 1u);
    const FxDrawRequest& r = m->p.requests[0];
    EXPECT_EQ(r.kind, std::uint32_t(kFxRequestMesh));
    // In a mesh request this field carries the number of elements, here the three live ones, not
    // the vertices of the mesh.
    EXPECT_EQ(r.vertex_count, 3u);
    EXPECT_EQ(r.offset, 0u);
    EXPECT_EQ(r.word2, 1u);
    const FxMeshPass* p = m->Mesh();
    EXPECT_EQ(p, &w->passes[b]) << "one pass per draw buffer";
    EXPECT_EQ(p->elements, w->instances[b]);
    EXPECT_EQ(p->order, w->index_lists[b]);
    EXPECT_EQ(p->element_count, 3u);
    EXPECT_EQ(p->model, w->model);
    EXPECT_EQ(p->falloff, w->shader_words);
    EXPECT_EQ(p->material, &d.material);
    for (std::uint32_t k = 0; k < 3; ++k) {
      const std::uint32_t i = w->index_lists[b][k];
      // The list holds element indices in draw order, while a record sits at its element's own
      // index. Reading the records by draw position k would pick the wrong one as soon as the live
      // order differs from the index order.
      EXPECT_EQ(i, std::uint32_t(d.live[k]));
      const FxMeshElement& e = w->instances[b][i];
      // Entries 12 to 14 of the world matrix are its translation, as the matrix is stored for row
      // vectors.
      for (int a = 0; a < 3; ++a) EXPECT_FLOAT_EQ(e.world[12 + a], d.elements[i].position[a]);
      EXPECT_FLOAT_EQ(e.world[15], 1.0f);
      EXPECT_FLOAT_EQ(e.world[0], 1.0f) << "scale 1, no turn: identity basis";
      EXPECT_FLOAT_EQ(e.world[5], 1.0f);
      EXPECT_FLOAT_EQ(e.world[10], 1.0f);
      EXPECT_FLOAT_EQ(e.world[3], 0.0f);
      EXPECT_FLOAT_EQ(e.colour[0], 1.0f);
      EXPECT_FLOAT_EQ(e.colour[1], 0.5f);
      EXPECT_FLOAT_EQ(e.colour[2], 0.25f);
      EXPECT_FLOAT_EQ(e.colour[3], 0.75f);
      EXPECT_FLOAT_EQ(e.registers[1][0], 1.0f) << "layer 0 UV matrix m00";
      EXPECT_FLOAT_EQ(e.registers[1][3], 1.0f) << "layer 0 UV matrix m11";
      EXPECT_FLOAT_EQ(e.registers[3][0], 1.0f) << "layer 0 colour scale";
    }
  }
  EXPECT_NE(first.Mesh(), second.Mesh());
  EXPECT_NE(w->instances[0], w->instances[1]);
  EXPECT_NE(w->index_lists[0], w->index_lists[1]);

  // An elements' positions move; drawing buffer 1 again leaves buffer 0's
  // records and pass as the draw of the last frame reads them.
  const float before = w->instances[0][w->index_lists[0][0]].world[12];
  tree.Update(0.5f);
  MeshPass again(1);
  d.loop(&again.p.pass, &d);
  EXPECT_FLOAT_EQ(w->instances[0][w->index_lists[0][0]].world[12], before);
  EXPECT_EQ(w->passes[0].elements, w->instances[0]);
}

// Here a call to the loop draws the single element named by the pass, so six calls fill the six
// passes of two buffers with three elements each.
TEST(FxKindG, PerElementModeFillsOnePassPerElement) {
  Scene s = OneMeshNode(MeshNode("rock"), "mesh - - ffffffff quad 1\n");
  s.effect.element_sort = 1;
  Tree tree;
  ASSERT_TRUE(BuildScene(tree, s, true));
  tree.Update(0.5f);
  FxDrawNode& d = tree.Node<FxDrawNodeCore>(0)->draw;
  FxModelWorkBlock* w = Work(tree);
  ASSERT_EQ(w->pass_count, 3u);
  for (std::uint32_t b = 0; b < 2; ++b)
    for (std::uint32_t i = 0; i < 3; ++i) {
      MeshPass m(b, i);
      d.loop(&m.p.pass, &d);
      ASSERT_EQ(m.p.Written(), 1u);
      EXPECT_EQ(m.p.requests[0].sort_key, 0.0f);
      EXPECT_EQ(m.p.requests[0].vertex_count, 1u);
      const FxMeshPass* p = m.Mesh();
      // Passes are laid out buffer by buffer: element 2 of buffer 1 uses pass 1 * 3 + 2 = 5.
      EXPECT_EQ(p, &w->passes[b * 3 + i]);
      // The pass borrows one slot of its buffer's index list, and slot i holds i itself. Passes of
      // one buffer therefore never share a slot, and earlier ones stay valid while later ones are
      // filled.
      EXPECT_EQ(p->order, w->index_lists[b] + i);
      EXPECT_EQ(*p->order, i);
      EXPECT_EQ(p->element_count, 1u);
      EXPECT_EQ(p->element_capacity, 3u);
    }
  // With three elements the valid indices are 0 to 2, so 3 is the first one the loop has to turn
  // away.
  MeshPass outside(0, 3);
  d.loop(&outside.p.pass, &d);
  EXPECT_EQ(outside.p.Written(), 0u) << "an element index past the capacity draws nothing";
}

// The keys are computed again here from the pass's own view, so the order is checked against the
// depths and not against the loop's stored keys. Equal depths may come in either order.
TEST(FxKindG, SortedLoopListsElementsByDepth) {
  fx_tools::Record r = MeshNode("rock");
  SetByte(r, g::kSorted, 1);
  Tree tree;
  ASSERT_TRUE(BuildScene(tree, OneMeshNode(r, "mesh - - ffffffff quad 1\n")));
  tree.Update(0.5f);
  FxDrawNode& d = tree.Node<FxDrawNodeCore>(0)->draw;
  MeshPass m(0);
  d.loop(&m.p.pass, &d);
  ASSERT_EQ(m.p.Written(), 1u);
  const FxMeshPass* p = m.Mesh();
  ASSERT_EQ(p->element_count, 3u);
  float last = -1e30f;
  for (std::uint32_t k = 0; k < 3; ++k) {
    const float depth = FxViewDepthKey(m.p.pass.view, d.elements[p->order[k]].position);
    EXPECT_GE(depth, last);
    last = depth;
  }
}

// Types 2, 4 and 5 split further: type 2 by the option and, for option 1, by whether either flag
// is set; types 4 and 5 by the flags, where euler wins over second, as mode 11 shows. Type 6 falls
// back to mode 0, though opening an effect refuses it beforehand.
TEST(FxKindG, TransformTypeSelectsItsMode) {
  struct Case {
    std::uint32_t type, option;
    std::uint8_t euler, second;
    std::uint32_t mode;
  } cases[] = {{0, 0, 0, 0, 3},  {1, 0, 1, 1, 1},  {2, 1, 0, 0, 5},  {2, 1, 1, 0, 6},  {2, 1, 0, 1, 6},
               {2, 0, 0, 0, 7},  {2, 2, 0, 1, 8},  {3, 0, 1, 0, 9},  {4, 0, 0, 0, 10}, {4, 0, 1, 1, 11},
               {4, 0, 0, 1, 12}, {5, 0, 0, 0, 13}, {5, 0, 1, 0, 14}, {5, 0, 0, 1, 15}, {6, 0, 0, 0, 0}};
  // A raw zeroed record is enough, since selection reads its fields by byte offset. It must be
  // long enough to hold both the type and the option.
  std::vector<std::uint8_t> record(2048, 0);
  for (const Case& c : cases) {
    std::memcpy(record.data() + g::kTransformType, &c.type, 4);
    std::memcpy(record.data() + g::kTransformOption, &c.option, 4);
    const FxInstallCursor cursor = FxMakeInstallCursor(nullptr, record.data(), c.euler, c.second);
    EXPECT_EQ(FxKindGSelectTransformMode(cursor), c.mode) << c.type << " " << c.option;
  }
}

// The basis a builder leaves for a hand-made apply context: camera at
// (0, 0, -5) looking down +z, element at the origin.
struct Basis {
  // Three rows of three, where row k is where the element's local axis k ends up, with the scale
  // already applied.
  float rows[9];
};
// Runs one builder outside the tree and returns the basis it wrote. Arguments left out mean no
// motion, a reference point at the origin, an identity parent and the fixture's own camera.
Basis Build(void (*builder)(FxApplyContext*), FxVec3 angles, FxVec3 scale, FxVec3 direction = {0, 0, 0},
            FxVec3 reference = {0, 0, 0}, const float* parent = nullptr, const float* camera = nullptr) {
  fx_draw_fixture::Pass pass(0);
  if (camera) std::memcpy(pass.pass.camera, camera, sizeof pass.pass.camera);
  static const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  static const float kOnes[3] = {1, 1, 1};
  std::uint8_t stream[24] = {};
  // The builders read the direction of motion from the element's stream, 12 bytes in, so it goes
  // there and not into the context.
  std::memcpy(stream + 12, &direction, 12);
  FxApplyContext c{};
  c.head.stream = stream;
  c.draw_pass = &pass.pass;
  c.parent_basis = parent ? parent : kIdentity;
  c.parent_scale = kOnes;
  FxPut(c.rotation, angles);
  FxPut(c.scale, scale);
  FxPut(c.reference_point, reference);
  builder(&c);
  Basis b;
  std::memcpy(b.rows, c.quad_basis, sizeof b.rows);
  return b;
}

TEST(FxKindG, TransformBuildersMatchHandComputedBases) {
  // The float nearest to 90 degrees does not give a cosine of exactly zero, which is why the bases
  // are compared with a tolerance.
  const float q = 1.5707964f;  // 90 degrees
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  // From straight above, the line to the camera is parallel to the world's up axis, so no sideways
  // axis can be derived from the two. This drives the builders into their degenerate branches.
  const float above[16] = {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 5, 0, 1};  // camera at +y looking down
  // Scale multiplies whole rows: a turn of 90 degrees about z sends x to y, so a scale of 2 on x
  // gives a first row of 0, 2, 0. The motion builders align the second row with the motion: moving
  // along +x makes it 1, 0, 0. A zero direction leaves all nine entries zero.
  struct Case {
    const char* what;
    Basis got;
    float want[9];
  } cases[] = {
      {"euler: S Rz(90)", Build(&FxKindGTransformEuler, {0, 0, q}, {2, 1, 1}), {0, 2, 0, -1, 0, 0, 0, 0, 1}},
      {"euler: S Rz Rx Ry", Build(&FxKindGTransformEuler, {q, q, 0}, {1, 1, 1}), {0, 0, -1, 1, 0, 0, 0, -1, 0}},
      {"screen: camera axes", Build(&FxKindGTransformScreen, {0, 0, 0}, {2, 3, 4}), {2, 0, 0, 0, 3, 0, 0, 0, 4}},
      {"face camera", Build(&FxKindGTransformFaceCamera, {0, 0, 0}, {1, 2, 1}), {-1, 0, 0, 0, 2, 0, 0, 0, -1}},
      {"face away, world up",
       Build(&FxKindGTransformFaceCameraWorldUp, {0, 0, 0}, {1, 1, 1}),
       {1, 0, 0, 0, 1, 0, 0, 0, 1}},
      {"face away, camera straight above",
       Build(&FxKindGTransformFaceCameraWorldUp, {0, 0, q}, {1, 1, 1}, {}, {}, identity, above),
       {0, 1, 0, -1, 0, 0, 0, 0, 1}},
      {"face point",
       Build(&FxKindGTransformFacePoint, {0, 0, 0}, {1, 1, 1}, {}, {5, 0, 0}),
       {0, 0, -1, 0, 1, 0, 1, 0, 0}},
      {"axial", Build(&FxKindGTransformAxial, {0, 0, 0}, {2, 1, 3}), {-2, 0, 0, 0, 1, 0, 0, 0, -3}},
      {"motion along +x under the parent",
       Build(&FxKindGTransformMotion, {0, 0, 0}, {1, 1, 1}, {1, 0, 0}),
       {0, -1, 0, 1, 0, 0, 0, 0, 1}},
      {"motion against the parent's y",
       Build(&FxKindGTransformMotion, {0, 0, 0}, {1, 1, 1}, {0, -1, 0}),
       {-1, 0, 0, 0, -1, 0, 0, 0, 1}},
      {"motion along the parent's y",
       Build(&FxKindGTransformMotion, {0, 0, 0}, {1, 1, 1}, {0, 1, 0}),
       {1, 0, 0, 0, 1, 0, 0, 0, 1}},
      {"world motion straight down",
       Build(&FxKindGTransformMotionWorld, {0, 0, 0}, {2, 1, 1}, {0, -1, 0}),
       {-2, 0, 0, 0, -1, 0, 0, 0, 1}},
      {"world motion straight up, X-Y-Z",
       Build(&FxKindGTransformMotionWorldXyz, {0, 0, q}, {1, 1, 1}, {0, 1, 0}),
       {0, 1, 0, -1, 0, 0, 0, 0, 1}},
      {"no motion collapses",
       Build(&FxKindGTransformMotionWorld, {0, 0, 0}, {1, 1, 1}, {0, 0, 0}),
       {0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"motion facing the camera",
       Build(&FxKindGTransformMotionFacing, {0, 0, 0}, {1, 1, 1}, {1, 0, 0}),
       {0, 1, 0, 1, 0, 0, 0, 0, -1}},
      {"world motion turned to the camera",
       Build(&FxKindGTransformMotionFacingWorld, {0, 0, 0}, {1, 1, 1}, {1, 0, 0}),
       {0, 1, 0, 1, 0, 0, 0, 0, -1}},
      {"camera on the line of motion",
       Build(&FxKindGTransformMotionFacing, {0, 0, 0}, {1, 1, 1}, {0, 1, 0}, {}, identity, above),
       {0, 0, 0, 0, 1, 0, 0, 0, 0}},
  };
  for (const Case& c : cases)
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(c.got.rows[k], c.want[k], 1e-5f) << c.what << " entry " << k;
}

// A file that cannot be opened yields an empty string and not an error, so a caller that depends
// on the text has to check for that.
std::string DemoSource(const std::string& file) {
  const char* root = std::getenv("GAME_TEST_SOURCE_DIR");
  std::ifstream in(std::filesystem::path(root ? root : ".") / "data_src" / "effects" / file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(FxKindG, DemoMeshEffectsBuildPlayAndDrawEveryNode) {
  for (const char* file : {"mesh_debris.fxt", "mesh_ring.fxt"}) {
    const std::string source = DemoSource(file);
    ASSERT_FALSE(source.empty()) << file;
    Tree tree;
    // Both models are offered for either effect; the effect's own names decide which are used.
    tree.host.AddModel("rock", ModelOf(DemoSource("rock.fxm")));
    tree.host.AddModel("ring", ModelOf(DemoSource("ring.fxm")));
    ASSERT_TRUE(tree.Build(fx_tools::ParseEffectText(source))) << file;
    EXPECT_EQ(tree.root()->node_bytes_left, 0u) << file;
    EXPECT_EQ(tree.root()->second_bytes_left, 0u) << file;
    tree.Update(0.25f);
    const FxNodeList* nodes = tree.root()->nodes;
    ASSERT_GE(nodes->count, 2u) << file;
    for (std::uint32_t i = 0; i < nodes->count; ++i) {
      // The cast takes every node of these effects to be a draw node, so a demo file given a node
      // of another sort would not suit this loop.
      FxDrawNode& d = tree.Node<FxDrawNodeCore>(i)->draw;
      ASSERT_NE(d.extra, nullptr) << file << " node " << i;
      ASSERT_GT(d.live_count, 0u) << file << " node " << i;
      MeshPass m(0);
      d.loop(&m.p.pass, &d);
      ASSERT_EQ(m.p.Written(), 1u) << file << " node " << i;
      EXPECT_EQ(m.Mesh()->element_count, d.live_count) << file << " node " << i;
      // Every live element has a basis: no transform collapsed it.
      const FxMeshElement& e = m.Mesh()->elements[m.Mesh()->order[0]];
      float sum = 0;
      // Entries 0 to 10 take in the basis but stop short of the translation, so an element that is
      // merely displaced does not pass. Absolute values keep entries of opposite sign from
      // cancelling out.
      for (int k = 0; k < 11; ++k) sum += std::fabs(e.world[k]);
      EXPECT_GT(sum, 0.0f) << file << " node " << i;
    }
  }
}

// Type 5 is the last one accepted and 6 the first refused. The value with all bits set would be -1
// in a signed comparison and slip under the limit, so it pins the check to unsigned.
TEST(FxKindG, OpenRefusesTransformTypesAboveFive) {
  for (std::uint32_t type : {5u, 6u, 0xFFFFFFFFu}) {
    fx_tools::Effect e;
    e.root.children.push_back(MeshNode("rock", type));
    e.names[1] = {"rock"};
    Bytes blob = fx_tools::WriteEffectData(e);
    EXPECT_EQ(FxPrepareEffectData(blob.data(), blob.size(), "test"), type <= 5) << type;
  }
}

}  // namespace
