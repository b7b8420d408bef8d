// The parse context with a fake host: the reference walk one depth per step,
// the caches, nesting cycles and refused nested effects, models checked when
// acquired, texture references shared through the render context.
#include <gtest/gtest.h>

#include <memory>

#include "effect/fx_cache.h"
#include "effect/fx_data.h"
#include "effect/fx_parse.h"
#include "effect/fx_render.h"
#include "effect/fx_shader_pack.h"
#include "effect/fx_test_host.h"
#include "lib/fx_writer.h"
#include "platform/gfx/device.h"
#include "support/log_capture.h"

namespace {

using fx_tools::Effect;

// Drives the parse context and the render context against a fake host that serves effects, models
// and textures from memory and logs what is acquired and released. Small effects are written with
// chosen texture, model and nested names, then walked: each step lists the references of one
// nesting depth, and resolving loads them so that the next step can look inside. The first tests
// check step counts, cache counts and refusals. The fixture further down adds a graphics device
// and follows textures and buffers from creation to release.
Bytes EffectNaming(std::vector<std::string> textures, std::vector<std::string> models, std::vector<std::string> nested,
                   bool wide = false) {
  Effect e;
  e.wide_names = wide;
  e.names[kFxTextureNames] = std::move(textures);
  e.names[kFxModelNames] = std::move(models);
  e.names[kFxNestedNames] = std::move(nested);
  return fx_tools::WriteEffectData(e);
}

Bytes SmallModel() { return fx_tools::WriteModelData(fx_tools::ParseModelText("mesh EFF_GLOW - ffffffff quad 1\n")); }

// Opens `name` from the host and walks it as instance creation does: one walk
// step, then resolving, until a step adds nothing. Answers the step counts.
std::vector<int> OpenAndWalk(FxTestHost& host, FxParseContext* context, const std::string& name) {
  // Taken by reference because the context works on the host's own bytes, which relocation changes
  // in place.
  Bytes& blob = host.Effect(name);
  FxOpenEffectData(context, blob.data(), blob.size(), name.c_str());
  std::vector<int> steps;
  // The bound makes a walk that fails to end show up as a wrong step list instead of a hang.
  for (int guard = 0; guard < 64; ++guard) {
    const int added = FxNextReferenceList(context);
    // The closing 0 is recorded too, so a finished walk has one entry more than the depths that
    // added something.
    steps.push_back(added);
    if (added == 0) break;
    // Has to run between steps: a nested effect's own names can be read once its data is loaded,
    // and not before.
    FxResolveDataReferences(context);
  }
  return steps;
}

// The list head is a bare link, not an item, so the loop starts after it and stops on return; an
// empty ring gives an empty vector. The cast relies on the link being at the start of the item.
std::vector<FxResourceItem*> Items(FxRingLink* list) {
  std::vector<FxResourceItem*> out;
  for (FxRingLink* l = list->next; l != list; l = l->next) out.push_back(reinterpret_cast<FxResourceItem*>(l));
  return out;
}

// Valid for items of the reference list, whose payloads describe models and nested effects; the
// resource list holds other payload types.
const FxDataPayload* Data(FxResourceItem* item) { return static_cast<const FxDataPayload*>(item->payload); }

TEST(FxParse, TheWalkReachesOneDepthPerStep) {
  FxTestHost host;
  host.AddEffect("top", EffectNaming({}, {"m_top"}, {"mid"}));
  host.AddEffect("mid", EffectNaming({}, {"m_mid"}, {"leaf"}));
  host.AddEffect("leaf", EffectNaming({}, {"m_top"}, {}));
  host.AddModel("m_top", SmallModel());
  host.AddModel("m_mid", SmallModel());
  FxParseContext context;
  // Step by step: "top" names m_top and mid (2), "mid" names m_mid and leaf (2), "leaf" names
  // m_top again (1), and then nothing is left (0). That makes 2 + 2 + 1 = 5 items.
  EXPECT_EQ(OpenAndWalk(host, &context, "top"), (std::vector<int>{2, 2, 1, 0}));
  const auto items = Items(FxGetReferenceList(&context));
  ASSERT_EQ(items.size(), 5u);
  for (FxResourceItem* item : items) EXPECT_NE(Data(item)->data, nullptr) << "every reference resolved";
  // "m_top" is named twice, at depths 0 and 2: one cache node, count 2.
  FxCacheNode* node = FxCacheFind(FxCacheKind::Model, FxHashName8("m_top"));
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->count, 2u);
  EXPECT_EQ(host.Count("acquire model m_top"), 1);
  EXPECT_TRUE(FxIsEffectDataRelocated(host.Effect("leaf").data(), host.Effect("leaf").size()));

