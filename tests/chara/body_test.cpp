// A fighter's body built from its character data: the model slots and their
// per-mesh masks, the stats of its parameter row, the attach and head
// matrices, the face light, part options, attach modes and attach points,
// the shading inputs around a draw, the glow, view and leave fades, the event
// mode and the ground kind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "asset/asset_test_util.h"
#include "asset/cat_archive.h"
#include "base/log.h"
#include "chara/body/attach_points.h"
#include "chara/body/chara_body_hooks.h"
#include "chara/body/display_model.h"
#include "chara/body/playable_character.h"
#include "chara/body/shading_inputs.h"
#include "chara/chara_data.h"
#include "core/heap.h"
#include "core/memory_allocator.h"
#include "core/memory_area.h"
#include "core/name_hash.h"
#include "core/timer.h"
#include "gamedata/text_tables.h"
#include "gamedata/equip_tables.h"
#include "graphics/game_shader_constants.h"
#include "lib/gamedata_tables.h"
#include "sound/action_voice.h"
#include "sound/positional_sound.h"
#include "core/region.h"
#include "graphics/camera/camera_manager.h"
#include "graphics/model_object.h"
#include "lib/cat_memory_load.h"
#include "lib/cat_writer.h"
#include "lib/chara_data_writer.h"
#include "lib/kmd_writer.h"
#include "support/model_files.h"

namespace {

bool MemoryReady() {
  static const bool ready = CMemory::HeapReady() || (CMemory::HeapInit() && MemoryInit());
  return ready;
}

constexpr int kBodyMeshes = 4;
const char* const kBones[] = {"ido", "hips", "head", "hand_R", "weapon_R"};

// A skinned model of the named bones (a chain) with `meshes` meshes.
Bytes BoneModel(int meshes) {
  tools::KmdSource s = TriangleModelSource();
  s.flags = kKmdPosition | kKmdSkinned | kKmdInterleaved;
  s.paletteWidth = 4;
  s.blendWeights = {{{255, 0, 0, 0}}, {{255, 0, 0, 0}}, {{255, 0, 0, 0}}};
  s.blendIndices = {{{0, 0, 0, 0}}, {{0, 0, 0, 0}}, {{0, 0, 0, 0}}};
  s.palettes = {{0}};
  s.meshes[0].words = {KmdDrawWord(kKmdDrawMaterial, 0), KmdDrawWord(kKmdDrawPalette, 0),
                       KmdDrawWord(kKmdDrawTriangles, 0)};
  s.meshes.resize(static_cast<std::size_t>(meshes), s.meshes[0]);
  for (int i = 0; i < 5; ++i) s.nodes.push_back({kBones[i], Vec4(0, 0, 0, 1), i - 1});
  return tools::WriteKmd(s);
}

Bytes Motion(int tracks) {
  tools::KmoSource m;
  m.frameCount = 2;
  for (int i = 0; i < tracks; ++i) m.tracks.push_back({"bone" + std::to_string(i), Vec4(0, 0, 0, 1), {}});
  return tools::WriteKmo(m);
}

// A 48-byte parameter row.
struct StatsRow {
  std::int32_t hp = 100;
  std::int16_t key = 1, attack = 10, defence = 5, sizeB = 3, sizeA = 4, radius = 60, height = 170, resistance = 0,
               poise = 30;
  float speed = 2.5f;
  std::int32_t enemyWord = 7, ability = -1;
  std::int16_t reactions[2] = {11, 12};
};
Bytes RowBytes(const StatsRow& r) {
  Bytes b(48, 0);
  auto put = [&](int at, const void* p, std::size_t n) { std::memcpy(b.data() + at, p, n); };
  put(0, &r.hp, 4);
  put(4, &r.key, 2);
  put(6, &r.attack, 2);
  put(8, &r.defence, 2);
  put(12, &r.sizeB, 2);
  put(14, &r.sizeA, 2);
  put(16, &r.radius, 2);
  put(18, &r.height, 2);
  put(20, &r.resistance, 2);
  put(22, &r.poise, 2);
  put(28, &r.speed, 4);
  put(32, &r.enemyWord, 4);
  put(36, &r.ability, 4);
  put(40, r.reactions, 4);
  return b;
}

class BodyUnderTest : public CPlayableCharacter {
 public:
  ~BodyUnderTest() override { ReleaseModels(); }
  void SetHitPoints(float hp) { parts_[0].current.Set(hp); }
  void SetModeBits(std::uint32_t bits) { work_.modeBits = bits; }
  void SetTint(const Vec4& t) { work_.tint = t, work_.tintFlag = 1; }
  void SetFade(float v) { shading_.fadeValue = v; }
  void SetLockOnTarget(CCast* c) { work_.lockOnTarget = c; }
  Mat44* AttachEntry(int s) { return &attachMatrices_[s]; }
  float Attack() const { return attack_; }
  float Defence() const { return defence_; }
  float MoveSpeed() const { return moveSpeed_; }
  float Resistance() const { return statusResistance_; }
  float Threshold(int i) const { return work_.statusThresholds[i]; }
  float PoiseMax() const { return poiseMax_; }
  float FadeDistance() const { return work_.fadeDistance; }
  void SetFrameLeaveElapsed(float e) { leaveFade_.elapsed = e; }
  void SetViewValue(float v) { viewFade_.value = v; }
  void SetDefeatTime(float t) { work_.defeatTime = t; }
  void SetStanceWord(int s) { work_.stance = s; }
  void SetStateWords(int state, int sub) { work_.state = state, work_.subState = sub; }
  // Attack entry h of the data runs.
  void RunAttack(int h) {
    hitData_ = &GetCharaData()->attack.hits[h];
    work_.state = 3;
  }

