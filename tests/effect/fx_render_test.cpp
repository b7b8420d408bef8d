// The render context on the recording device: the frame bracket, GPU objects
// with their counts and keys, the allocator's memory kinds, the ring sort, and
// the pass recorders' merging.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "effect/fx_passes.h"
#include "effect/fx_render.h"
#include "effect/fx_runtime_core.h"
#include "effect/fx_test_host.h"
#include "platform/gfx/device.h"
#include "support/log_capture.h"

namespace {

// The fixture attaches one render context to a recording device and keeps both for a single test.
// TearDown runs before the members are destroyed, so the context goes while device_ and host_ are
// still alive. host_ is declared first and is therefore destroyed last.
class FxRender : public ::testing::Test {
 protected:
  // Attaching may itself reach the device, so the recording is drained at the end and a test sees
  // only the calls it caused. A failed ASSERT here skips the test body, but TearDown still runs.
  void SetUp() override {
    gfx::DeviceDesc d;
    d.present.back_buffer_width = 64;
    d.present.back_buffer_height = 64;
    device_ = gfx::Device::Create(d);
    ASSERT_TRUE(device_);
    context_ = FxCreateRenderContext(&FxGetAllocator());
    ASSERT_NE(context_, nullptr);
    ASSERT_TRUE(FxRenderContextAttach(context_, device_.get()));
    device_->Finish();
    device_->TakeRecording();
  }
  // context_ can be null here, because a test that destroys the context itself clears the pointer.
  // The block count is read only after the destroy, so any heap block the test or the context left
  // behind fails the test.
  void TearDown() override {
    FxDestroyRenderContext(context_);
    EXPECT_EQ(host_.live_blocks(), 0u);
  }
  // Taking empties the recording, so each result holds only the calls since the previous take.
  // FrameBracketAndAttach depends on that when it expects no BeginScene after an earlier frame had
  // one.
  std::vector<std::string> Calls() {
    device_->Finish();
    return device_->TakeRecording();
  }

  FxTestHost host_;
  std::unique_ptr<gfx::Device> device_;
  FxRenderContext* context_ = nullptr;
};

// True when at least one line contains the piece anywhere in it, so a call matches whatever
// arguments are recorded with it. An empty list gives false.
bool Has(const std::vector<std::string>& lines, const std::string& piece) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& l) { return l.find(piece) != std::string::npos; });
}

TEST_F(FxRender, FrameBracketAndAttach) {
  FxSetBlendMode(context_, 3);
  FxRenderContextBeginFrame(context_);
  EXPECT_EQ(context_->applied_valid, 0);
  FxRenderContextEndFrame(context_);
  const auto calls = Calls();
  EXPECT_TRUE(Has(calls, "BeginScene"));
  EXPECT_TRUE(Has(calls, "EndScene"));
  // The applied block is filled by hand so that the reset has something to clear; without these
  // two writes the zeros expected below could simply be left over from the frame before.
  context_->applied.blend = 2;
  context_->applied_valid = 1;
  FxRenderContextResetFrame(context_);
  EXPECT_EQ(context_->applied_valid, 0);
  EXPECT_EQ(context_->requested.blend, 0u);
  EXPECT_EQ(context_->applied.blend, 0u);

  // Attaching without a device answers false but still clears both blocks;
  // the frame calls then reach no device.
  FxSetCullMode(context_, 1);
  // The cull mode requested just above must read 0 afterwards, which shows that the clearing
  // happens even on the failing path.
  EXPECT_FALSE(FxRenderContextAttach(context_, nullptr));
  EXPECT_EQ(context_->requested.cull, 0u);
  FxRenderContextBeginFrame(context_);
  FxRenderContextEndFrame(context_);
  EXPECT_FALSE(Has(Calls(), "BeginScene"));
  // A context that lost its device can be attached again. The two calls after it check that a null
  // context is accepted by both ends of the bracket.
  EXPECT_TRUE(FxRenderContextAttach(context_, device_.get()));
  FxRenderContextBeginFrame(nullptr);
  FxRenderContextEndFrame(nullptr);
}