  // Releasing brings the count to zero but keeps the node, so `node` can still be read on the next
  // line. The sweeps free it, and must come after.
  FxReleaseDataReferences(&context);
  EXPECT_EQ(node->count, 0u);
  FxCloseEffectData(&context);
  // Two models, m_top and m_mid, and two effects, mid and leaf. The top effect was opened from the
  // caller's blob and takes no cache node.
  EXPECT_EQ(FxCacheSweep(FxCacheKind::Model), 2);
  EXPECT_EQ(FxCacheSweep(FxCacheKind::Effect), 2);
  EXPECT_EQ(host.Count("release model m_top"), 1);
  EXPECT_EQ(host.live_blocks(), 0u) << "closing and sweeping free every block";
}

TEST(FxParse, NoModelsAndNoNestedEffectsEndTheWalkAtOnce) {
  FxTestHost host;
  host.AddEffect("plain", EffectNaming({"t"}, {}, {}));
  FxParseContext context;
  // The effect does name a texture, but textures are not part of this walk, so the first step
  // already answers 0.
  EXPECT_EQ(OpenAndWalk(host, &context, "plain"), (std::vector<int>{0}));
  FxCloseEffectData(&context);
  EXPECT_EQ(host.live_blocks(), 0u);
}

TEST(FxParse, TwoNestedReferencesToOneEffectShareOneCacheNode) {
  FxTestHost host;
  host.AddEffect("twice", EffectNaming({}, {}, {"child", "child"}));
  host.AddEffect("child", EffectNaming({}, {}, {}));
  FxParseContext context;
  OpenAndWalk(host, &context, "twice");
  FxCacheNode* node = FxCacheFind(FxCacheKind::Effect, FxHashName8("child"));
  ASSERT_NE(node, nullptr);
  // The count follows references, not distinct names: two items hold the node, while the host was
  // asked for the data once.
  EXPECT_EQ(node->count, 2u);
  EXPECT_EQ(host.Count("acquire effect child"), 1);
  FxCloseEffectData(&context);
}

TEST(FxParse, NestingCyclesAreCutAndLeaveTheReferenceUnresolved) {
  FxTestHost host;
  host.AddEffect("self", EffectNaming({}, {}, {"self"}));
  host.AddEffect("ping", EffectNaming({}, {}, {"pong"}));
  host.AddEffect("pong", EffectNaming({}, {}, {"ping"}));
  for (const char* start : {"self", "ping"}) {
    SCOPED_TRACE(start);
    LogCapture log;
    FxParseContext context;
    // The first open has no cache yet: the top effect's own blob comes from the host.
    const std::vector<int> steps = OpenAndWalk(host, &context, start);
    EXPECT_EQ(steps.back(), 0) << "the walk ends";
    // Leaves room for up to three adding steps before the closing 0; the exact number is not fixed
    // here.
    EXPECT_LE(steps.size(), 4u);
    EXPECT_TRUE(log.Has(LogLevel::Error, {"nests itself"})) << log.All();
    // The refused flag tells a reference that was turned down from one not resolved yet. One such
    // item is enough, as others in the cycle may have loaded.
    bool unresolved = false;
    for (FxResourceItem* item : Items(FxGetReferenceList(&context)))
      unresolved = unresolved || (Data(item)->refused && !Data(item)->data);
    EXPECT_TRUE(unresolved);
    FxReleaseDataReferences(&context);
    FxCloseEffectData(&context);
  }
}

TEST(FxParse, DeepNestingIsBounded) {
  FxTestHost host;
  // Longer than the bound allows, so the chain must be cut before its end. With a bound of 8, for
  // example, there are 11 effects, level0 to level10.
  const int depth = kFxMaxNestingDepth + 3;
  for (int i = 0; i < depth; ++i) {
    std::vector<std::string> nested;
    if (i + 1 < depth) nested.push_back("level" + std::to_string(i + 1));
    host.AddEffect("level" + std::to_string(i), EffectNaming({}, {}, nested));
  }
  LogCapture log;
  FxParseContext context;
  const std::vector<int> steps = OpenAndWalk(host, &context, "level0");
  // With a bound of 8 that is 10 entries: nine steps adding level1 to level9, then 0. Level9 is
  // refused, so level10, which it names, is not reached; an uncut chain would give 11 entries.
  EXPECT_EQ(steps.size(), std::size_t(kFxMaxNestingDepth) + 2) << "depths 0 to the bound, then the refusal";
  EXPECT_TRUE(log.Has(LogLevel::Error, {"deeper than"})) << log.All();
  FxCloseEffectData(&context);
}