  // What the shading inputs held while each pass drew.
  struct Seen {
    float rim, material, fade;
    Vec4 multiplier;  // the programs' colour multiplier
  };
  std::vector<Seen> drawn;
  bool recordDraws = false;
  void DrawHeadModels(const Mat44& v, const Mat44& p, int a, int b, int outline) override {
    if (recordDraws && !outline)
      drawn.push_back({GetRimValue(), GetMaterialEffectValue(), ::GetFadeValue(), GetColorMultiplier()});
    if (!recordDraws) CCharacterPlus::DrawHeadModels(v, p, a, b, outline);
  }
};

// Sets node `name` of a slot's model to a translation (model space).
void PlaceNode(CCast& c, int slot, const char* name, const Vec4& at) {
  ModelObject* m = c.GetModel(slot, -1);
  ASSERT_NE(m, nullptr);
  const int n = m->FindNode(name);
  ASSERT_GE(n, 0) << name;
  Mat44 t;
  Mat44SetTranslation(t, at);
  m->SetNodeWorldMatrix(n, t);
}

bool Near(const Mat44& a, const Mat44& b, float eps = 1e-4f) {
  for (int i = 0; i < 16; ++i)
    if (std::fabs(a.data()[i] - b.data()[i]) > eps) return false;
  return true;
}

class BodyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(MemoryReady());
    ASSERT_TRUE(pool.MakeBuff(12));
    area = CreateArea("BODY_TEST", 0x400000, 0, 0x400000, 0);
    data = std::make_unique<CharaData>();
    level = LogGetLevel();
    if (!std::getenv("GAME_LOG")) LogSetLevel(LogLevel::Off);
    SetFrameStep(1.0f);
  }
  void TearDown() override {
    body.reset();
    pool.ReleaseAll();
    GetMemoryAreaManager().DestroyArea("BODY_TEST");
    LogSetLevel(level);
    SetBodyScalingSource(nullptr);
    ResetShadingInputs();
  }
  const CatSlot* Load(const char* name, const CatWriter& w) {
    images.push_back(std::make_unique<Bytes>(w.Build()));
    CatSlot* slot = pool.GetCat(name);
    EXPECT_TRUE(CatLoadFromMemory(name, slot, area, images.back()->data(), images.back()->size()));
    EXPECT_TRUE(CatBind(slot));
    return slot;
  }
  // The archives of a player: head parts, costume, motions with the rows,
  // a weapon on "hand_R" and a breakable part of two options on the body.
  void BuildData(std::vector<StatsRow> rows = {StatsRow{}}, const Bytes& attacks = {}) {
    CharaArchives a;
    CatWriter main;
    main.Add(kCatParamTables, "PARTSBRK",
             tools::WritePartBreaks({{5, {{0, 1}}}, {5, {{0, 2}, {0, 3}, {0, 20}, {0, -1}}}}));
    a.main = Load("MAIN", main);
    CatWriter motion;
    tools::ActionTableSource actions;
    actions.keys[0] = {"idle"};
    actions.rows[0].links = {0, -1, -1, -1, -1, -1, -1, -1};
    motion.Add(kCatParamTables, "ANIME", tools::WriteActionTable(actions));
    std::vector<Bytes> rowBytes;
    for (const StatsRow& r : rows) rowBytes.push_back(RowBytes(r));
    motion.Add(kCatParamTables, "CHARA_PARAM", tools::WriteCharaParam(rowBytes));
    motion.Add(kCatMotions, "idle", Motion(5));
    if (!attacks.empty()) motion.Add(kCatParamTables, "ATTACK", attacks);
    a.motion = Load("MOTION", motion);
    CatWriter head;
    head.Add(kCatModels, "HEAD", BoneModel(1));
    head.Add(kCatModels, "HAIR", BoneModel(1));
    head.Add(kCatTextures, "HEAD", GreyTexturePack({{4, 4}, {4, 4}, {4, 4}}));
    a.headParts = Load("HEADPARTS", head);
    CatWriter costume;
    costume.Add(kCatModels, "BODY", BoneModel(kBodyMeshes));
    a.mainModel = Load("MAINMDL", costume);
    CatWriter weapon;
    weapon.Add(kCatModels, "EQWP_0", BoneModel(2));
    tools::AttachSource grip{"EQWP_0", "hand_R", {0, 10, 0}, {0, 0, 0}, {1, 1, 1}, 0, 1};
    weapon.Add(kCatParamTables, "WEAPON_PARAM", tools::WriteAttachRecords({grip}));
    a.weapon = Load("EQWEAPON", weapon);
    BuildCharaData(data.get(), a, true, "n00");
  }
  BodyUnderTest& MakeBody(const BodySetupRecord* record = nullptr, SeekAllocator* allocator = nullptr) {
    body = std::make_unique<BodyUnderTest>();
    body->Init();
    body->SetCharaData(data.get());
    body->BindParts();
    body->SetUp(NameHash("n00"), record, allocator);
    return *body;
  }

  CCatAsset pool;
  MemoryArea* area = nullptr;
  std::vector<std::unique_ptr<Bytes>> images;
  std::unique_ptr<CharaData> data;
  std::unique_ptr<BodyUnderTest> body;
  LogLevel level = LogLevel::Warn;
};

TEST_F(BodyTest, SetUpBuildsTheSlotsOfTheData) {
  BuildData();
  BodyUnderTest& b = MakeBody();
  EXPECT_EQ(b.CCast::GetModelSlotCount(), 17);
  for (int s : {0, 1, 2, 4}) EXPECT_NE(b.LoadedModel(s), nullptr) << s;
  for (int s : {3, 5, 6, 12}) EXPECT_EQ(b.LoadedModel(s), nullptr) << s;
  // Head, hair and body shown; the weapon by its record's default; slot 5
  // has no record; further models always.
  for (int s : {0, 1, 2, 4}) EXPECT_EQ(b.IsModelSlotShown(s), 1) << s;
  EXPECT_EQ(b.IsModelSlotShown(5), 0);
  EXPECT_EQ(b.GetDefaultModelSlotShown(12), 1);
  EXPECT_EQ(b.GetDefaultModelSlotShown(-1), 0);
  EXPECT_EQ(b.GetCharaHash(), NameHash("n00"));
  EXPECT_TRUE(b.TestStateBit(kCastActive));
  // The body slot's per-mesh bytes: the part option 0 of part 5 shows mesh 1.
  ASSERT_NE(b.GetMeshMask(2), nullptr);
  EXPECT_EQ(b.GetMeshCount(2), 16);
  const std::uint8_t* mask = b.GetMeshMask(2);
  EXPECT_EQ(mask[0], 0);
  EXPECT_EQ(mask[1], 1);
  EXPECT_EQ(mask[2], 0);
  const std::uint8_t* flags = b.GetMeshFlags(2);
  ASSERT_NE(flags, nullptr);
  EXPECT_EQ(flags[0], 0);
  EXPECT_EQ(flags[1], 1);
  // Slots without meshes in the data have no arrays.
  EXPECT_EQ(b.GetMeshMask(0), nullptr);
}

TEST_F(BodyTest, ModelsArePlacedThroughTheAllocatorIn16ByteSteps) {
  BuildData();
  std::vector<std::uint8_t> block(0x100000 + 16);
  auto* base = reinterpret_cast<std::uint8_t*>((reinterpret_cast<std::uintptr_t>(block.data()) + 15) &
                                               ~std::uintptr_t{15});
  SeekAllocator alloc;
  alloc.Attach(base, 0x100000);
  BodyUnderTest& b = MakeBody(nullptr, &alloc);
  const std::uint8_t* cursor = alloc.GetCursor();
  ASSERT_GT(cursor, base);
  EXPECT_EQ((cursor - base) % 16, 0);
  // Every model's node matrices lie inside what the allocator handed out.
  for (int s : {0, 1, 2, 4}) {
    const ModelObject* m = b.GetModel(s, -1);
    ASSERT_NE(m, nullptr) << s;
    const auto* p = reinterpret_cast<const std::uint8_t*>(m->GetNodeWorldMatrix(0));
    ASSERT_NE(p, nullptr) << s;
    EXPECT_GE(p, base) << s;
    EXPECT_LT(p, cursor) << s;
  }
}