// A new reference starts with a count of 1 and is found by its key. Release takes one off the
// count and destroys the object when the last holder lets go.
TEST_F(FxRender, TextureReferencesShareByKeyAndGoWithTheirLastRelease) {
  gfx::Texture* texture = FxTestHost::FakeTexture(3);
  FxGpuTextureRef* ref = FxCreateTextureRef(context_, 0x1234, texture);
  ASSERT_NE(ref, nullptr);
  EXPECT_EQ(FxCreateTextureRef(context_, 0x99, nullptr), nullptr);
  // With a single object in the ring, a search that returned the only entry without comparing keys
  // would pass the next check but fail this one.
  EXPECT_EQ(FxFindTextureRef(context_, 0x1235), nullptr) << "one object of another key";
  ASSERT_EQ(FxFindTextureRef(context_, 0x1234), ref);
  // A second holder raises the count from 1 to 2, so the release below brings it back to 1 and the
  // reference must stay listed.
  ++ref->head.count;
  FxReleaseTextureRef(ref);
  EXPECT_TRUE(FxTextureRefListed(context_, ref));
  EXPECT_EQ(ref->head.count, 1u);
  // The count is unsigned: a release that subtracted first and then tested for 0 would wrap around
  // and leave the reference in the ring.
  ref->head.count = 0;  // a count of 0 destroys as well
  FxReleaseTextureRef(ref);
  EXPECT_EQ(FxFindTextureRef(context_, 0x1234), nullptr);
  FxReleaseTextureRef(nullptr);
}

TEST_F(FxRender, BuffersAndProgramsLiveOnTheDeviceUntilReleased) {
  // Counts are compared with this starting value, since the attached context may already hold pool
  // resources of its own.
  const std::uint32_t base = device_->DefaultPoolCount();
  FxGpuBuffer* dynamic = FxCreateDynamicVertexBuffer(context_, 0, 1024);
  ASSERT_NE(dynamic, nullptr);
  // A dynamic buffer is kept as two copies, hence two pool resources for one object. The second
  // argument of lock and unlock picks the copy, so 0 and 1 are valid and 2 yields null.
  EXPECT_EQ(device_->DefaultPoolCount(), base + 2);
  void* p = FxGpuBufferLock(dynamic, 1);
  ASSERT_NE(p, nullptr);
  FxGpuBufferUnlock(dynamic, 1);
  EXPECT_EQ(FxGpuBufferLock(dynamic, 2), nullptr);
  const std::uint8_t bytes[16] = {1};
  FxGpuBuffer* fixed = FxCreateStaticVertexBuffer(context_, 0, sizeof bytes, bytes);
  ASSERT_NE(fixed, nullptr);
  EXPECT_EQ(FxCreateStaticVertexBuffer(context_, 0, 16, nullptr), nullptr) << "no bytes";
  const std::uint32_t indices[3] = {0, 1, 2};
  FxGpuIndexBuffer* index = FxCreateIndexBuffer(context_, 0, 3, 4, indices);
  ASSERT_NE(index, nullptr);
  // The length is in bytes: 3 indices of 4 bytes each make 12.
  EXPECT_EQ(index->length, 12u);
  EXPECT_EQ(FxCreateIndexBuffer(context_, 0, 3, 4, nullptr), nullptr);
  // A buffer the device refuses leaves nothing behind.
  EXPECT_EQ(FxCreateDynamicVertexBuffer(context_, 0, 0x20000000), nullptr);
  // The dynamic buffer accounts for two and the static and index buffers for the other two. The
  // three refused creations, two without data and one too large, add nothing.
  EXPECT_EQ(device_->DefaultPoolCount(), base + 4);

  const gfx::VertexElement decl[] = {{0, 0, gfx::DeclType::Float3, 0, gfx::DeclUsage::Position, 0}, gfx::kDeclEnd};
  const char vs[] = "void main() {}";
  // The key packs two numbers into one word, here 3 in the upper half and 7 in the lower, giving
  // 0x30007. The source lengths leave out the terminating zero, so sizeof minus 1 passes 14
  // characters.
  FxProgramDesc desc{(3u << 16) | 7u, vs, sizeof vs - 1, vs, sizeof vs - 1, decl};
  FxGpuProgram* program = FxCreateProgram(context_, desc);
  ASSERT_NE(program, nullptr);
  EXPECT_EQ(FxFindProgram(context_, (3u << 16) | 7u), program);
  const char broken[] = "#error no";
  // The vertex source is the valid one from above, so creation gets past it and fails on the pixel
  // source. The lookup that follows shows that the half-built program was not left in the ring.
  FxProgramDesc bad{1, vs, sizeof vs - 1, broken, sizeof broken - 1, decl};
  EXPECT_EQ(FxCreateProgram(context_, bad), nullptr) << "a failed pixel shader fails the program";
  EXPECT_EQ(FxFindProgram(context_, 1), nullptr);

  FxReleaseVertexBuffer(dynamic);
  FxReleaseVertexBuffer(fixed);
  FxReleaseIndexBuffer(index);
  FxReleaseProgram(program);
  // Every object made in this test has been released once, which is enough because each still had
  // its initial count. The pool must be back at its starting value and the program ring empty.
  EXPECT_EQ(device_->DefaultPoolCount(), base);
  EXPECT_TRUE(FxRingEmpty(&context_->programs));
}