TEST(FxParse, AFailedNestedEffectLeavesItsSiblingsToTheWalk) {
  FxTestHost host;
  Bytes broken = EffectNaming({}, {}, {});
  broken[4] = 0;  // wrong version
  // "missing" is not given to the host, and "good" comes last, so the walk has to get past both
  // kinds of failure to reach it.
  host.AddEffect("parent", EffectNaming({}, {}, {"broken", "missing", "good"}));
  host.AddEffect("broken", broken);
  host.AddEffect("good", EffectNaming({}, {"m"}, {}));
  host.AddModel("m", SmallModel());
  LogCapture log;
  FxParseContext context;
  // All three names are listed in the first step whether or not they load; the single item of the
  // second is the model named by "good".
  EXPECT_EQ(OpenAndWalk(host, &context, "parent"), (std::vector<int>{3, 1, 0}));
  EXPECT_TRUE(log.Has(LogLevel::Error, {"broken", "version"})) << log.All();
  FxCacheNode* m = FxCacheFind(FxCacheKind::Model, FxHashName8("m"));
  ASSERT_NE(m, nullptr) << "the good sibling's model was reached";
  FxCloseEffectData(&context);
}

TEST(FxParse, RefusedBlobsAndBadModelsLeaveReferencesEmpty) {
  FxTestHost host;
  Bytes bad_model = SmallModel();
  bad_model[0x30] = 9;  // more meshes than the table holds
  host.AddEffect("uses", EffectNaming({}, {"bad", "absent"}, {}));
  host.AddModel("bad", bad_model);
  LogCapture log;
  FxParseContext context;
  OpenAndWalk(host, &context, "uses");
  FxResolveDataReferences(&context);  // a second resolve does not ask for the refused model again
  EXPECT_TRUE(log.Has(LogLevel::Error, {"bad", "refused"})) << log.All();
  EXPECT_EQ(host.Count("acquire model bad"), 1);
  EXPECT_EQ(host.Count("release model bad"), 1) << "a refused model goes back to the host at once";
  // The refused model must leave no node behind, or a later lookup by name would find an entry
  // without usable data.
  EXPECT_EQ(FxCacheFind(FxCacheKind::Model, FxHashName8("bad")), nullptr);
  for (FxResourceItem* item : Items(FxGetReferenceList(&context))) EXPECT_EQ(Data(item)->data, nullptr);
  FxCloseEffectData(&context);

  Bytes refused = EffectNaming({}, {}, {});
  // Cutting the blob short makes opening fail, which leaves the context closed rather than half
  // set up.
  refused.resize(0x70);
  host.AddEffect("short", refused);
  FxParseContext broken;
  Bytes& blob = host.Effect("short");
  FxOpenEffectData(&broken, blob.data(), blob.size(), "short");
  EXPECT_FALSE(FxIsOpen(&broken));
  // A context that failed to open must still take the usual calls: the walk ends at once and
  // closing is allowed.
  EXPECT_EQ(FxNextReferenceList(&broken), 0);
  FxCloseEffectData(&broken);
}

TEST(FxParse, SixteenBitNamesKeyItemsAndCacheAlike) {
  FxTestHost host;
  host.AddEffect("wide", EffectNaming({"EFF_GLOW"}, {"wide_model"}, {}, true));
  host.AddModel("wide_model", SmallModel());
  FxParseContext context;
  // The one item is the model; the texture name adds nothing to the walk.
  EXPECT_EQ(OpenAndWalk(host, &context, "wide"), (std::vector<int>{1, 0}));
  const auto items = Items(FxGetReferenceList(&context));
  ASSERT_EQ(items.size(), 1u);
  // The key equals the hash of the same name in 8-bit characters, so wide and narrow effects
  // naming one model meet in the same cache node.
  EXPECT_EQ(items[0]->key, FxHashName8("wide_model"));
  EXPECT_NE(Data(items[0])->data, nullptr);
  FxCacheNode* node = FxCacheFind(FxCacheKind::Model, FxHashName8("wide_model"));
  ASSERT_NE(node, nullptr);
  EXPECT_STREQ(node->name, "wide_model") << "the node keeps its own copy";
  FxCloseEffectData(&context);
  // Zeroing the bytes exposes a node that still points into the blob. The context is closed first,
  // so nothing is walking these bytes, and the node outlives it because no sweep has run.
  host.Effect("wide").assign(host.Effect("wide").size(), 0);  // the blob goes away
  EXPECT_STREQ(node->name, "wide_model");
}

