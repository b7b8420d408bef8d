// A demo player's full body on OpenGL (EGL surfaceless) with the game's own
// programs: head, hair, body and weapon at their bones with the toon outline
// and the blob shadow, in the bind pose and mid-walk, and its face open,
// mid-blink and smiling; the boss with its tail whole and broken off.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "asset/cat_archive.h"
#include "chara/body/chara_body_hooks.h"
#include "chara/body/facial_controller.h"
#include "chara/body/shading_inputs.h"
#include "chara/chara_data.h"
#include "chara/party/story_playable.h"
#include "core/heap.h"
#include "core/memory_area.h"
#include "core/name_hash.h"
#include "core/region.h"
#include "core/timer.h"
#include "gfx/golden_support.h"
#include "graphics/ccamera.h"
#include "graphics/ctexture.h"
#include "graphics/demo_shader_bank.h"
#include "graphics/field_effects.h"
#include "graphics/game_shader_constants.h"
#include "graphics/model_object.h"
#include "graphics/render_state_cache.h"
#include "graphics/scene_shader_constants.h"
#include "graphics/shader_selection.h"
#include "lib/cat_memory_load.h"
#include "lib/cat_writer.h"
#include "lib/demo_generators.h"
#include "lib/demo_manifest.h"
#include "system/cvsync.h"
#include "system/recording_device.h"