// Destroying the context does not wait for counts to reach zero: it frees the remaining buffer,
// hands the texture back to the host and logs a warning about objects still held.
TEST_F(FxRender, DestroyingTheContextReleasesWhatIsLeft) {
  const std::uint32_t base = device_->DefaultPoolCount();
  host_.AddTexture("left");
  FxGpuBuffer* b = FxCreateDynamicVertexBuffer(context_, 0, 64);
  ASSERT_NE(b, nullptr);
  // With the count at 2, one ordinary release would not destroy this buffer, so only the context's
  // own clean-up can bring the pool back to base.
  ++b->head.count;  // an instance that was never released
  ASSERT_NE(FxCreateTextureRef(context_, 5, FxTestHost::FakeTexture(1)), nullptr);
  LogCapture log;
  FxDestroyRenderContext(context_);
  // Cleared so that TearDown does not destroy the same context a second time.
  context_ = nullptr;
  EXPECT_EQ(device_->DefaultPoolCount(), base);
  EXPECT_EQ(host_.Count("release texture left"), 1) << "the host gets its texture back";
  EXPECT_TRUE(log.Has(LogLevel::Warn, {"still in use"}));
}

TEST_F(FxRender, ContextCreationNeedsMemory) {
  // The value is the number of coming allocations that fail. It is used up by the next call, which
  // is why it is set again before the texture reference is tried.
  host_.failing_allocations = 1;
  EXPECT_EQ(FxCreateRenderContext(&FxGetAllocator()), nullptr);
  EXPECT_EQ(FxCreateRenderContext(nullptr), nullptr);
  host_.failing_allocations = 1;
  EXPECT_EQ(FxCreateTextureRef(context_, 1, FxTestHost::FakeTexture(1)), nullptr);
}

// The allocator's kinds do not match the heap numbers: kind 1 goes to heap 2 and kind 2 to heap 1.
// Each replacement callback returns the address of its own counter, so the returned pointer tells
// which heap was called.
TEST(FxAllocatorKinds, KindsGoToTheirHeaps) {
  FxTestHost host;
  // Static because the callbacks are lambdas without captures, as conversion to a plain function
  // pointer requires; they can reach a static but not a local.
  static int calls[3];
  FxHostServices& s = FxServices();
  s.heap_alloc[1] = [](std::uint32_t, std::uint32_t, void*) -> void* { return ++calls[1], &calls[1]; };
  s.heap_alloc[2] = [](std::uint32_t, std::uint32_t, void*) -> void* { return ++calls[2], &calls[2]; };
  FxAllocator& a = FxGetAllocator();
  EXPECT_EQ(a.Alloc(1, 8, 4), &calls[2]);
  EXPECT_EQ(a.Alloc(2, 8, 4), &calls[1]);
  EXPECT_EQ(a.Alloc(3, 8, 4), nullptr);
  EXPECT_EQ(calls[1] + calls[2], 2) << "kind 3 calls nothing";
  // The pointer comes from no heap, so this is only valid because a free of kind 3 reaches no heap
  // callback either.
  a.Free(3, &calls[0]);
  s.heap_alloc[0] = nullptr;
  EXPECT_EQ(a.Alloc(0, 8, 4), nullptr) << "an empty slot yields null";
  EXPECT_EQ(FxHeapAlloc(8, 4), nullptr);
}