// Adds a small device and a render context attached to it, for tests that need the GPU side. Each
// test opens effects through Open and must hand them to Close before it ends, while the render
// context still exists.
class FxResources : public ::testing::Test {
 protected:
  void SetUp() override {
    gfx::DeviceDesc d;
    d.present.back_buffer_width = 64;
    d.present.back_buffer_height = 64;
    device_ = gfx::Device::Create(d);
    ASSERT_TRUE(device_);
    render_ = FxCreateRenderContext(&FxGetAllocator());
    ASSERT_TRUE(FxRenderContextAttach(render_, device_.get()));
  }
  // Runs before the members are destroyed, so the render context goes while its device is still
  // alive.
  void TearDown() override { FxDestroyRenderContext(render_); }

  // Opens `name`, builds its texture arrays from a work area and creates the GPU side.
  struct Opened {
    // The context and the work memory stay together because the texture payloads are built inside
    // `work`, which must neither be freed nor resized while the context is open.
    FxParseContext context;
    std::vector<std::uint8_t> work;
  };
  // The order matters: the walk runs to its end first, the texture arrays are then sized and built
  // from the top effect, and GPU creation comes last because it works through the resource list
  // those arrays were linked into.
  std::unique_ptr<Opened> Open(const std::string& name) {
    auto o = std::make_unique<Opened>();
    Bytes& blob = host_.Effect(name);
    FxOpenEffectData(&o->context, blob.data(), blob.size(), name.c_str());
    while (FxNextReferenceList(&o->context) > 0) FxResolveDataReferences(&o->context);
    o->work.resize(FxTextureReferenceBytes(&o->context.top));
    FxWorkArea area{o->work.data(), o->work.size()};
    EXPECT_TRUE(FxBuildTextureReferences(FxGetResourceList(&o->context), &o->context.top, &area));
    // Nothing left over shows that the size query and the builder agree to the byte.
    EXPECT_EQ(area.remaining, 0u);
    FxCreateGpuResources(render_, FxGetResourceList(&o->context));
    return o;
  }
  // Undoes Open from the end: GPU objects go while the resource list still names them, then the
  // cache references, and the context last.
  void Close(Opened& o) {
    FxReleaseGpuResources(render_, FxGetResourceList(&o.context));
    FxReleaseDataReferences(&o.context);
    FxCloseEffectData(&o.context);
  }

  // Declared ahead of the device, so it is destroyed after it.
  FxTestHost host_;
  std::unique_ptr<gfx::Device> device_;
  FxRenderContext* render_ = nullptr;
};

TEST_F(FxResources, ASharedTextureIsHandedBackOnceAfterTheLastRelease) {
  host_.AddTexture("EFF_SPARK");
  host_.AddEffect("a", EffectNaming({"EFF_SPARK"}, {}, {}));
  // EFF_NONE is not given to the host, so the second effect mixes a shared texture with one that
  // cannot be found.
  host_.AddEffect("b", EffectNaming({"EFF_SPARK", "EFF_NONE"}, {}, {}));
  auto first = Open("a");
  auto second = Open("b");
  EXPECT_EQ(host_.Count("acquire texture EFF_SPARK"), 1);
  EXPECT_EQ(host_.Count("acquire texture EFF_NONE"), 1);
  FxGpuTextureRef* ref = FxFindTextureRef(render_, FxHashName8("EFF_SPARK"));
  ASSERT_NE(ref, nullptr);
  // One count for each open effect that names the texture; the second effect reuses the entry
  // instead of asking the host again.
  EXPECT_EQ(ref->head.count, 2u);
  EXPECT_EQ(FxFindTextureRef(render_, FxHashName8("EFF_NONE")), nullptr) << "a texture the host lacks stays empty";
  Close(*first);
  EXPECT_EQ(host_.Count("release texture EFF_SPARK"), 0);
  EXPECT_EQ(ref->head.count, 1u);
  // The count goes from 1 to 0 here, and that is when the host gets the texture back and the entry
  // disappears.
  Close(*second);
  EXPECT_EQ(host_.Count("release texture EFF_SPARK"), 1);
  EXPECT_EQ(FxFindTextureRef(render_, FxHashName8("EFF_SPARK")), nullptr);
}

