// The effect host over cats loaded from memory: set slots, registration of a
// set's effects, textures and models (and what it refuses of bad sets), spawns
// at fixed places and on model nodes, stops, pause and the field-effect lists.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "../system/recording_device.h"
#include "asset/cat_archive.h"
#include "asset/effect_sets.h"
#include "core/heap.h"
#include "core/memory_area.h"
#include "core/region.h"
#include "effect/fx_instance.h"
#include "effect/fx_tree.h"
#include "effect/fx_tree_fixture.h"
#include "graphics/cvo3_ctrl.h"
#include "graphics/field_effects.h"
#include "lib/cat_memory_load.h"
#include "lib/cat_writer.h"
#include "lib/effect_set_writer.h"
#include "lib/fx_writer.h"
#include "lib/texture_pack_writer.h"
#include "platform/image/image_file_writer.h"
#include "stage/cast.h"
#include "support/log_capture.h"
#include "system/cvsync.h"

namespace {

// The cats the fake directory holds, by group key.
std::map<NameKey, Bytes>& Directory() {
  // One map is shared by LoadNow and the tests. TearDown empties it, so a set added by one test is
  // not found by the next.
  static std::map<NameKey, Bytes> sets;
  return sets;
}

// Loads the set at once instead of through the load queue.
bool LoadNow(NameKey group, const char* cat_name, const char* area_name) {
  // The result says whether the directory knows the group, not whether the load worked: false
  // makes the host drop the slot, while a known group with no slot or a failed load still returns
  // true, but unbound.
  auto it = Directory().find(group);
  if (it == Directory().end()) return false;
  CatSlot* slot = GetEffectCatPool().GetCat(cat_name);
  MemoryArea* area = GetMemoryAreaManager().GetArea(area_name);
  if (!slot || !CatLoadFromMemory(cat_name, slot, area, it->second.data(), it->second.size())) return true;
  CatBind(slot);
  return true;
}

Bytes Png() {
  // Four pixels of four bytes each, for a 2 by 2 image with four channels.
  const std::uint8_t rgba[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  return image::EncodeImageFile(image::FileKind::Png, 2, 2, 4, rgba);
}

// A record is 40 bytes: a zero word, the length, and a name field of 32 bytes padded with zeros or
// cut to fit. The length is written as given and need not match the text, which lets a test build
// damaged records.
Bytes TextureIdRecord(std::uint32_t length, const std::string& chars) {
  Bytes b;
  PutU32(b, 0);
  PutU32(b, length);
  Bytes name(32, 0);
  std::memcpy(name.data(), chars.data(), std::min<std::size_t>(chars.size(), 32));
  b.insert(b.end(), name.begin(), name.end());
  return b;
}

// An endless effect: one point-sprite node emitting every unit.
Bytes EndlessPoints() {
  fx_tree_fixture::Emission m;
  // With an endless interval the emission has no end of its own, so the finished states checked
  // below follow from stops, kills and resets.
  m.interval_endless = true;
  m.life = 30;
  fx_tools::Effect e;
  e.root.children.push_back(fx_tree_fixture::Node(4, m));
  return fx_tools::WriteEffectData(e);
}

// A cast whose node matrix the test sets directly. Only model 0 exists, and only while loaded is
// true; otherwise the caller's matrix keeps whatever it held before the call.
class StageCast : public CCast {
 public:
  void GetModelNodeMatrix(Mat44& out, int model, int node) const override {
    if (model != 0 || !loaded) return;  // nothing written without the model
    out = node_matrix;
    // The node number is added to x, so different nodes give different places, while node 0
    // returns the matrix unchanged.
    out.r[3].x += static_cast<float>(node);
  }
  Mat44 node_matrix = Mat44Identity();
  bool loaded = true;
};

// The host takes a plain function as its matrix source; this one forwards to the virtual method,
// so a StageCast answers with its own matrix.
void NodeMatrix(const CCast* c, int model, int node, Mat44& out) { c->GetModelNodeMatrix(out, model, node); }
// The time scale source ignores the cast it is given, so the value is kept in a global that a test
// changes and SetUp puts back to 1.
float g_time_scale = 1.0f;
float TimeScale(const CCast*) { return g_time_scale; }

// Each test starts with the field effects loaded on a recording device and two sets in the
// directory: "act", which the stage sequence loads as the common set, and "figure", which serves
// as the content of party and enemy sets. Sets go through the host's usual requests, but LoadNow
// takes the place of the load queue, so they are ready as soon as the request call returns.
class EffectHostTest : public RecordingDeviceTest {
 protected:
  void SetUp() override {
    // The static runs this once per process. The heap is set up only if nothing has done so
    // before, and a failure stops every test of the fixture here.
    static const bool memory = CMemory::HeapReady() || (CMemory::HeapInit() && MemoryInit());
    ASSERT_TRUE(memory);
    RecordingDeviceTest::SetUp();
    RegisterEffectSetHooks();
    // The standard hooks are registered first, then copied, so that only queue_load is replaced.
    // Registering them again after this would bring the real queue back.
    EffectSetHooks hooks = GetEffectSetHooks();
    hooks.queue_load = LoadNow;
    SetEffectSetHooks(hooks);
    SetEffectNodeMatrixSource(NodeMatrix);
    SetEffectTimeScaleSource(TimeScale);
    g_time_scale = 1.0f;
    LoadFieldEffects();
    host_ = GetVo3Ctrl();
    ASSERT_TRUE(host_->initialised());
    tools::EffectSetContent act;
    // The fields are the effect number, whether it is two-dimensional, how many instances to
    // preload, and the data. Effect 9 preloads none, so it is registered but cannot be spawned.
    act.effects = {{72, false, 4, EndlessPoints()}, {1, true, 3, EndlessPoints()}, {9, false, 0, EndlessPoints()}};
    act.textures = {{"spark", Png()}, {"dust", Png()}};
    act.models = {{"ring", {}}};
    Directory()[NameHash("act")] = tools::WriteEffectSet(act);
    tools::EffectSetContent fig;
    fig.effects = {{500, false, 2, EndlessPoints()}};
    Directory()[NameHash("figure")] = tools::WriteEffectSet(fig);
  }
  // Effects and their sets are given up while the device still exists, so the base class comes
  // last. Registering the standard hooks again removes LoadNow.
  void TearDown() override {
    EndStageEffects();
    UnloadFieldEffects();
    Directory().clear();
    RegisterEffectSetHooks();
    RecordingDeviceTest::TearDown();
  }
  // The common set registered, as a stage start leaves it.
  void RegisterAct() {
    // The order matters: the lists are started before sets are requested, and registration comes
    // last because it reads the loaded cats.
    BeginStageEffects();
    RequestStageEffectSets();
    LoadEnemyEffectSets();
    RegisterStageEffects();
  }
  // The handle must name a live slot, since neither the slot nor its instance is checked for null.
  static FxInstance* Instance(EffectHandle h) { return EffectInstancePool::GetSlot(h)->instance; }
  // The effect time an instance has played, in units.
  static float Played(EffectHandle h) {
    // The ticks are turned into a float before the division, so half units are kept.
    return static_cast<float>(FxTreeOf(&FxGetInstanceInternal(Instance(h))->parse)->elapsed) / kFxTicksPerUnit;
  }
  CVo3Ctrl* host_ = nullptr;
};

TEST_F(EffectHostTest, SetSlotsRequestsAndReleases) {
  LogCapture log;
  EXPECT_FALSE(host_->RequestEffectSet(0, 0));
  EXPECT_TRUE(host_->RequestEffectSet(NameHash("a"), 0));
  EXPECT_FALSE(host_->RequestEffectSet(NameHash("a"), 0)) << "the same group keeps one slot";
  EXPECT_TRUE(host_->RequestEffectSet(NameHash("b"), 77));
  EXPECT_FALSE(host_->RequestEffectSet(NameHash("c"), 77)) << "a sub-key is held whatever the group";
  // "a" and "b" hold two slots already, so counting from 2 fills the table exactly.
  for (int i = 2; i < kEffectSetSlots; ++i)
    ASSERT_TRUE(host_->RequestEffectSet(NameHash(("s" + std::to_string(i)).c_str()), 0));
  // This is a copy, not a reference, so it still holds the old group if the refused request were
  // to overwrite the slot.
  const EffectSetSlot first = GetEffectHostState().slots[0];
  EXPECT_FALSE(host_->RequestEffectSet(NameHash("seventeenth"), 0));
  EXPECT_EQ(GetEffectHostState().slots[0].group, first.group) << "slot 0 is not overwritten";
  EXPECT_TRUE(log.Has(LogLevel::Error, {"all 16 set slots"}));
  // Sets missing from the directory are dropped when their loads are queued.
  host_->LoadRequestedSets();
  EXPECT_EQ(host_->SlotsInUse(), 0);

  RegisterAct();
  EXPECT_EQ(host_->SlotsInUse(), 1);
  EXPECT_TRUE(GetEffectCatPool().AnyCatLoaded());
  host_->ReleaseEffectSet(NameHash("act"), NameHash("act"));
  EXPECT_EQ(host_->SlotsInUse(), 0);
  EXPECT_FALSE(GetEffectCatPool().AnyCatLoaded()) << "the released set's cat goes with it";
}

TEST_F(EffectHostTest, RegistersEffectsTexturesModelsAndPreloads) {
  RegisterAct();
  EXPECT_EQ(EffectInstancePool::EffectDataCount(), 3);
  EXPECT_NE(EffectInstancePool::FindEffectData("BM_EFF_72"), nullptr);
  EXPECT_EQ(EffectInstancePool::AllocatedCount(), 7) << "4 + 3 + 0 preloads";
  ASSERT_NE(EffectInstancePool::FindTexture("spark"), nullptr);
  EXPECT_NE(EffectInstancePool::FindTexture("spark")->own, nullptr);
  // Both names were given identical images, yet each gets a texture of its own.
  EXPECT_NE(EffectInstancePool::FindTexture("dust")->own, EffectInstancePool::FindTexture("spark")->own);
  EXPECT_NE(EffectInstancePool::FindModel("ring"), nullptr);
  const EffectHandle two_d = host_->Spawn([] {
    EffectSpawnRequest r;
    r.effect = 1;
    return r;
  }());
  ASSERT_GE(two_d, 0);
  // Effect 1 is the one marked two-dimensional, and that mark is what puts its instance in pass 1.
  EXPECT_EQ(EffectInstancePool::GetSlot(two_d)->pass, 1);
  EffectSpawnRequest none;
  none.effect = 9;
  EXPECT_EQ(host_->Spawn(none), -1) << "registered, but nothing preloaded";
  none.effect = 12345;
  EXPECT_EQ(host_->Spawn(none), -1);
  // A reset of the device with the set loaded makes the instances anew.
  EXPECT_EQ(host_->ReleaseDeviceResources(), 0);
  // Releasing drops the instances but keeps the registered effect data, from which the restore
  // preloads the same 7 again. Handles from before the reset do not carry over and count as
  // finished.
  EXPECT_EQ(EffectInstancePool::AllocatedCount(), 0);
  EXPECT_EQ(host_->RestoreDeviceResources(), 0);
  EXPECT_EQ(EffectInstancePool::AllocatedCount(), 7);
  EXPECT_TRUE(host_->IsFinished(two_d));
}

TEST_F(EffectHostTest, BadSetsAreRefusedAndTheOthersStay) {
  LogCapture log;
  CatWriter bad;
  bad.SetNameTable(48, 32);  // room for a name longer than the tables take
  const std::string long_name(40, 'x');
  auto extra = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
  bad.Add(kCatParamTables, "BM_EFF_5", extra("ok"), extra("  5     1"));
  // This name has 9 + 24 = 33 characters and is refused, while BM_EFF_5 from the same set stays.
  bad.Add(kCatParamTables, "BM_EFF_5_" + std::string(24, 'n'), extra("long"), extra("  5     1"));
  // A record names the texture at its own index. With three textures, records 3 and 4 have nothing
  // to refer to, whatever their names say.
  bad.Add(kCatTextures, "BM_EFF_TEX", tools::WriteTexturePack({Png(), Png(), Png()}));
  // The first word asks for 100 records; the block holds five.
  Bytes ids;
  PutU32(ids, 99);
  for (const Bytes& r : {TextureIdRecord(5, "short_and_more_than_five"), TextureIdRecord(40, "too long a length"),
                         TextureIdRecord(32, std::string(32, 'w')), TextureIdRecord(0, ""), TextureIdRecord(4, "fine")})
    ids.insert(ids.end(), r.begin(), r.end());
  bad.Add(kCatParamTables, "BM_EFF_TEX_ID", ids);
  // 31 letters and the final mark make 32 characters, one more than a name may have.
  bad.Add(kCatParamTables, "BM_EFF_MODEL", extra("m"), extra(std::string(31, 'q') + "!"));
  Directory()[NameHash("bad")] = bad.Build();

  BeginStageEffects();
  // The damaged set goes in as an enemy set, so it is registered next to the common set and must
  // not disturb it.
  AddEnemyEffectSet(NameHash("bad"));
  RequestStageEffectSets();
  LoadEnemyEffectSets();
  RegisterStageEffects();
  EXPECT_EQ(host_->SlotsInUse(), 2);
  // The good set is whole.
  EXPECT_NE(EffectInstancePool::FindEffectData("BM_EFF_72"), nullptr);
  EXPECT_NE(EffectInstancePool::FindTexture("spark"), nullptr);
  EXPECT_NE(EffectInstancePool::FindModel("ring"), nullptr);
  // Of the bad one: the first effect, the names cut at their length, nothing past the block.
  EXPECT_NE(EffectInstancePool::FindEffectData("BM_EFF_5"), nullptr);
  // Three effects of the common set and BM_EFF_5.
  EXPECT_EQ(EffectInstancePool::EffectDataCount(), 4);
  EXPECT_TRUE(log.Has(LogLevel::Error, {"effect name", "refused"}));
  // The record's length of 5 cuts "short_and_more_than_five" to "short".
  EXPECT_NE(EffectInstancePool::FindTexture("short"), nullptr);
  EXPECT_EQ(EffectInstancePool::FindTexture("fine"), nullptr) << "record 4 names texture 4, which is absent";
  // "spark" and "dust" from the common set, and "short" from record 0. Record 1 fails on its
  // length and record 2 on its name of 32 characters.
  EXPECT_EQ(EffectInstancePool::TextureCount(), 3);
  EXPECT_TRUE(log.Has(LogLevel::Error, {"texture record 1", "40"}));
  EXPECT_TRUE(log.Has(LogLevel::Error, {"texture name", "refused"}));
  EXPECT_TRUE(log.Has(LogLevel::Warn, {"BM_EFF_TEX_ID names 99 records, holds 5"}));
  EXPECT_EQ(EffectInstancePool::ModelCount(), 1);
  EXPECT_TRUE(log.Has(LogLevel::Error, {"model name", "refused"}));
}

TEST_F(EffectHostTest, SpawnsAtFixedPlacesAndOnNodes) {
  RegisterAct();
  // Fixed: the offset is turned by the rotation, the placement computed once.
  EffectSpawnRequest fixed;
  fixed.effect = 72;
  fixed.position = Vec4(1, 2, 3, 1);
  fixed.rotation = Vec4(0, 1.5707964f, 0, 1);
  fixed.offset = Vec4(10, 0, 0, 1);
  fixed.scale = Vec4(3, 3, 3, 1);
  const EffectHandle a = host_->Spawn(fixed);
  ASSERT_GE(a, 0);
  host_->Update(nullptr);
  const Mat44& p = EffectInstancePool::GetSlot(a)->placement;
  EXPECT_NEAR(p.r[3].x, 1.0f, 1e-4f);
  // The quarter turn about y takes the offset (10, 0, 0) to (0, 0, -10), and 3 - 10 = -7. The
  // scale of 3 leaves the offset alone; otherwise z would be -27.
  EXPECT_NEAR(p.r[3].z, -7.0f, 1e-4f);
  EXPECT_NEAR(std::fabs(p.r[0].z), 3.0f, 1e-4f) << "scaled and turned a quarter";
  EXPECT_TRUE(EffectInstancePool::HasPlacementMatrix(a)) << "a lasting placement";

  // Following a node: on the node, the offset turned by the node, scaled.
  StageCast cast;
  Mat44SetRotationZ(cast.node_matrix, 1.5707964f);
  cast.node_matrix.r[3] = Vec4(5, 6, 7, 1);
  EffectSpawnRequest follow;
  follow.effect = 72;
  follow.owner = &cast;
  follow.model = 0;
  follow.node = 0;
  follow.offset = Vec4(1, 0, 0, 1);
  follow.scale = Vec4(2, 2, 2, 1);
  // The scale stays at 0.5 for the rest of the test, so the later spawn that does not follow it
  // can be told apart by its speed of 1.
  g_time_scale = 0.5f;
  const EffectHandle b = host_->Spawn(follow);
  ASSERT_GE(b, 0);
  host_->Update(nullptr);
  const Mat44& q = EffectInstancePool::GetSlot(b)->placement;
  EXPECT_NEAR(q.r[3].x, 5.0f, 1e-4f);
  // The node's quarter turn about z takes the offset (1, 0, 0) to (0, 1, 0), and 6 + 1 = 7. The
  // scale of 2 would give 8 if it applied to the offset.
  EXPECT_NEAR(q.r[3].y, 7.0f, 1e-4f);
  EXPECT_NEAR(q.r[0].y, 2.0f, 1e-4f);
  EXPECT_EQ(EffectInstancePool::GetSlot(b)->speed, 0.5f) << "the owner's time scale";
  // It moves with the node, every update.
  cast.node_matrix.r[3].z = 70;
  host_->Update(nullptr);
  EXPECT_NEAR(EffectInstancePool::GetSlot(b)->placement.r[3].z, 70.0f, 1e-4f);
  // Without the model loaded the node is taken as the identity: only the offset is left.
  cast.loaded = false;
  host_->Update(nullptr);
  // StageCast now writes nothing, so the place is the bare offset (1, 0, 0) and not the last known
  // place of the node.
  EXPECT_NEAR(EffectInstancePool::GetSlot(b)->placement.r[3].x, 1.0f, 1e-4f);
  EXPECT_NEAR(EffectInstancePool::GetSlot(b)->placement.r[3].z, 0.0f, 1e-4f);
  // Exactly on the node with no offset, turned by the rotation offset.
  cast.loaded = true;
  host_->Kill(b, false);
  follow.offset = Vec4(0, 0, 0, 1);
  follow.rotation_offset = Vec4(0, 0, 1.5707964f, 1);
  follow.follow_time_scale = 0;
  const EffectHandle c = host_->Spawn(follow);
  ASSERT_GE(c, 0);
  host_->Update(nullptr);
  const Mat44& r = EffectInstancePool::GetSlot(c)->placement;
  EXPECT_NEAR(r.r[3].x, 5.0f, 1e-4f);
  // Two quarter turns make a half turn, which points the x axis backwards, and the scale of 2
  // gives -2.
  EXPECT_NEAR(r.r[0].x, -2.0f, 1e-4f) << "a quarter turn on the node's own quarter turn";
  EXPECT_EQ(EffectInstancePool::GetSlot(c)->speed, 1.0f) << "not following the time scale";
  // An owner with no model index stays where it started.
  EffectSpawnRequest placed = follow;
  placed.model = -1;
  placed.position = Vec4(8, 0, 0, 1);
  const EffectHandle d = host_->Spawn(placed);
  ASSERT_GE(d, 0);
  host_->Update(nullptr);
  // The owner is still set, but with model -1 the effect does not read the node again, so moving
  // the node far away leaves x at 8.
  cast.node_matrix.r[3].x = 500;
  host_->Update(nullptr);
  EXPECT_NEAR(EffectInstancePool::GetSlot(d)->placement.r[3].x, 8.0f, 1e-4f);
}

TEST_F(EffectHostTest, StopsHideAndPause) {
  RegisterAct();
  EffectSpawnRequest r;
  r.effect = 1;
  const EffectHandle a = host_->Spawn(r);
  ASSERT_GE(a, 0);
  // The same request is used again, so the two instances differ only in their protection.
  r.protect = 1;
  const EffectHandle guarded = host_->Spawn(r);
  ASSERT_GE(guarded, 0);
  EXPECT_EQ(host_->GetEffectKey(a), 1);
  host_->Hide(a);
  EXPECT_NE(EffectInstancePool::GetSlot(a)->flags & kEffectHidden, 0u);
  host_->Show(a);
  host_->Stop(a, false);
  EXPECT_FALSE(host_->IsFinished(a)) << "let finish";
  // A stop without force needs an update before the instance counts as finished.
  host_->Update(nullptr);
  EXPECT_TRUE(host_->IsFinished(a));
  // Without force a protected instance is spared; KillAllEffects at the end of the test takes it
  // as well.
  host_->KillAll(false);
  EXPECT_FALSE(host_->IsFinished(guarded));
  // A stop byte in one frame: the next update does not advance, the one after does.
  const float before = Played(guarded);
  UpdateFieldEffects(1, 1.0f, nullptr);
  const float after_first = Played(guarded);
  UpdateFieldEffects(0, 1.0f, nullptr);
  EXPECT_EQ(Played(guarded), after_first) << "frozen by the previous frame's stop byte";
  UpdateFieldEffects(0, 1.0f, nullptr);
  EXPECT_EQ(Played(guarded), after_first + 0.5f);
  EXPECT_EQ(after_first, before + 0.5f);
  KillAllEffects();
  EXPECT_TRUE(host_->IsFinished(guarded)) << "forced";
}

TEST_F(EffectHostTest, FieldEffectListsAndTheStageSequence) {
  LogCapture log;
  for (const char* name : {"p1", "p2", "e1", "e2", "e3", "e4"})
    Directory()[NameHash(name)] = Directory()[NameHash("figure")];
  BeginStageEffects();
  // A zero key is not added. The return value is the number of party sets in the list, here still
  // 0.
  EXPECT_EQ(AddPartyEffectSet(0), 0);
  AddPartyEffectSet(NameHash("p1"));
  EXPECT_EQ(AddPartyEffectSet(NameHash("p2")), 2);
  for (const char* name : {"e1", "e2", "e3", "e4"}) AddEnemyEffectSet(NameHash(name));
  RequestStageEffectSets();
  EXPECT_EQ(host_->SlotsInUse(), 3) << "the common set and two party sets";
  LoadEnemyEffectSets();
  // The enemy sets wait for their own load step: 3 slots and 4 enemy sets make 7.
  EXPECT_EQ(host_->SlotsInUse(), 7);
  RegisterStageEffects();
  EndStageScreenEffects();
  EndStageEffects();
  EXPECT_EQ(host_->SlotsInUse(), 0);
  // The list is emptied with the stage, so the capacity checks below start from nothing.
  EXPECT_EQ(PartyEffectSetCount(), 0);
  EXPECT_EQ(EffectInstancePool::AllocatedCount(), 0);
  EXPECT_FALSE(GetEffectCatPool().AnyCatLoaded());
  // Beyond the lists' capacity keys are refused.
  for (int i = 0; i < 7; ++i) AddPartyEffectSet(NameHash(("p" + std::to_string(i)).c_str()));
  for (int i = 0; i < 9; ++i) AddEnemyEffectSet(NameHash(("e" + std::to_string(i)).c_str()));
  EXPECT_EQ(PartyEffectSetCount(), kPartyEffectSets);
  EXPECT_EQ(EnemyEffectSetCount(), kEnemyEffectSets);
  EXPECT_TRUE(log.Has(LogLevel::Error, {"party effect set", "refused"}));
  EXPECT_TRUE(log.Has(LogLevel::Error, {"enemy effect set", "refused"}));
}

TEST_F(EffectHostTest, TwoDimensionalCamera) {
  host_->Setup2DCamera();
  const EffectHostState& s = GetEffectHostState();
  // The projection maps an area of 960 by 544 onto a clip range that is 2 wide and 2 high, so x =
  // 480 lands at 480 * 2 / 960 = 1, the edge.
  EXPECT_NEAR(s.projection2d(0, 0), 2.0f / 960.0f, 1e-7f);
  EXPECT_NEAR(s.projection2d(1, 1), 2.0f / 544.0f, 1e-7f);
  EXPECT_NEAR(s.view2d(3, 2), -5000.0f, 1e-3f);
  // 0.785398 is a quarter of pi, a field of view of 45 degrees in radians.
  EXPECT_NEAR(s.fov, 0.785398f, 1e-6f);
  EXPECT_EQ(s.far_plane, 5000.0f);
}

TEST_F(EffectHostTest, EffectPassesDrawInsideTheFramesScene) {
  LogCapture log;
  FrameBegin();
  // Both passes have to run between the frame's begin and end. A pass that closed the scene itself
  // would make the end of the frame's scene fail and log an error.
  host_->Draw3D();
  host_->Draw2D();
  // The frame's own scene is still the open one, so its end succeeds.
  FrameEndScene();
  EXPECT_FALSE(log.Has(LogLevel::Error, {"Scene"})) << log.All();
}

}  // namespace