// The link has to stay the first member: KeyOf turns a link pointer straight into a node pointer,
// which holds only while both share one address.
struct KeyNode {
  FxRingLink link;
  std::uint32_t key;
};
std::uint32_t KeyOf(const FxRingLink* l) { return reinterpret_cast<const KeyNode*>(l)->key; }

// Sorts rings of random keys and walks them to check order, back links and lookup. The fixed seed
// gives the same keys on each run, and SCOPED_TRACE names the length that failed.
TEST(FxRing, CombSortOrdersEveryLengthAndFindsByKey) {
  std::mt19937 random(7);
  for (std::size_t n : {0u, 1u, 2u, 3u, 9u, 10u, 11u, 12u, 14u, 40u, 257u}) {
    SCOPED_TRACE(n);
    // Sized once and never grown, because the ring holds pointers into the vector and a
    // reallocation would leave them dangling.
    std::vector<KeyNode> nodes(n);
    FxRingLink head;
    FxRingInit(&head);
    for (auto& node : nodes) {
      // Roughly one key in fifty is the largest 32-bit value, so the longer rings tend to hold
      // duplicates and keys at the very top of the range.
      node.key = random() % 50 == 0 ? 0xFFFFFFFFu : random();
      FxRingPushBack(&head, &node.link);
    }
    FxRingSort(&head, KeyOf);
    ASSERT_EQ(FxRingCount(&head), n);
    std::uint32_t last = 0;
    for (FxRingLink* l = head.next; l != &head; l = l->next) {
      // Equal neighbours are allowed, since keys can repeat. Starting from 0 accepts whatever key
      // comes first. The next check confirms that the sort relinked prev as well as next.
      EXPECT_GE(KeyOf(l), last);
      EXPECT_EQ(l->next->prev, l);
      last = KeyOf(l);
    }
    // The keys are compared and not the nodes, because with duplicates the search may return
    // another node that has the same key.
    for (auto& node : nodes) EXPECT_EQ(KeyOf(FxRingFind(&head, node.key, KeyOf)), node.key);
    if (n) {
      // The first node created can sit anywhere in the sorted ring, so this unlinks from an
      // arbitrary position. Length 0 is skipped because it has no node.
      FxRingUnlink(&nodes[0].link);
      EXPECT_EQ(FxRingCount(&head), n - 1);
    }
  }
}

// Materials and requests for the recorders.
FxGpuProgram* const kProgram = reinterpret_cast<FxGpuProgram*>(0x100);
// A material holds the address of this slot, not the program itself; the recorder reads through
// it, so the recorded element pass carries kProgram. The pointer is made up and must never be
// dereferenced.
FxGpuProgram* program_slot = kProgram;

// Two results compare as the same material because every other field is zeroed. The stride of 24
// sets the arithmetic of the tests below: 3 vertices take 72 bytes.
FxMaterial Material() {
  FxMaterial m{};
  m.primitive = 1;
  m.vertex_stride = 24;
  m.program = &program_slot;
  m.blend = 1;
  return m;
}

// The offset is in bytes and the count in vertices. Kinds 0 to 3 carry a material as payload,
// kinds 4 and 5 a mesh or GPU block.
FxDrawRequest Request(std::uint32_t kind, const void* payload, std::uint32_t offset, std::uint32_t count) {
  return FxDrawRequest{kind, 0, payload, 0, 0.0f, offset, count};
}