TEST_F(BodyTest, StatsFromTheParameterRow) {
  StatsRow low;
  low.key = -4;
  low.hp = 80;
  StatsRow one;
  one.key = 1;
  one.hp = 200;
  one.ability = 0;
  StatsRow three;
  three.key = 3;
  three.hp = 300;
  three.ability = 18;  // outside the 18 bytes
  three.resistance = 40;
  BuildData({one, low, three});

  // Flag clear: body height 160, fade distances 5, no reaction words.
  BodyUnderTest& b = MakeBody();
  EXPECT_FLOAT_EQ(b.GetMaxHitPoints(), 200.0f);
  // Set up without hit points, the body is not left defeated.
  EXPECT_FLOAT_EQ(b.GetHitPoints(), 1.0f);
  b.RefillGauges();
  EXPECT_FLOAT_EQ(b.GetHitPoints(), 200.0f);
  EXPECT_FLOAT_EQ(b.Attack(), 10.0f);
  EXPECT_FLOAT_EQ(b.Defence(), 5.0f);
  EXPECT_FLOAT_EQ(b.MoveSpeed(), 2.5f);
  EXPECT_FLOAT_EQ(b.GetBodyRadius(), 60.0f);
  EXPECT_FLOAT_EQ(b.GetShadowScale(), 60.0f);
  EXPECT_FLOAT_EQ(b.GetSizeValueA(), 4.0f);
  EXPECT_FLOAT_EQ(b.GetBodyHeight(), 160.0f);
  EXPECT_FLOAT_EQ(b.FadeDistance(), 5.0f);
  EXPECT_EQ(b.GetReactionWord(0), -1);
  EXPECT_EQ(b.GetEnemyWord(), 7);
  EXPECT_FLOAT_EQ(b.Resistance(), -1.0f);
  EXPECT_FLOAT_EQ(b.PoiseMax(), 30.0f);
  // Ability 0 (guard) brings ability 1 with it.
  EXPECT_EQ(b.GetAbilityByte(0), 1);
  EXPECT_EQ(b.GetAbilityByte(1), 1);
  // The hit rules read those bytes: every hit but a special is refused.
  EXPECT_TRUE(b.TestAbilityFlag(0));
  EXPECT_TRUE(b.IsNotHittable(1));
  EXPECT_FALSE(b.IsNotHittable(6));

  // Variant 3; an ability index outside the table sets nothing.
  b.SetVariant(3);
  EXPECT_FLOAT_EQ(b.GetMaxHitPoints(), 300.0f);
  EXPECT_FLOAT_EQ(b.Resistance(), 40.0f);
  EXPECT_FLOAT_EQ(b.Threshold(5), 40.0f);
  EXPECT_FLOAT_EQ(b.GetHitPoints(), 200.0f);
  for (int i = 0; i < 18; ++i) EXPECT_EQ(b.GetAbilityByte(i), 0) << i;
  // A variant without a row takes the smallest key's; hit points are cut.
  b.SetVariant(2);
  EXPECT_FLOAT_EQ(b.GetMaxHitPoints(), 80.0f);
  EXPECT_FLOAT_EQ(b.GetHitPoints(), 80.0f);
}

// The think-block timer holds the body's own starts back; a body down for
// three seconds takes no more hits.
TEST_F(BodyTest, ThinkBlocksAndTheDefeatTime) {
  StatsRow one;
  one.key = 1;
  one.hp = 200;
  BuildData({one});
  BodyUnderTest& b = MakeBody();
  b.RefillGauges();
  b.SetStanceWord(1);
  b.SetStateWords(0, 0);
  EXPECT_TRUE(b.CanAct());
  b.SetThinkBlockTimer(5.0f);
  EXPECT_FALSE(b.CanAct());
  b.SetThinkBlockTimer(0.0f);
  EXPECT_TRUE(b.CanAct());

  b.SetStanceWord(2);
  b.SetHitPoints(0.0f);
  b.SetDefeatTime(3.0f * GetTargetFpsF() - 1.0f);
  EXPECT_FALSE(b.IsNotHittable(1));
  b.SetDefeatTime(3.0f * GetTargetFpsF() + 1.0f);
  EXPECT_TRUE(b.IsNotHittable(1));
  b.SetHitPoints(10.0f);
  EXPECT_FALSE(b.IsNotHittable(1)) << "only a defeated body";
}

TEST_F(BodyTest, ScaledStatsWithTheFlagSet) {
  BuildData();
  BodySetupRecord record;
  record.flag = 1;
  // Flag set but no scaling record: unscaled, height from the row, no
  // reaction words.
  BodyUnderTest& b = MakeBody(&record);
  EXPECT_EQ(b.GetSetupFlag(), 1);
  EXPECT_FLOAT_EQ(b.GetBodyHeight(), 170.0f);
  EXPECT_FLOAT_EQ(b.FadeDistance(), 110.0f);
  EXPECT_EQ(b.GetReactionWord(0), -1);
  EXPECT_FLOAT_EQ(b.GetMaxHitPoints(), 100.0f);
  SetBodyScalingSource([](BodyScaling* out) {
    *out = BodyScaling{1.5f, 2.0f, 0.5f};
    return true;
  });
  b.SetVariant(1);
  EXPECT_FLOAT_EQ(b.GetMaxHitPoints(), 150.0f);
  EXPECT_FLOAT_EQ(b.Attack(), 20.0f);
  EXPECT_FLOAT_EQ(b.Defence(), 2.5f);
  EXPECT_EQ(b.GetReactionWord(0), 11);
  EXPECT_EQ(b.GetReactionWord(1), 12);
}

TEST_F(BodyTest, AttachAndHeadMatricesFollowTheBones) {
  BuildData();
  BodyUnderTest& b = MakeBody();
  Mat44 world;
  Mat44SetTranslation(world, Vec4(100, 0, 0, 1));
  b.SetWorldMatrix(world);
  PlaceNode(b, 2, "head", Vec4(0, 150, 0, 1));
  PlaceNode(b, 2, "hand_R", Vec4(30, 90, 0, 1));
  b.UpdateAttachments();
  Mat44 head;
  b.GetHeadMatrix(&head);
  EXPECT_FLOAT_EQ(head.r[3].x, 100.0f);
  EXPECT_FLOAT_EQ(head.r[3].y, 150.0f);
  // The weapon: its record's offset (0, 10, 0) from the hand, in the world.
  Mat44* weapon = b.GetAttachMatrix(0);
  ASSERT_NE(weapon, nullptr);
  EXPECT_FLOAT_EQ(weapon->r[3].x, 130.0f);
  EXPECT_FLOAT_EQ(weapon->r[3].y, 100.0f);
  // The face light looks the head's way (turned 30 degrees about y), w 0.5.
  const Vec4& d = b.GetHeadDirection();
  EXPECT_NEAR(d.x, -std::sin(0.5235988f), 1e-5f);
  EXPECT_NEAR(d.z, -std::cos(0.5235988f), 1e-5f);
  EXPECT_FLOAT_EQ(d.w, 0.5f);
  // Bone matrices of the head models ride on the head node.
  Mat44 hairBone;
  b.GetModelNodeMatrix(hairBone, 1, 0);
  EXPECT_FLOAT_EQ(hairBone.r[3].y, 150.0f);
  Mat44 weaponBone;
  b.GetModelNodeMatrix(weaponBone, 4, 0);
  EXPECT_TRUE(Near(weaponBone, *weapon));
}