TEST_F(FxResources, AtSignTexturesAreNeverAcquired) {
  // The host does have a texture of this name, so a count of zero below means it was not asked,
  // not that it had nothing to give.
  host_.AddTexture("backbuffer0");
  host_.AddEffect("screen", EffectNaming({"@backbuffer0", "EFF_X"}, {}, {}));
  auto o = Open("screen");
  EXPECT_EQ(host_.Count("acquire texture backbuffer0"), 0);
  // Without this flag the test would pass even if no reserved item were in the list.
  bool found = false;
  for (FxResourceItem* item : Items(FxGetResourceList(&o->context))) {
    auto* t = static_cast<FxTexturePayload*>(item->payload);
    if (!t->reserved) continue;
    found = true;
    // The marker is stripped before the name is stored and hashed, so name and key both match
    // plain "backbuffer0".
    EXPECT_STREQ(static_cast<const char*>(t->name), "backbuffer0");
    EXPECT_EQ(item->key, FxHashName8("backbuffer0"));
    EXPECT_EQ(t->resource, nullptr);
  }
  EXPECT_TRUE(found);
  Close(*o);
}

TEST_F(FxResources, BuffersAreMadeAndGivenBackOnTheDevice) {
  host_.AddEffect("plain", EffectNaming({}, {}, {}));
  auto o = Open("plain");
  // Taken after opening, so the later differences count just the buffers made below.
  const std::uint32_t before = device_->DefaultPoolCount();
  const std::uint16_t indices[] = {0, 1, 2};
  const float vertices[6] = {1, 2, 3, 4, 5, 6};
  // No initial vertices makes this buffer dynamic, with two copies; the next payload brings data
  // and becomes a single static buffer of 6 * 4 = 24 bytes.
  FxVertexPayload dynamic_payload{4096, nullptr, nullptr};
  FxVertexPayload static_payload{sizeof vertices, vertices, nullptr};
  FxIndexPayload index_payload{3, 2, indices, nullptr};
  FxProgramRequest program_payload{};
  program_payload.program_class = kFxProgramNone;
  // The items are linked into the context's ring from the stack, so Close has to run before they
  // go out of scope.
  FxResourceItem items[4];
  FxRingLink* list = FxGetResourceList(&o->context);
  FxAddResourceItem(list, &items[0], kFxResourceVertexBuffer, &dynamic_payload);
  FxAddResourceItem(list, &items[1], kFxResourceVertexBuffer, &static_payload);
  FxAddResourceItem(list, &items[2], kFxResourceIndexBuffer, &index_payload);
  FxAddResourceItem(list, &items[3], kFxResourceProgram, &program_payload);
  FxCreateGpuResources(render_, list);
  ASSERT_NE(dynamic_payload.resource, nullptr);
  EXPECT_EQ(dynamic_payload.resource->is_static, 0);
  EXPECT_NE(dynamic_payload.resource->copies[1], nullptr);
  EXPECT_EQ(static_payload.resource->is_static, 1);
  // The payload gives 3 indices of 2 bytes each, so the length is 6 bytes.
  EXPECT_EQ(index_payload.resource->length, 6u);
  EXPECT_EQ(program_payload.program, nullptr) << "a request of class 3 makes no program";
  EXPECT_EQ(device_->DefaultPoolCount(), before + 4) << "two dynamic copies, one static, one index buffer";
  // The dynamic buffer counts once by its requested size despite its two copies: 4096 + 24 = 4120.
  EXPECT_EQ(FxRenderContextBufferBytes(render_), 4096u + sizeof vertices);
  EXPECT_EQ(FxRenderContextIndexBytes(render_), 6u);
  // Clears the resource pointers but leaves the items linked with their sizes and source data,
  // which is what lets the second creation below rebuild the same four buffers.
  FxReleaseGpuResources(render_, list);
  EXPECT_EQ(device_->DefaultPoolCount(), before);
  EXPECT_EQ(dynamic_payload.resource, nullptr);
  // A later creation makes them again.
  FxCreateGpuResources(render_, list);
  EXPECT_EQ(device_->DefaultPoolCount(), before + 4);
  // Releases the second set through the same list, so the pool returns to its starting count.
  Close(*o);
  EXPECT_EQ(device_->DefaultPoolCount(), before);
}

}  // namespace