// Owns the storage that its FxPassBuffer points into. A copy would still point at the vectors of
// the original, so each test builds its own and passes the buffer by address.
struct Passes {
  explicit Passes(std::uint32_t capacity) : passes(capacity), elements(capacity) {
    buffer = FxPassBuffer{passes.data(), capacity, 0, elements.data(), capacity, 0, 0};
  }
  std::vector<FxRenderPass> passes;
  std::vector<FxElementPass> elements;
  FxPassBuffer buffer;
};

TEST(FxRecord, NeighbouringRequestsOfOneMaterialMerge) {
  const FxMaterial a = Material(), same = Material();
  FxMaterial other = Material();
  other.blend = 4;
  // Only the addresses of these blocks matter: a mesh or GPU request needs a payload that is not
  // null to be recorded.
  const int mesh_block = 0, gpu_block = 0;
  FxGpuBuffer* vb = reinterpret_cast<FxGpuBuffer*>(0x200);
  struct Case {
    const char* what;
    std::vector<FxDrawRequest> requests;
    std::vector<std::uint32_t> kinds;   // the passes recorded
    std::vector<std::uint32_t> counts;  // vertex counts of the element passes
  };
  // Two requests merge when the second starts at the byte where the first ends. Three vertices of
  // 24 bytes end at 72, so a request at 72 continues them and 3 + 6 gives 9 vertices, while one at
  // 96 leaves a gap of one vertex. Kind 3 refuses to merge on either side, and a null material
  // records nothing yet still separates its neighbours.
  const Case cases[] = {
      {"equal materials, adjacent", {Request(0, &a, 0, 3), Request(0, &same, 72, 6)}, {0}, {9}},
      {"first unmergeable", {Request(3, &a, 0, 3), Request(0, &a, 72, 6)}, {0, 0}, {3, 6}},
      {"second unmergeable", {Request(0, &a, 0, 3), Request(3, &a, 72, 6)}, {0, 0}, {3, 6}},
      {"a gap between the ranges", {Request(0, &a, 0, 3), Request(0, &a, 96, 6)}, {0, 0}, {3, 6}},
      {"other material", {Request(1, &a, 0, 3), Request(2, &other, 72, 6)}, {0, 0}, {3, 6}},
      {"mesh pass between",
       {Request(0, &a, 0, 3), Request(4, &mesh_block, 0, 0), Request(0, &a, 72, 6)},
       {0, 1, 0},
       {3, 6}},
      {"GPU pass between",
       {Request(0, &a, 0, 3), Request(5, &gpu_block, 0, 0), Request(0, &a, 72, 6)},
       {0, 2, 0},
       {3, 6}},
      {"null material ends a merge",
       {Request(0, &a, 0, 3), Request(0, nullptr, 72, 0), Request(0, &a, 72, 6)},
       {0, 0},
       {3, 6}},
      {"null payloads record nothing", {Request(4, nullptr, 0, 0), Request(5, nullptr, 0, 0)}, {}, {}},
      {"unknown kind", {Request(9, &a, 0, 3)}, {}, {}},
      {"three in a row", {Request(0, &a, 0, 1), Request(1, &a, 24, 1), Request(2, &a, 48, 1)}, {0}, {3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Passes p(8);
    FxRecordPassesInOrder(&p.buffer, vb, c.requests.data(), c.requests.data() + c.requests.size());
    ASSERT_EQ(p.buffer.count, c.kinds.size());
    std::vector<std::uint32_t> counts;
    for (std::uint32_t i = 0; i < p.buffer.count; ++i) {
      EXPECT_EQ(p.passes[i].kind, c.kinds[i]);
      // Mesh and GPU passes have no FxElementPass behind their pointer, so the cast below is valid
      // only for element passes.
      if (p.passes[i].kind != kFxPassElements) continue;
      const auto* e = static_cast<const FxElementPass*>(p.passes[i].pointer);
      counts.push_back(e->vertex_count);
      EXPECT_EQ(e->vertex_buffer, vb);
      EXPECT_EQ(e->program, kProgram);
      EXPECT_EQ(e->stride, 24u);
    }
    EXPECT_EQ(counts, c.counts);
  }
}

TEST(FxRecord, ByIndexFollowsTheOrderAndCapacityIsNeverPassed) {
  const FxMaterial a = Material();
  const std::vector<FxDrawRequest> requests = {Request(0, &a, 72, 6), Request(0, &a, 0, 3), Request(3, &a, 500, 1)};
  // Request 1 covers bytes 0 to 72 and request 0 starts at 72, so in this order they merge into 9
  // vertices from offset 0. In array order they would not touch. Request 2 is of kind 3 and gets
  // its own pass.
  const std::uint32_t order[] = {1, 0, 2, 7};
  Passes p(8);
  FxRecordPassesByIndex(&p.buffer, nullptr, requests.data(), 3, order, 4);
  ASSERT_EQ(p.buffer.count, 2u) << "1 then 0 continue each other; index 7 is skipped";
  EXPECT_EQ(static_cast<const FxElementPass*>(p.passes[0].pointer)->vertex_count, 9u);
  EXPECT_EQ(static_cast<const FxElementPass*>(p.passes[0].pointer)->offset, 0u);

  std::vector<FxDrawRequest> many;
  // The ranges are adjacent, but kind 3 never merges, so ten requests ask for ten passes.
  for (std::uint32_t i = 0; i < 10; ++i) many.push_back(Request(3, &a, 24 * i, 1));
  Passes small(4);
  LogCapture log;
  FxRecordPassesInOrder(&small.buffer, nullptr, many.data(), many.data() + many.size());
  // The buffer is already full, so this call can record nothing. Together the two calls turn away
  // 16 requests, yet the error appears once.
  FxRecordPassesInOrder(&small.buffer, nullptr, many.data(), many.data() + many.size());
  EXPECT_EQ(small.buffer.count, 4u);
  EXPECT_EQ(log.Count(LogLevel::Error), 1) << "logged once";
}

// Each case changes one field of a copy and states whether the result still counts as the same
// material. Textures are compared through their slots, while for the program only the presence of
// a slot matters.
TEST(FxRecord, SameMaterialComparesTheStateThatShowsOnScreen) {
  FxGpuTextureRef* const t1 = reinterpret_cast<FxGpuTextureRef*>(0x300);
  FxGpuTextureRef* const t2 = reinterpret_cast<FxGpuTextureRef*>(0x400);
  // slot1 and slot1b are different addresses that hold the same texture, and slot2 holds another.
  // They are static so that the lambdas without captures in the table can name them.
  static FxGpuTextureRef* slot1 = t1;
  static FxGpuTextureRef* slot1b = t1;
  static FxGpuTextureRef* slot2 = t2;
  static FxGpuProgram* other_program = nullptr;
  struct Case {
    const char* what;
    void (*change)(FxMaterial&);
    bool same;
  };
  // The base alpha reference is 0, so 0.0005 stays within the tolerance and 0.01 does not. Of the
  // distortion mids the third value counts and the fourth is ignored.
  const Case cases[] = {
      {"identical", [](FxMaterial&) {}, true},
      {"alpha reference within 0.001", [](FxMaterial& m) { m.alpha_reference += 0.0005f; }, true},
      {"alpha reference apart", [](FxMaterial& m) { m.alpha_reference += 0.01f; }, false},
      {"primitive", [](FxMaterial& m) { m.primitive = 2; }, false},
      {"stride", [](FxMaterial& m) { m.vertex_stride = 28; }, false},
      {"no program", [](FxMaterial& m) { m.program = nullptr; }, false},
      {"another program slot", [](FxMaterial& m) { m.program = &other_program; }, true},
      {"blend", [](FxMaterial& m) { m.blend = 5; }, false},
      {"depth function", [](FxMaterial& m) { m.depth_function = 3; }, false},
      {"alpha function", [](FxMaterial& m) { m.alpha_function = 2; }, false},
      {"cull", [](FxMaterial& m) { m.cull = 1; }, false},
      {"depth write", [](FxMaterial& m) { m.depth_write = 1; }, false},
      {"alpha test", [](FxMaterial& m) { m.alpha_test = 1; }, false},
      {"fog amount", [](FxMaterial& m) { m.fog_amount = 0.5f; }, false},
      {"specular", [](FxMaterial& m) { m.specular[3] = 8; }, false},
      {"softness", [](FxMaterial& m) { m.softness = -1; }, false},
      {"distortion mid", [](FxMaterial& m) { m.distortion_mid[2] = 128; }, false},
      {"fourth distortion mid", [](FxMaterial& m) { m.distortion_mid[3] = 128; }, true},
      {"same texture through another slot", [](FxMaterial& m) { m.texture[0].holder = &slot1b; }, true},
      {"other texture", [](FxMaterial& m) { m.texture[0].holder = &slot2; }, false},
      {"texture address", [](FxMaterial& m) { m.texture[0].address = 1; }, false},
      {"texture filter", [](FxMaterial& m) { m.texture[0].filter = 1; }, false},
      {"texture on one side only", [](FxMaterial& m) { m.texture[1].holder = &slot2; }, false},
  };
  FxMaterial base = Material();
  base.texture[0].holder = &slot1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FxMaterial changed = base;
    c.change(changed);
    EXPECT_EQ(FxSameMaterial(&base, &changed), c.same);
    // Asked both ways round, because a comparison that looked only at the left side's textures
    // would miss one that is set on the right side alone.
    EXPECT_EQ(FxSameMaterial(&changed, &base), c.same);
  }
  EXPECT_FALSE(FxSameMaterial(&base, nullptr));
}

}  // namespace