// Shots from an attached model: the shot entry's model index 1 names the
// first attachment (the weapon, model slot 4); a bone the named attachment
// lacks is found on another; a bone found nowhere leaves from the body frame.
TEST_F(BodyTest, ShotsLeaveFromTheBonesOfAttachedModels) {
  auto shot = [](int model, const char* bone) {
    std::vector<std::int32_t> w(45, 0);
    w[4] = model;
    w[5] = static_cast<std::int32_t>(NameHash(bone));
    const float offset = 5.0f, ahead = 1.0f;
    std::memcpy(&w[8], &offset, 4);
    std::memcpy(&w[12], &ahead, 4);
    w[41] = w[42] = -1;
    return w;
  };
  tools::AttackTableSource src;
  tools::HitDataSource h;
  h.lists[6] = tools::ListRecords(180,
                                  {shot(1, "weapon_R"), shot(2, "weapon_R"), shot(1, "nowhere"), shot(0, "hand_R")});
  src.hits.push_back(h);
  BuildData({StatsRow{}}, tools::WriteAttackTable(src));
  BodyUnderTest& b = MakeBody();
  b.SetPosition(Vec4(100, 0, 0, 1));
  b.RunAttack(0);
  ASSERT_EQ(b.GetAttachedModelSlot(0), 4);
  ASSERT_LT(b.FindBone(b.GetAttachedModelSlot(1), NameHash("weapon_R")), 0) << "the second attachment lacks it";
  Mat44 world;
  Mat44SetTranslation(world, Vec4(100, 0, 0, 1));
  b.SetWorldMatrix(world);
  PlaceNode(b, 2, "hand_R", Vec4(30, 90, 0, 1));
  // The weapon hangs 10 above the hand (its record's offset), unturned.
  b.UpdateAttachments();
  Mat44 weapon;
  b.GetModelNodeMatrix(weapon, 4, b.FindBone(4, NameHash("weapon_R")));
  ASSERT_FLOAT_EQ(weapon.r[3].y, 100.0f);
  const Vec4 tip(weapon.r[3].x, weapon.r[3].y, weapon.r[3].z + 5.0f, 1);
  struct Case {
    int entry;
    Vec4 origin;
  };
  const Case cases[] = {{0, tip}, {1, tip}, {2, Vec4(100, 0, 5, 1)}, {3, Vec4(130, 90, 5, 1)}};
  for (const Case& c : cases) {
    Vec4 origin, direction;
    ASSERT_TRUE(b.GetShotOrigin(c.entry, &origin, &direction)) << c.entry;
    EXPECT_FLOAT_EQ(origin.x, c.origin.x) << c.entry;
    EXPECT_FLOAT_EQ(origin.y, c.origin.y) << c.entry;
    EXPECT_FLOAT_EQ(origin.z, c.origin.z) << c.entry;
    EXPECT_FLOAT_EQ(direction.z, 1.0f) << c.entry;
  }
  EXPECT_FALSE(b.GetShotOrigin(4, nullptr, nullptr));
}

TEST_F(BodyTest, WithoutAHeadNodeTheHeadMatrixIsTheWorld) {
  BuildData();
  BodyUnderTest& b = MakeBody();
  b.ReleaseModelSlot(2);
  const Vec4 before = b.GetHeadDirection();
  Mat44 world;
  Mat44SetTranslation(world, Vec4(5, 6, 7, 1));
  b.SetWorldMatrix(world);
  b.UpdateAttachments();
  Mat44 head;
  b.GetHeadMatrix(&head);
  EXPECT_TRUE(Near(head, world));
  const Vec4 after = b.GetHeadDirection();
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
}

TEST_F(BodyTest, PartOptionsSwitchMeshes) {
  BuildData();
  BodyUnderTest& b = MakeBody();
  const std::uint8_t* mask = b.GetMeshMask(2);
  ASSERT_NE(mask, nullptr);
  EXPECT_EQ(b.GetPartOption(5), 0);
  // Option 1: meshes 2 and 3; its meshes 20 and -1 lie outside the body's
  // 16 mesh bytes and are skipped.
  b.SetPartOption(5, 1);
  EXPECT_EQ(b.GetPartOption(5), 1);
  EXPECT_EQ(mask[1], 0);
  EXPECT_EQ(mask[2], 1);
  EXPECT_EQ(mask[3], 1);
  // The same option twice: cleared and set again, still shown.
  b.SetPartOption(5, 1);
  EXPECT_EQ(mask[2], 1);
  EXPECT_EQ(mask[3], 1);
  b.SetPartOption(5, 0);
  EXPECT_EQ(mask[1], 1);
  EXPECT_EQ(mask[2], 0);
  // A part id the data does not list: nothing changes, option 0.
  b.SetPartOption(99, 1);
  EXPECT_EQ(b.GetPartOption(99), 0);
  EXPECT_EQ(mask[1], 1);
}

TEST_F(BodyTest, AttachModesAndAttachPoints) {
  BuildData();
  BodyUnderTest& b = MakeBody();
  const std::uint32_t hand = NameHash("hand_R");
  struct Case {
    int mode;
    std::uint32_t bone;
    bool slot2Shown, slot4Shown, expected;
  };
  const Case cases[] = {
      {-1, 0, false, false, true},  // no attachment needed
      {0, 0, false, false, true},   // the body's shown byte is not read
      {0, NameHash("nothing"), true, true, false},
      {1, hand, true, true, true},    // the weapon has the bone
      {1, hand, true, false, false},  // a hidden weapon cannot
      {3, 0, true, true, false},      // slot 6 is hidden (and empty)
      {9, 0, true, true, false},      // outside the modes
  };
  for (const Case& c : cases) {
    b.SetModelSlotShown(2, c.slot2Shown);
    b.SetModelSlotShown(4, c.slot4Shown);
    EXPECT_EQ(b.CanAttach(c.mode, c.bone), c.expected) << c.mode << " " << c.bone;
  }
  EXPECT_EQ(AttachModeModelSlot(8), 11);
  EXPECT_EQ(AttachModeModelSlot(9), -1);
  EXPECT_EQ(AttachmentModelSlot(7), 11);
  const std::int32_t none = -1, weapon = 1;
  b.SetModelSlotShown(4, 0);
  EXPECT_TRUE(b.IsAttachModeShown(&none));
  EXPECT_FALSE(b.IsAttachModeShown(&weapon));

  // Attach points: 3, 4 and 12 are the head; 28 the right hand; 0 and
  // anything outside the world; a bone the model lacks the identity.
  Mat44 world;
  Mat44SetTranslation(world, Vec4(1, 2, 3, 1));
  b.SetWorldMatrix(world);
  PlaceNode(b, 2, "head", Vec4(0, 150, 0, 1));
  PlaceNode(b, 2, "hand_R", Vec4(30, 90, 0, 1));
  Mat44 m;
  for (int p : {3, 4, 12}) {
    ASSERT_TRUE(b.GetAttachPointMatrix(p, &m));
    EXPECT_FLOAT_EQ(m.r[3].y, 152.0f) << p;
  }
  ASSERT_TRUE(b.GetAttachPointMatrix(28, &m));
  EXPECT_FLOAT_EQ(m.r[3].x, 31.0f);
  for (int p : {0, 30, -1}) {
    ASSERT_TRUE(b.GetAttachPointMatrix(p, &m));
    EXPECT_TRUE(Near(m, world)) << p;
  }
  Mat44 identity;
  Mat44SetIdentity(identity);
  ASSERT_TRUE(b.GetAttachPointMatrix(7, &m));  // "thorax"
  EXPECT_TRUE(Near(m, identity));
}