namespace {

// Builds a player and a boss from generated archives held in memory, draws them into a small back
// buffer and has golden::Check compare the pixels with a named picture, an empty string meaning a
// match. The fixture brings up memory, device and shader bank before it loads the first archive,
// since everything after depends on them. A test then changes the character's state and calls
// Shot, which poses, animates, draws and reads back one frame. Shot itself moves time-dependent
// state on, so the number and order of shots in a test matter.
constexpr int kW = 128, kH = 160;

// The static runs the set-up once per process and keeps its result, so a failure also fails the
// tests that follow. If the heap is already up, both init calls are skipped; otherwise MemoryInit
// runs only after HeapInit has succeeded.
bool MemoryReady() {
  static const bool ready = CMemory::HeapReady() || (CMemory::HeapInit() && MemoryInit());
  return ready;
}

// One file of a demo generator, with the character texts of data_src/chara.
Bytes Generate(const std::string& generator, const std::string& name, std::vector<std::string> args) {
  // The comma expression turns a call made for its effect into an initialiser, so the generators
  // are registered once however many files are generated.
  static const bool registered = (RegisterCoreDemoGenerators(), true);
  (void)registered;
  // Without the variable the path is relative to the working directory, so the test must then be
  // run from the source root.
  const char* src = std::getenv("GAME_TEST_SOURCE_DIR");
  GeneratorCall call{std::move(args), std::string(src ? src : ".") + "/data_src/chara"};
  // An unknown generator name throws from at(), as does a generator that returns no file. Just the
  // bytes of the first file are used; the name paired with them is dropped.
  auto files = DemoGenerators().at(generator)(name, call);
  return files.at(0).second;
}

// Owns everything a character points into. SetUp leaves a finished player in body; the boss exists
// only in a test that calls BuildBoss.
class BodyGpu : public ::testing::Test {
 protected:
  // The assertions leave SetUp at the first failure. The test body is then skipped, but TearDown
  // still runs, possibly with body and area still null.
  void SetUp() override {
    ASSERT_TRUE(MemoryReady());
    // Backend and buffer size are chosen before CreateRenderDevice, and the size matches the kW by
    // kH that golden::Check is given.
    SetRenderBackendForTest(gfx::BackendKind::GlSurfaceless);
    SetBackBufferSize(kW, kH);
    ASSERT_EQ(CreateRenderDevice(), 0) << "no EGL surfaceless OpenGL 3.3 device";
    golden::RecordRenderer(GetRenderDevice()->BackendDescription());
    std::string error;
    ASSERT_TRUE(LoadDemoShaderBank(&error, true)) << error;
    ResetFrameWords();
    SetFixedFrameStep(true);
    SetCurrentTint(ColorRGBA(1, 1, 1, 1));
    // The player loads seven archives through this pool and BuildBoss three more, so ten names
    // share it.
    ASSERT_TRUE(pool.MakeBuff(12));
    area = CreateArea("BODY_GPU", 0x1000000, 0, 0x1000000, 0);
    BuildPlayer();
  }
  // Undoes SetUp from the users down to what they use: the characters go before the archives their
  // data was built from, the archives before the memory area they were loaded into, and the shader
  // bank before the device. The backend choice and the fixed step are process-wide, so they are
  // put back for later tests.
  void TearDown() override {
    boss.reset();
    body.reset();
    // The shared shadow texture lies in the ACTCOM archive, so the global pointer is cleared
    // before the pool is released.
    SetCommonShadowTextures(nullptr);
    pool.ReleaseAll();
    GetMemoryAreaManager().DestroyArea("BODY_GPU");
    SetFixedFrameStep(false);
    ReleaseDemoShaderBank();
    ReleaseRenderDevice();
    ClearRenderBackendForTest();
  }
  // Builds an archive image, loads it into the pool slot of that name and binds it. The image goes
  // into images first, so the address handed to the loader stays valid for the whole test. A
  // failed load or bind is recorded but the slot is still returned, because a function with a
  // return value cannot use the ASSERT forms.
  const CatSlot* Load(const char* name, const CatWriter& w) {
    images.push_back(std::make_unique<Bytes>(w.Build()));
    CatSlot* slot = pool.GetCat(name);
    EXPECT_TRUE(CatLoadFromMemory(name, slot, area, images.back()->data(), images.back()->size()));
    EXPECT_TRUE(CatBind(slot));
    return slot;
  }
  // The archives of "n00" as the demo data writes them.
  void BuildPlayer() {
    CharaArchives a;
    CatWriter main;
    main.Add(kCatParamTables, "CHARA_SCALE", Generate("chara-entry", "CHARA_SCALE", {"n00.txt"}));
    a.main = Load("MAIN", main);
    CatWriter head;
    head.Add(kCatModels, "HEAD", Generate("chara-face", "HEAD", {"head", "18", "22", "4"}));
    head.Add(kCatModels, "HAIR", Generate("chara-box", "HAIR", {"head", "20", "8", "-10"}));
    head.Add(kCatTextures, "HEAD", Generate("face-pack", "HEAD", {"e8c8a0"}));
    head.Add(kCatParamTables, "FACIAL", Generate("chara-entry", "FACIAL", {"head.txt"}));
    a.headParts = Load("HEADPARTS", head);
    CatWriter costume;
    costume.Add(kCatModels, "BODY", Generate("chara-model", "BODY", {"body", "1"}));
    costume.Add(kCatTextures, "BODY",
                Generate("picture-pack", "BODY", {"64", "64", "64", "64", "4070e0", "203870", "disc", "ffffff"}));
    a.mainModel = Load("MAINMDL", costume);
    CatWriter motion;
    for (const char* entry : {"ANIME", "ATTACK", "AI", "CHARA_PARAM", "PARTS", "TARGET"})
      motion.Add(kCatParamTables, entry, Generate("chara-entry", entry, {"player.txt"}));
    motion.Add(kCatMotions, "idle", Generate("chara-motion", "idle", {"body", "idle"}));
    motion.Add(kCatMotions, "walk", Generate("chara-motion", "walk", {"body", "walk"}));
    a.motion = Load("MOTION", motion);
    CatWriter weapon;
    weapon.Add(kCatModels, "EQWP_0", Generate("chara-box", "EQWP_0", {"EQWP_0", "4", "80", "0"}));
    weapon.Add(kCatTextures, "EQWP_0",
               Generate("picture-pack", "EQWP_0", {"64", "64", "64", "64", "d0d0d8", "808088", "diamond", "ffffff"}));
    weapon.Add(kCatParamTables, "WEAPON_PARAM", Generate("chara-entry", "WEAPON_PARAM", {"n00.txt"}));
    a.weapon = Load("EQWEAPON", weapon);
    CatWriter accessory;
    accessory.Add(kCatModels, "ACC", Generate("chara-box", "ACC", {"head", "10", "4", "2"}));
    accessory.Add(kCatTextures, "ACC",
                  Generate("picture-pack", "ACC", {"64", "64", "64", "64", "f080c0", "a04080", "disc", "ffffff"}));
    accessory.Add(kCatParamTables, "POSINFO", Generate("chara-entry", "POSINFO", {"acc00.txt"}));
    a.accessories[0] = Load("EQACCE00", accessory);
    CatWriter common;
    common.Add(kCatTextures, "SHADOW", Generate("shadow-disc", "SHADOW", {"64", "000000", "0.6"}));
    // This sets a global used by whichever character is drawn, so the boss shares the texture;
    // TearDown clears it.
    SetCommonShadowTextures(CatFindTexture(Load("ACTCOM", common), "SHADOW", 0));
    data = std::make_unique<CharaData>();
    BuildCharaData(data.get(), a, true, "n00");
    // The pointer is borrowed from the character data and needs no release. The walk test asserts
    // that it is not null before it asks for a walk frame.
    walk = const_cast<CKmo*>(data->motionLookup.motions[0][1]);

    body = std::make_unique<CStoryPlayable>();
    body->Init();
    // The character gets a bare pointer, so data must outlive body. The same sequence of Init,
    // SetCharaData, BindParts and SetUp serves the boss, which has no accessories to create.
    body->SetCharaData(data.get());
    body->BindParts();
    body->SetUp(NameHash("n00"), nullptr, nullptr);
    body->CreateAccessoryModels();
    body->SetStateBit(kCastOutline);
    body->SetShown(1);
    // The whole figure, the ribbon on top of the head included.
    camera.SetEye(Vec4(60, 135, 320, 1));
    camera.SetTarget(Vec4(0, 100, 0, 1));
    // The cast keeps this from being an integer division: 128 / 160 would give 0 instead of 0.8.
    camera.SetAspect(static_cast<float>(kW) / kH);
    camera.SetNearFar(10, 2000);
    camera.Update();
  }
  // The boss "en50_00": a beast whose tail breaks off (part 1, option 1).
  void BuildBoss() {
    // Needs a finished SetUp, as it loads into the same pool and area. It also moves the shared
    // camera back for the larger figure, from about 327 units off the target to about 690, so a
    // player shot taken afterwards would be framed differently. Aspect and near and far planes
    // stay as BuildPlayer set them.
    CharaArchives a;
    CatWriter main;
    main.Add(kCatParamTables, "PARTSBRK", Generate("chara-entry", "PARTSBRK", {"en50_00.txt"}));
    main.Add(kCatParamTables, "CHARA_SCALE", Generate("chara-entry", "CHARA_SCALE", {"en50_00.txt"}));
    a.main = Load("BOSS", main);
    CatWriter model;
    model.Add(kCatModels, "BODY", Generate("chara-model", "BODY", {"beast", "1.6"}));
    model.Add(kCatTextures, "BODY",
              Generate("picture-pack", "BODY", {"64", "64", "64", "64", "8040a0", "402050", "disc", "ffffff"}));
    a.mainModel = Load("BOSSMDL", model);
    CatWriter motion;
    for (const char* entry : {"ANIME", "ATTACK", "AI", "CHARA_PARAM", "PARTS", "TARGET"})
      motion.Add(kCatParamTables, entry, Generate("chara-entry", entry, {"en50_00.txt"}));
    motion.Add(kCatMotions, "idle", Generate("chara-motion", "idle", {"beast", "idle"}));
    a.motion = Load("BOSSMOTION", motion);
    bossData = std::make_unique<CharaData>();
    BuildCharaData(bossData.get(), a, false, "en50_00");
    boss = std::make_unique<CStoryPlayable>();
    boss->Init();
    boss->SetCharaData(bossData.get());
    boss->BindParts();
    boss->SetUp(NameHash("en50_00"), nullptr, nullptr);
    boss->SetStateBit(kCastOutline);
    boss->SetShown(1);
    boss->SetRotation(Vec4(0, 1.2f, 0, 0));
    camera.SetEye(Vec4(0, 260, 640, 1));
    camera.SetTarget(Vec4(0, 140, -40, 1));
    camera.Update();
  }
  // Poses the body (the bind pose, or a walk frame), runs its animate step
  // and draws its shadow and models.
  std::vector<std::uint32_t> Shot(float walkFrame, CStoryPlayable* who = nullptr) {
    // Without a character given, the player is drawn. The walk belongs to the player's data, and
    // the boss has only an idle, so boss shots pass a negative frame.
    if (!who) who = body.get();
    ModelObject* main = who->LoadedModel(2);
    EXPECT_NE(main, nullptr);
    // A missing body model gives an empty picture instead of a null dereference, with the failure
    // already recorded above.
    if (!main) return {};
    if (walkFrame >= 0) {
      main->PlayMotion(walk, true);
      main->SetMotionFrame(walkFrame);
    } else {
      // An earlier shot may have left the walk running on this model, so the bind pose has to be
      // asked for explicitly.
      main->StopMotion();
    }
    who->ApplyPoses();
    // Animate advances running effects such as the glow by one step, so two shots in a row need
    // not show the same state.
    who->Animate();
    FrameBegin();
    // Colour, depth and stencil are all cleared, so nothing of an earlier shot remains, and the
    // fixed opaque colour is what shows through a faded body.
    GetRenderDevice()->Clear(gfx::kClearTarget | gfx::kClearZBuffer | gfx::kClearStencil, 0xFF303848u, 1.0f, 0);
    Mat44 view, projection;
    camera.GetViewMatrix(view);
    camera.GetProjectionMatrix(projection);
    StoreSceneCameraMatrices(&camera);
    // As the camera manager does each frame: the eye and the character lights
    // follow the camera.
    ShaderCameraView shaderCamera;
    camera.GetEye(shaderCamera.eye);
    camera.GetTarget(shaderCamera.target);
    shaderCamera.view = view;
    SetShaderCamera(shaderCamera);
    who->DrawPass2(view, projection);
    who->Draw(view, projection);
    std::vector<std::uint32_t> px;
    // The surface is read before the frame is ended and presented, so the pixels are those just
    // drawn.
    EXPECT_EQ(GetRenderDevice()->ReadSurface(GetGameColorSurface(), &px), gfx::kOk);
    FrameEndScene();
    FramePresent();
    return px;
  }