namespace {

// Start-up is tried without heap 0, then without a device, then with both. The two failures must
// leave no context or block, and the final stop must release objects the test never released
// itself.
TEST(FxRenderer, StartUpUndoesWhatAFailedStepMade) {
  FxTestHost host;
  gfx::DeviceDesc d;
  d.present.back_buffer_width = 64;
  d.present.back_buffer_height = 64;
  auto device = gfx::Device::Create(d);
  ASSERT_TRUE(device);

  LogCapture log;
  // With no callback in slot 0 the first step has no memory to work with, and the error names that
  // heap.
  FxServices().heap_alloc[0] = nullptr;
  EXPECT_FALSE(FxStartRenderer(device.get()));
  EXPECT_TRUE(log.Has(LogLevel::Error, {"heap 0"}));
  FxTestHost fresh;  // heap callbacks again
  EXPECT_FALSE(FxStartRenderer(nullptr));
  EXPECT_EQ(FxGetRenderContext(), nullptr);
  EXPECT_EQ(fresh.live_blocks(), 0u) << "the render context made before the failed step is gone";

  ASSERT_TRUE(FxStartRenderer(device.get()));
  ASSERT_NE(FxGetRenderContext(), nullptr);
  EXPECT_NE(FxGetShaderPackHolder(), nullptr);
  // The returned buffers are deliberately not kept, so releasing them is left to FxStopRenderer.
  FxCreateDynamicVertexBuffer(FxGetRenderContext(), 0, 256);
  const std::uint16_t indices[] = {0, 1, 2, 2};
  FxCreateIndexBuffer(FxGetRenderContext(), 0, 4, 2, indices);
  FxResetFrameStats();
  FxGetFrameStats()->draw_calls = 5;
  FxGetFrameStats()->update[3] = 2;
  FxGetFrameStats()->update[2] = 9;
  // Both sizes are still reported although the buffers were created before the statistics were
  // reset. The index figure is 4 indices of 2 bytes.
  EXPECT_EQ(FxGetFrameStats()->buffer_bytes, 256u) << "two copies count once";
  EXPECT_EQ(FxGetFrameStats()->index_bytes, 8u);
  // This narrower reset clears draw_calls and update[3] but leaves update[2] at 9.
  FxResetDrawCounters();
  EXPECT_EQ(FxGetFrameStats()->draw_calls, 0u);
  EXPECT_EQ(FxGetFrameStats()->update[3], 0u);
  EXPECT_EQ(FxGetFrameStats()->update[2], 9u);
  FxStopRenderer();
  EXPECT_EQ(FxGetRenderContext(), nullptr);
  EXPECT_EQ(device->DefaultPoolCount(), 0u) << "no GPU object outlives the renderer";
  EXPECT_EQ(fresh.live_blocks(), 0u);
}

}  // namespace