TEST_F(BodyTest, ShadingInputsAroundEachDrawAndTheFadeThreshold) {
  BuildData();
  BodyUnderTest& b = MakeBody();
  b.recordDraws = true;
  Mat44 v, p;
  Mat44SetIdentity(v);
  Mat44SetIdentity(p);
  // The scene's cast colour, which the fade takes the alpha of.
  SetColorMultiplier(Vec4(0.5f, 0.6f, 0.7f, 0.8f));
  b.SetFade(0.75f);
  b.DrawModels(v, p);
  ASSERT_EQ(b.drawn.size(), 1u);
  EXPECT_FLOAT_EQ(b.drawn[0].fade, 0.75f);
  EXPECT_FLOAT_EQ(b.drawn[0].material, 0.0f);
  EXPECT_FLOAT_EQ(b.drawn[0].multiplier.x, 0.5f);
  EXPECT_FLOAT_EQ(b.drawn[0].multiplier.w, 0.2f) << "a quarter of the scene's alpha";
  // After the draw the inputs are idle again and the scene has its colour.
  EXPECT_FLOAT_EQ(::GetFadeValue(), 0.0f);
  EXPECT_FLOAT_EQ(GetColorMultiplier().w, 0.8f);
  b.SetFade(0.999f);
  b.DrawModels(v, p);
  ASSERT_EQ(b.drawn.size(), 2u) << "0.999 is still drawn";
  EXPECT_FLOAT_EQ(GetColorMultiplier().w, 0.8f);
  SetColorMultiplier(Vec4(1, 1, 1, 1));
  EXPECT_FLOAT_EQ(GetMaterialEffectValue(), 20.0f);
  EXPECT_FLOAT_EQ(GetRimValue(), 0.0f);
  b.SetFade(1.0f);
  b.DrawModels(v, p);
  EXPECT_EQ(b.drawn.size(), 2u);
  EXPECT_FLOAT_EQ(::GetFadeValue(), 0.0f);
}

TEST_F(BodyTest, FadesRunFortyFramesAndReverse) {
  BuildData();
  BodyUnderTest& b = MakeBody();
  b.ApplyMaterialEffect(3);
  EXPECT_EQ(b.GetFadeMode(), 1);
  for (int i = 0; i < 20; ++i) b.StepFade();
  EXPECT_NEAR(b.GetFadeValue(), 0.5f, 1e-5f);
  // Fading in from the middle keeps the value and turns around.
  b.ApplyMaterialEffect(4);
  EXPECT_NEAR(b.GetFadeValue(), 0.5f, 1e-5f);
  b.StepFade();
  EXPECT_NEAR(b.GetFadeValue(), 0.475f, 1e-5f);
  for (int i = 0; i < 30; ++i) b.StepFade();
  EXPECT_FLOAT_EQ(b.GetFadeValue(), 0.0f);
  EXPECT_EQ(b.GetFadeMode(), 0);
  // A fade-in from idle starts fully faded.
  b.ApplyMaterialEffect(4);
  EXPECT_FLOAT_EQ(b.GetFadeValue(), 1.0f);
  // Unknown types do nothing.
  b.ApplyMaterialEffect(7);
  EXPECT_EQ(b.GetFadeMode(), 2);
}

TEST_F(BodyTest, MaterialEffectsFromTheModelsChannels) {
  BuildData();
  BodyUnderTest& b = MakeBody();
  // Without a channel report the ramp keeps its target, doubles its delay
  // and halves its step.
  b.ApplyMaterialEffect(1);
  EXPECT_FLOAT_EQ(b.GetRimRampValue(), 0.0f);
  static int queries = 0;
  MaterialEffectHooks hooks;
  hooks.query = [](const ModelObject*, std::uint32_t tag, MaterialEffectReport* out) {
    ++queries;
    if (tag != kChannelRim0) return false;
    *out = MaterialEffectReport{2.0f, 1.0f, 0.25f, 3.0f};
    return true;
  };
  SetMaterialEffectHooks(hooks);
  queries = 0;
  b.ApplyMaterialEffect(1);
  // The first model answers on its second channel; no model is asked again.
  EXPECT_EQ(queries, 2);
  // Delay 4 frames, then steps of 0.125 up to the target.
  for (int i = 0; i < 4; ++i) b.StepRimRamp();
  EXPECT_FLOAT_EQ(b.GetRimRampValue(), 0.0f);
  b.StepRimRamp();
  EXPECT_FLOAT_EQ(b.GetRimRampValue(), 0.125f);
  for (int i = 0; i < 20; ++i) b.StepRimRamp();
  EXPECT_FLOAT_EQ(b.GetRimRampValue(), 1.0f);
  b.SetPosition(Vec4(0, 40, 0, 0));
  b.ApplyMaterialEffect(2);
  EXPECT_FLOAT_EQ(b.GetMaterialEffectValue(), 43.0f);
  SetMaterialEffectHooks(MaterialEffectHooks{});
}