  CCatAsset pool;
  MemoryArea* area = nullptr;
  // Each image sits behind its own pointer, so growing the vector does not move the Bytes objects
  // already in it.
  std::vector<std::unique_ptr<Bytes>> images;
  std::unique_ptr<CharaData> data;
  std::unique_ptr<CStoryPlayable> body;
  std::unique_ptr<CharaData> bossData;
  std::unique_ptr<CStoryPlayable> boss;
  CKmo* walk = nullptr;
  CCamera camera;
};

TEST_F(BodyGpu, FullBodyInBindPoseAndMidWalk) {
  ASSERT_NE(walk, nullptr);
  for (int s : {0, 1, 2, 4}) ASSERT_NE(body->LoadedModel(s), nullptr) << s;
  ASSERT_EQ(body->GetAccessoryCount(), 1) << "the ribbon on the head";
  EXPECT_EQ(body->GetAccessoryRecord(0).attachPoint, 3);
  const std::vector<std::uint32_t> bind = Shot(-1);
  EXPECT_EQ(golden::Check("body_bind", bind, kW, kH), "");
  const std::vector<std::uint32_t> walking = Shot(15);
  EXPECT_EQ(golden::Check("body_walk", walking, kW, kH), "");
  // Guards against a motion that has no effect: the two shots must differ from each other, not
  // just match their own pictures.
  EXPECT_NE(bind, walking);
}

TEST_F(BodyGpu, TheFaceBlinksAndChangesExpression) {
  FacialController* face = body->GetFacialController();
  ASSERT_NE(face, nullptr);
  ASSERT_TRUE(face->IsActive());
  // With a frame step of 1, each Step below counts as one frame of the blink.
  SetFrameStep(1.0f);
  face->RequestExpression(0, 1);
  // A request alone is not enough here: each change to the face is followed by ApplyPending before
  // the shot that should show it.
  face->ApplyPending();
  const std::vector<std::uint32_t> open = Shot(-1);
  EXPECT_EQ(golden::Check("body_face_open", open, kW, kH), "");
  // Two frames into a blink the eyes are closed.
  face->Step();
  face->Step();
  face->ApplyPending();
  ASSERT_EQ(face->GetEyeStage(), 2);
  const std::vector<std::uint32_t> blink = Shot(-1);
  EXPECT_EQ(golden::Check("body_face_blink", blink, kW, kH), "");
  // Expressions are looked up by the hash of their name; the cast only changes the hash to the
  // signed type of the parameter.
  face->RequestExpressionByKey(static_cast<std::int32_t>(NameHash("smile")), 0);
  face->ApplyPending();
  const std::vector<std::uint32_t> smile = Shot(-1);
  EXPECT_EQ(golden::Check("body_face_smile", smile, kW, kH), "");
  EXPECT_NE(open, blink);
  EXPECT_NE(open, smile);
}

// Half-way through a ten-frame glow fade-in the body is half turned to the
// glow's colour; the programs' colours are cleared after the draw.
TEST_F(BodyGpu, HalfWayThroughAGlowFade) {
  SetFrameStep(1.0f);
  // Taken before the fade starts, since a shot during it would use up one of its steps.
  const std::vector<std::uint32_t> plain = Shot(-1);
  body->FadeInGlow(10, 0, 1);
  // Five of ten steps give the 0.5 checked below: four here and one inside Shot. A further shot in
  // between would make it six.
  for (int i = 0; i < 4; ++i) body->UpdateGlow();
  // The shot's animate step is the fifth.
  const std::vector<std::uint32_t> glowing = Shot(-1);
  EXPECT_FLOAT_EQ(body->GetGlowValue(), 0.5f);
  EXPECT_EQ(golden::Check("body_glow_half", glowing, kW, kH), "");
  EXPECT_NE(plain, glowing);
  EXPECT_FLOAT_EQ(GetGlobalShadeColor(2).x, 0.0f);
}

// Half-way through a fade-out the body lets the background through.
TEST_F(BodyGpu, HalfWayThroughAFadeOut) {
  SetFrameStep(1.0f);
  const std::vector<std::uint32_t> plain = Shot(-1);
  body->ApplyMaterialEffect(3);
  // Twenty steps reach one half, an average of 0.025 a step. The check allows a small tolerance
  // because the value need not land on 0.5 exactly.
  for (int i = 0; i < 20; ++i) body->StepFade();
  ASSERT_NEAR(body->GetFadeValue(), 0.5f, 1e-4f);
  const std::vector<std::uint32_t> faded = Shot(-1);
  EXPECT_EQ(golden::Check("body_fade_half", faded, kW, kH), "");
  EXPECT_NE(plain, faded);
}

// A rim ramp run to its end lights the body's edges; the value is idle again
// after the draw. The models report a "RIM0" channel that ramps to 1 at once.
TEST_F(BodyGpu, ARimRampLightsTheEdges) {
  SetFrameStep(1.0f);
  const std::vector<std::uint32_t> plain = Shot(-1);
  MaterialEffectHooks hooks;
  // Stands in for the models' own channel report. Tags other than the rim channel return false, so
  // no other effect is described.
  hooks.query = [](const ModelObject*, std::uint32_t tag, MaterialEffectReport* out) {
    if (tag != kChannelRim0) return false;
    *out = MaterialEffectReport{0.0f, 1.0f, 2.0f, 0.0f};
    return true;
  };
  SetMaterialEffectHooks(hooks);
  body->ApplyMaterialEffect(1);
  body->StepRimRamp();
  // The hooks are global, so they are put back before the next assertion, which could leave the
  // test early and let them reach later tests. They are needed only while the effect is applied
  // and stepped.
  SetMaterialEffectHooks(MaterialEffectHooks{});
  ASSERT_FLOAT_EQ(body->GetRimRampValue(), 1.0f);
  const std::vector<std::uint32_t> rim = Shot(-1);
  EXPECT_EQ(golden::Check("body_rim", rim, kW, kH), "");
  EXPECT_NE(plain, rim);
  EXPECT_FLOAT_EQ(GetRimValue(), kIdleRimValue);
  EXPECT_FLOAT_EQ(GetGameConstantSources().character_effect.x, kIdleRimValue);
  // Only edges brighten: the body's middle keeps its colour.
  const std::size_t middle = static_cast<std::size_t>(kH / 2) * kW + kW / 2;
  EXPECT_EQ(plain[middle], rim[middle]);
}

TEST_F(BodyGpu, TheBossLosesItsTail) {
  BuildBoss();
  ASSERT_NE(boss->LoadedModel(2), nullptr);
  // The pointer is fetched once and read again after the part breaks, so the test also relies on
  // SetPartOption changing the mask in place.
  const std::uint8_t* mask = boss->GetMeshMask(2);
  ASSERT_NE(mask, nullptr);
  EXPECT_EQ(mask[1], 1);
  EXPECT_EQ(mask[2], 0);
  const std::vector<std::uint32_t> whole = Shot(-1, boss.get());
  EXPECT_EQ(golden::Check("boss_tail_whole", whole, kW, kH), "");
  // Choosing option 1 of part 1 swaps entries 1 and 2 of the mask, from 1 and 0 to 0 and 1, while
  // entry 0 must be on afterwards. The swap shows in the next shot without rebuilding the boss.
  boss->SetPartOption(1, 1);
  EXPECT_EQ(mask[0], 1);
  EXPECT_EQ(mask[1], 0);
  EXPECT_EQ(mask[2], 1);
  const std::vector<std::uint32_t> broken = Shot(-1, boss.get());
  EXPECT_EQ(golden::Check("boss_tail_broken", broken, kW, kH), "");
  EXPECT_NE(whole, broken);
}

}  // namespace