TEST_F(BodyTest, GlowViewAndLeaveFadesComposeTheShadeColours) {
  BuildData();
  BodyUnderTest& b = MakeBody();
  // A fade-out that skips its first step.
  b.FadeOutGlow(10, 0, 2, 1);
  b.UpdateGlow();
  EXPECT_FLOAT_EQ(b.GetGlowValue(), 1.0f);
  for (int i = 0; i < 5; ++i) b.UpdateGlow();
  EXPECT_FLOAT_EQ(b.GetGlowValue(), 0.5f);
  b.SetTint(Vec4(0.1f, 0.2f, 0.3f, 0));
  b.ComposeShading();
  // The glow wins over the status tint.
  const Vec4 c0 = GetGlobalShadeColor(0), c1 = GetGlobalShadeColor(1), c2 = GetGlobalShadeColor(2);
  EXPECT_EQ(c0.x, 10.0f);
  EXPECT_EQ(c0.y, 6.0f);
  EXPECT_EQ(c1.x, 1.0f);
  EXPECT_FLOAT_EQ(c2.x, 0.5f);
  EXPECT_FLOAT_EQ(c2.z, 0.5f);
  // They are the colours the character programs read.
  const GameConstantSources programs = GetGameConstantSources();
  EXPECT_EQ(programs.aim_colour.x, 10.0f);
  EXPECT_EQ(programs.aim_outline_colour.x, 1.0f);
  EXPECT_FLOAT_EQ(programs.aim_colour_rate.x, 0.5f);
  for (int i = 0; i < 5; ++i) b.UpdateGlow();
  EXPECT_FALSE(b.IsGlowActive());
  // The draw sees the tint only once the late update has copied it for it.
  b.ComposeShading();
  EXPECT_FLOAT_EQ(GetGlobalShadeColor(2).x, 0.0f);
  b.TakeDrawnState();
  b.ComposeShading();
  EXPECT_FLOAT_EQ(GetGlobalShadeColor(2).x, 0.7f);
  EXPECT_FLOAT_EQ(GetGlobalShadeColor(1).y, 0.2f);
  // A fade-in stays at 1; one whose end is its start is done at once.
  b.FadeInGlow(4, 0, 1);
  for (int i = 0; i < 6; ++i) b.UpdateGlow();
  EXPECT_TRUE(b.IsGlowActive());
  EXPECT_FLOAT_EQ(b.GetGlowValue(), 1.0f);
  b.FadeInGlow(0, 0, 1);
  b.UpdateGlow();
  EXPECT_FLOAT_EQ(b.GetGlowValue(), 1.0f);
  EXPECT_TRUE(b.IsGlowDone());

  // The view fade: 11.25 gives fractions 1 and 0.5.
  b.ClearGlow();
  b.SetViewValue(10.25f);
  b.UpdateViewFade(0, 0, 0.0f);  // out of view: +1
  b.ComposeShading();
  EXPECT_FLOAT_EQ(GetGlobalShadeColor(2).y, 1.0f);
  EXPECT_FLOAT_EQ(GetGlobalShadeColor(2).w, 0.5f);
  EXPECT_TRUE(b.NeedsShadingPass());
  b.UpdateViewFade(1, 0, 0.0f);  // in view and near: -1
  EXPECT_FLOAT_EQ(b.GetViewFadeValue(), 10.25f);
  // Far in view resets at once; out of view long enough hides.
  b.UpdateViewFade(1, 0, 10000.0f);
  EXPECT_FLOAT_EQ(b.GetViewFadeValue(), 0.0f);
  EXPECT_FALSE(b.NeedsShadingPass());
  for (int i = 0; i < 14; ++i) b.UpdateViewFade(0, 0, 0.0f);
  EXPECT_EQ(b.GetShown(), 1);
  for (int i = 0; i < 2; ++i) b.UpdateViewFade(0, 0, 0.0f);
  EXPECT_EQ(b.GetShown(), 0);
  EXPECT_FLOAT_EQ(b.GetViewFadeValue(), 15.0f);

  // The leave fade takes 60 frames and wins over the view fade.
  b.StartLeaveFade();
  for (int i = 0; i < 30; ++i) b.UpdateLeaveFade();
  b.ComposeShading();
  EXPECT_FLOAT_EQ(GetGlobalShadeColor(2).y, 0.5f);
  EXPECT_FLOAT_EQ(GetGlobalShadeColor(2).w, 0.5f);
  for (int i = 0; i < 40; ++i) b.UpdateLeaveFade();
  EXPECT_TRUE(b.IsLeaveFadeDone());
  b.ClearShading();
  EXPECT_FLOAT_EQ(GetGlobalShadeColor(2).y, 0.0f);
  EXPECT_FLOAT_EQ(GetGameConstantSources().aim_colour_rate.y, 0.0f) << "cleared for the next model";
}

TEST_F(BodyTest, EventModeNeedsTheBodyModel) {
  BuildData();
  BodyUnderTest& b = MakeBody();
  b.SetPosition(Vec4(1, 2, 3, 0));
  b.SetModeBits(1u << 2);
  // Only a body that stands in a state may change it.
  EXPECT_FALSE(b.EnterEventState(4, nullptr, nullptr));
  b.ChangeState(0, 0, nullptr, -1, 0);
  ASSERT_TRUE(b.EnterEventState(4, nullptr, nullptr));
  EXPECT_EQ(b.GetState(), 9);
  EXPECT_EQ(b.GetSubState(), 0);
  EXPECT_TRUE(b.IsAltUpdate());
  Vec4 position, rotation;
  b.GetPlacement(&position, &rotation);
  EXPECT_FLOAT_EQ(position.z, 3.0f);
  // Only one of the two given: the other is zero.
  const Vec4 turn(0, 1.5f, 0, 0);
  ASSERT_TRUE(b.EnterEventState(4, nullptr, &turn));
  b.GetPlacement(&position, &rotation);
  EXPECT_FLOAT_EQ(position.z, 0.0f);
  EXPECT_FLOAT_EQ(rotation.y, 1.5f);
  // The world matrix under the event mode is the alternate placement's.
  b.UpdateWorldMatrix();
  EXPECT_NEAR(b.GetWorldMatrix().r[0].z, -std::sin(1.5f), 1e-5f);

  // Without the body model nothing at all changes.
  b.ReleaseModelSlot(2);
  b.EndEventMode(0, 0, 0, true, true);
  EXPECT_TRUE(b.IsAltUpdate());
  EXPECT_TRUE(b.TestModeBit(0));
  b.SetModeBits(1u << 4);  // mode 2 does not qualify
  EXPECT_FALSE(b.EnterEventState(4, nullptr, nullptr));
}

TEST_F(BodyTest, VoicesComeFromTheHeadUnlessTheCameraFollows) {
  BuildData();
  BodyUnderTest& b = MakeBody();
  b.SetUpVoice();
  EXPECT_TRUE(b.IsVoiceSetUp());
  EXPECT_EQ(b.GetVoiceBone(), b.FindBoneByName(2, "head"));
  Mat44 world;
  Mat44SetRotationY(world, 3.1415927f / 2);
  world.r[3] = Vec4(100, 0, 0, 1);
  b.SetWorldMatrix(world);
  b.SetRotation(Vec4(0, 3.1415927f / 2, 0, 0));
  PlaceNode(b, 2, "head", Vec4(0, 150, 10, 1));
  VoiceSource source{};
  b.GetVoiceEmitter(&source);
  EXPECT_EQ(source.positional, 1);
  EXPECT_NEAR(source.position.x, 110.0f, 1e-3f);
  EXPECT_NEAR(source.position.y, 150.0f, 1e-3f);
  EXPECT_NEAR(source.direction.x, 1.0f, 1e-5f);
  EXPECT_NEAR(source.direction.z, 0.0f, 1e-5f);
  // The camera's own character: no position, only its serial.
  CameraManager camera;
  camera.SetFollowTarget(&b, 0);
  b.SetCameraManager(&camera);
  VoiceSource plain{};
  plain.position = Vec4(-7, -7, -7, -7);
  b.GetVoiceEmitter(&plain);
  EXPECT_EQ(plain.positional, 0);
  EXPECT_EQ(plain.speakerKey, b.GetSpawnSerial());
  EXPECT_EQ(plain.position.x, -7.0f);
  b.SetCameraManager(nullptr);
  // Without a "head" the voice comes from bone 0.
  b.ReleaseModelSlot(2);
  b.SetUpVoice();
  EXPECT_EQ(b.GetVoiceBone(), 0);
}

// What the positional sound layer was asked for.
struct Heard {
  SoundCueId cue;
  std::int32_t kind;
  bool positioned;
  Vec3 at;
  bool now;
};
std::vector<Heard>& HeardSounds() {
  static std::vector<Heard> heard;
  return heard;
}
void Hear(SoundCueId cue, std::int32_t kind, const Vec3* at, bool now) {
  HeardSounds().push_back({cue, kind, at != nullptr, at ? *at : Vec3{0, 0, 0}, now});
}

TEST_F(BodyTest, SoundsArePositionedUnlessTheCameraFollows) {
  BuildData();
  BodyUnderTest& b = MakeBody();
  ResetPositionalSounds();
  AttachSoundCamera(nullptr);
  HeardSounds().clear();
  SetPositionalSoundObserver(Hear);
  const Vec4 at(30, 0, -20, 1);
  EXPECT_GE(b.PlaySound3D(MakeSoundCueId(3, 5), 0, &at, nullptr), 0) << "a request record is taken";
  b.PlaySound3DAlt(MakeSoundCueId(3, 6), 1, &at, nullptr);
  EXPECT_EQ(b.PlaySound3D(-1, 0, &at, nullptr), -1) << "a sound without a cue is not asked for";
  CameraManager camera;
  camera.SetFollowTarget(&b, 0);
  b.SetCameraManager(&camera);
  b.PlaySound3D(MakeSoundCueId(3, 7), 0, &at, nullptr);
  b.SetCameraManager(nullptr);
  SetPositionalSoundObserver(nullptr);
  ResetPositionalSounds();
  ASSERT_EQ(HeardSounds().size(), 3u);
  const Heard& first = HeardSounds()[0];
  EXPECT_EQ(first.cue, MakeSoundCueId(3, 5));
  EXPECT_TRUE(first.positioned);
  EXPECT_FALSE(first.now);
  EXPECT_FLOAT_EQ(first.at.x, 30.0f);
  EXPECT_FLOAT_EQ(first.at.z, -20.0f);
  EXPECT_TRUE(HeardSounds()[1].now) << "the tracked sound starts at once";
  EXPECT_EQ(HeardSounds()[1].kind, 1) << "its keep word travels as the kind";
  EXPECT_FALSE(HeardSounds()[2].positioned) << "the followed character is heard everywhere";
}

// A voice player that starts a line unless told to refuse.
class LinePlayer : public CCharaActVoice {
 public:
  std::int32_t PlayVoice(SoundCueId id, const VoiceSource*, int priority) override {
    played.push_back({id, priority});
    return refuse ? -1 : 7;
  }
  bool refuse = false;
  std::vector<std::pair<SoundCueId, int>> played;
};

TEST_F(BodyTest, ACaptionShowsOnlyForAStartedVoice) {
  BuildData();
  BodyUnderTest& b = MakeBody();
  InitTextTables();
  const std::vector<uint8_t> texts = BuildTextTable({{"vo_hey", "Over here!"}});
  ASSERT_TRUE(InstallTextTable(kTextVoice, texts.data(), static_cast<int>(texts.size())));
  ResetCharaHudFeed();
  LinePlayer player;
  b.SetVoicePlayer(&player);
  EXPECT_FALSE(b.PlayVoiceWithCaption(MakeSoundCueId(4, 1), 30, "vo_hey")) << "no voice before it is set up";
  EXPECT_TRUE(player.played.empty());
  b.SetUpVoice();
  b.SetVoicePlayer(&player);
  player.refuse = true;
  EXPECT_FALSE(b.PlayVoiceWithCaption(MakeSoundCueId(4, 1), 30, "vo_hey"));
  EXPECT_STREQ(GetCharaHudFeed().caption, "") << "a refused line shows no caption";
  player.refuse = false;
  EXPECT_TRUE(b.PlayVoiceWithCaption(MakeSoundCueId(4, 2), 40, "vo_hey"));
  EXPECT_STREQ(GetCharaHudFeed().caption, "Over here!");
  EXPECT_FLOAT_EQ(GetCharaHudFeed().captionFrames, 150.0f);
  ASSERT_EQ(player.played.size(), 2u);
  EXPECT_EQ(player.played[1].first, MakeSoundCueId(4, 2));
  EXPECT_EQ(player.played[1].second, 40);
  // A key without a text still speaks.
  ResetCharaHudFeed();
  EXPECT_TRUE(b.PlayVoiceWithCaption(MakeSoundCueId(4, 3), 40, "vo_none"));
  EXPECT_STREQ(GetCharaHudFeed().caption, "");
  b.SetVoicePlayer(nullptr);
  ClearTextTables();
}

TEST_F(BodyTest, BoneReferencesResolveToTheModelThatHoldsTheBone) {
  BuildData();
  BodyUnderTest& b = MakeBody();
  ASSERT_EQ(b.GetAttachedModelSlot(0), 4) << "the weapon is attachment 0";
  ASSERT_EQ(b.LoadedModel(5), nullptr) << "attachment 1 has no model";
  struct Case {
    std::int32_t type;
    const char* bone;
    int slot;  // -1: none
    bool whole;
  } cases[] = {
      {0, "head", 2, false},                                   // the main model
      {5, "head", 2, false},                                   // type 5 is not an attachment: main model
      {1, "hand_R", 4, false},                                 // attachment 0, the weapon
      {2, "hand_R", 4, false},                                 // attachment 1 has no model: the attachments in turn
      {0, "no_such_bone", -1, false}, {-1, "head", -1, true},  // the whole body
  };
  for (const Case& c : cases) {
    BoneRef ref;
    ref.type = c.type;
    ref.bone = NameHash(c.bone);
    b.ResolveBoneRef(&ref);
    SCOPED_TRACE(std::to_string(c.type) + " " + c.bone);
    EXPECT_EQ(ref.resolved, 1);
    EXPECT_EQ(ref.wholeBody, c.whole ? 1 : 0);
    EXPECT_EQ(ref.slot, c.slot);
    if (c.slot >= 0)
      EXPECT_EQ(ref.index, b.FindBoneByName(c.slot, c.bone));
    else
      EXPECT_EQ(ref.index, -1);
  }
}

TEST_F(BodyTest, LockOnAndTargetPanelFeeds) {
  BuildData();
  BodyUnderTest& b = MakeBody();
  ResetCharaHudFeed();
  b.PublishLockOnFlag();
  EXPECT_EQ(GetCharaHudFeed().lockOnShown, 0);
  CCast target;
  b.SetLockOnTarget(&target);
  b.PublishLockOnFlag();
  EXPECT_EQ(GetCharaHudFeed().lockOnShown, 1);
  // No part of that id: position and name, no ratio.
  b.PublishTargetPanel(Vec4(1, 2, 3, 1), 12345);
  EXPECT_FLOAT_EQ(GetCharaHudFeed().panelPosition.y, 2.0f);
  EXPECT_FALSE(GetCharaHudFeed().panelGaugeSet);
}

}  // namespace

// The pair's first word is the weapon's key: the body keeps that weapon's
// record of the database, the table's default record for an unknown key.
TEST_F(BodyTest, TheEquipmentRecordIsTheWeaponOfTheKey) {
  std::int32_t weapons[2][6] = {{static_cast<std::int32_t>(NameHash("w_sword")), 0, 0, 30, 0, 0},
                                {static_cast<std::int32_t>(NameHash("w_spear")), 0, 0, 45, 0, 0}};
  static_assert(sizeof weapons[0] == kWeaponRecordSize);
  BindEquipTable(kEquipWeapons, weapons, 2);
  BuildData();
  BodyUnderTest& b = MakeBody();
  EXPECT_EQ(b.GetEquipmentRecord(), nullptr);
  struct Case {
    const char* key;
    int attack;
  };
  for (const Case c : {Case{"w_spear", 45}, Case{"w_sword", 30}, Case{"w_none", 0}}) {
    const std::int32_t pair[2] = {static_cast<std::int32_t>(NameHash(c.key)), 7};
    b.SetEquipRecord(pair, nullptr);
    const auto* record = static_cast<const std::uint8_t*>(b.GetEquipmentRecord());
    ASSERT_NE(record, nullptr) << c.key;
    EXPECT_EQ(record, FindEquipRecord(static_cast<NameKey>(pair[0]))) << c.key;
    EXPECT_EQ(EquipI32(record, kWeaponAttackOffset), c.attack) << c.key;
    EXPECT_EQ(b.GetEquipmentWord(), 7);
  }
  b.SetEquipRecord(nullptr, nullptr);
  EXPECT_EQ(b.GetEquipmentWord(), 7) << "no pair changes nothing";
  BindEquipTable(kEquipWeapons, nullptr, 0);
}

TEST(BodyTables, GroundKindFromAttributeBits) {
  struct Case {
    std::uint32_t bits;
    int kind;
  };
  for (const Case c : {Case{0, 0}, Case{0x8000, 0}, Case{0x10000, 1}, Case{0x30000, 2}, Case{0x400000, 7},
                       Case{0x410000, 7}, Case{0x180000, 5}})
    EXPECT_EQ(ReduceGroundKind(c.bits), c.kind) << std::hex << c.bits;
}

TEST(BodyTables, ShadingLightRecords) {
  ResetShadingInputs();
  EXPECT_EQ(GetShadingLight(2), nullptr);
  EXPECT_EQ(GetShadingLight(-1), nullptr);
  const ShadingLight before = *GetShadingLight(0);
  SetShadingLight(ShadingLight{Vec4(1, 1, 1, 1), Vec4(2, 2, 2, 2), Vec4(3, 3, 3, 3)}, -1);
  EXPECT_EQ(std::memcmp(&before, GetShadingLight(0), sizeof before), 0);
  SetShadingLight(ShadingLight{Vec4(1, 1, 1, 1), Vec4(2, 2, 2, 2), Vec4(3, 3, 3, 3)}, 1);
  EXPECT_EQ(GetShadingLight(1)->direction.x, 2.0f);
  // The records are the programs' character lights, both ways.
  EXPECT_EQ(GetCharConstLight(1).direction.x, 2.0f);
  EXPECT_EQ(GetCharConstLight(1).colour.z, 3.0f);
  SetShadingLightDirection(GetShadingLight(0), Vec4(0, -1, 0, 0.5f));
  EXPECT_EQ(GetCharConstLight(0).direction.y, -1.0f);
  ShadingLight outside = *GetShadingLight(0);
  SetShadingLightDirection(&outside, Vec4(1, 0, 0, 0));
  EXPECT_EQ(GetCharConstLight(0).direction.y, -1.0f) << "a copy is not a light";
  CharConstLight turned = GetCharConstLight(0);
  turned.direction = Vec4(0, 0, -1, 0);
  SetCharConstLight(0, turned);
  EXPECT_EQ(GetShadingLight(0)->direction.z, -1.0f);
  ResetShadingInputs();
  EXPECT_EQ(GetCharConstLight(1).direction.x, 0.0f);
}

TEST(BodyTables, RimAndMaterialValuesReachThePrograms) {
  ResetShadingInputs();
  EXPECT_EQ(GetGameConstantSources().character_effect.x, kIdleRimValue);
  EXPECT_EQ(GetGameConstantSources().character_effect.y, kIdleMaterialEffectValue);
  SetRimValue(0.75f);
  SetMaterialEffectValue(132.5f);
  EXPECT_EQ(GetGameConstantSources().character_effect.x, 0.75f);
  EXPECT_EQ(GetGameConstantSources().character_effect.y, 132.5f);
  ResetShadingInputs();
  EXPECT_EQ(GetGameConstantSources().character_effect.x, kIdleRimValue);
  EXPECT_EQ(GetGameConstantSources().character_effect.y, kIdleMaterialEffectValue);
}

TEST(DisplayModels, PlacementAndNormalisedAttachRows) {
  DisplayModelRecord r;
  r.Clear();
  r.SetPlacement(DisplayPlacement{0, {0, 90, 0}, {0, 0, 0}, {100, 100, 100}});
  Mat44 turn;
  Mat44SetRotationY(turn, 3.1415927f / 2);
  EXPECT_TRUE(Near(r.local, turn));

  // The attach point (0, the world matrix) scaled by 2 does not scale the
  // shown model.
  r.SetPlacement(DisplayPlacement{0, {0, 0, 0}, {0, 5, 0}, {50, 50, 50}});
  class Holder : public CCharacter {
  } holder;
  Mat44 world;
  Mat44SetScaling(world, Vec4(2, 2, 2, 1));
  world.r[3] = Vec4(10, 0, 0, 1);
  holder.SetWorldMatrix(world);
  r.UpdateWorld(holder);
  EXPECT_FLOAT_EQ(r.world.r[0].x, 0.5f);
  EXPECT_FLOAT_EQ(r.world.r[3].x, 10.0f);
  EXPECT_FLOAT_EQ(r.world.r[3].y, 5.0f);
  // A shown record without a model draws nothing (and does not crash).
  r.shown = 1;
  r.Draw(0);
}
