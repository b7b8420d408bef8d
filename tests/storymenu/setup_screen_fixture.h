/*
 * Lets tests run the setup screen frame by frame without a real preview model. Two callback tables
 * send the screen's and the command menu's requests to one global record, which tests both set and
 * read. For each test the fixture resets that record, installs the callbacks, binds small
 * in-memory tables and rewrites two save records. A test then opens the screen in full or reduced
 * mode and steps it with button masks; teardown releases the screen before the callbacks and
 * tables go.
 */
#pragma once
// The setup screen on the demo data's UI archives with a stand-in preview
// character and played character, characters 0 and 3 (and the second form
// 14) with their levels, two weapons and a parts entry of character 0.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gamedata/chara_params.h"
#include "gamedata/chara_tables.h"
#include "gamedata/equip_tables.h"
#include "gamedata/game_record.h"
#include "lib/database_writer.h"
#include "storymenu/command_list.h"
#include "storymenu/setup_screen.h"
#include "story_menu_fixture.h"
#include "ui/command_menu.h"

namespace story_menu_test {
namespace {

NameKey K(const char* s) { return NameHash(s); }

// The stand-in preview character: ready or not as the test says, counting
// what the screen asks of it; and the played character of a quest.
struct FakePreview {
  // One flag answers isActive, isReady and the command menu's isPreviewCharaReady, so clearing it
  // changes all three together.
  bool ready = true;
  int releases = 0;
  int loads = 0;
  int applies = 0;
  int draws = 0;
  // A draw with the character raises both counters; draws minus this one gives the passes that
  // left it out.
  int drawsWithChara = 0;
  int poses = 0;
  float turned = 0.0f;
  bool played = false;
  SetupPlayedChara playedChara{};
  FormHalf lastForm{};
  // The preview model's accessory cats by name and the last joint asked for.
  const CatSlot* accessoryCats[5] = {};
  int lastJoint = -1;
};
// The callbacks capture nothing and reach their state through this global. The unnamed namespace
// gives each source file that includes the header its own copy.
FakePreview g_fake;

// Designated initialisers must keep the order in which SetupPreviewOps declares its members.
const SetupPreviewOps kFakeOps{
    .release = [] { ++g_fake.releases; },
    .applySetup =
        [](int, const FormHalf& form, int, int, int, bool) {
          ++g_fake.applies;
          g_fake.lastForm = form;
        },
    .startLoad = [](bool, int) { ++g_fake.loads; },
    .isActive = [] { return g_fake.ready; },
    .isReady = [] { return g_fake.ready; },
    .step = [](float) {},
    .showParts = [](bool) {},
    .draw =
        [](bool withChara) {
          ++g_fake.draws;
          if (withChara) ++g_fake.drawsWithChara;
        },
    .turn = [](float d) { g_fake.turned += d; },
    .setCamera = [](float, float) {},
    .playPose =
        [](const char*, const char*) {
          ++g_fake.poses;
          return true;
        },
    .playedChara =
        [](SetupPlayedChara* out) {
          // With no played character *out stays untouched and the answer is false; the screen then
          // shows the save record's hit points.
          if (g_fake.played) *out = g_fake.playedChara;
          return g_fake.played;
        },
    .modelCat = [](const char* name) -> const CatSlot* {
      // EQACCE00 to EQACCE04 select entries 0 to 4; another name, or an entry no test has set,
      // gives null.
      for (int i = 0; i < 5; ++i)
        if (std::strcmp(name, ("EQACCE0" + std::to_string(i)).c_str()) == 0) return g_fake.accessoryCats[i];
      return nullptr;
    },
    .jointMatrix =
        [](int joint, Mat44* out) {
          Mat44SetIdentity(*out);
          // The joint number becomes the x translation, so joint 3 yields an identity matrix moved
          // to x = 3 and a test can tell which joint was used.
          out->r[3].x = static_cast<float>(joint);
          g_fake.lastJoint = joint;
          return true;
        },
};

const CommandMenuHooks kCommandHooks{
    .commandList = [] { return static_cast<CommandListUi*>(GetCommandList()); },
    .currentChara = [] { return GetSetupScreen()->GetCurrentChara(); },
    .nextChara = [] { GetSetupScreen()->NextChara(); },
    .prevChara = [] { GetSetupScreen()->PrevChara(); },
    .toggleTransform = [] { GetSetupScreen()->ToggleTransform(); },
    .isPreviewCharaReady = [] { return g_fake.ready; },
    .padTrigger = [] { return static_cast<std::uint32_t>(GetPadState()->pressed); },
};

class SetupScreenTest : public StoryMenuTest {
 public:
  // The setup screen's groups join the suite's shared ones.
  static void SetUpTestSuite() {
    StoryMenuTest::SetUpTestSuite();
    if (!SharedUiReady()) return;
    LoadSetupUiAsset();
    LoadSetupPartsUiAsset();
    ASSERT_TRUE(WaitLoaderIdle());
  }

 protected:
  void SetUp() override {
    StoryMenuTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be checked
    // here.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(IsUiGroupRequested(UiGroupId::kSetup)) << "the setup group is no longer loaded";
    g_fake = FakePreview{};
    previousOps_ = SetSetupPreviewOps(&kFakeOps);
    previousHooks_ = SetCommandMenuHooks(&kCommandHooks);

    // Characters 0 and 3 with their levels; the transformed form 14 too.
    std::vector<CharaParamSource> params(3);
    params[0].base = {static_cast<int32_t>(K("n00")), 70, 30.0f, 200, 50};
    // The second row lets the record-writing test raise this character to level 2.
    params[0].levels = {{100, 1, 1200, 110, 90, 100, 10}, {300, 2, 1300, 120, 95, 105, 10}};
    params[1].base = {static_cast<int32_t>(K("n03")), 70, 30.0f, 200, 50};
    // The reduced-mode test reads 1100 back from this row as character 3's hit points; change both
    // together.
    params[1].levels = {{100, 1, 1100, 115, 95, 100, 10}};
    params[2].base = {static_cast<int32_t>(K("g00")), 80, 34.0f, 220, 60};
    params[2].levels = {{100, 1, 1600, 160, 120, 120, 15}};
    charaParams_ = BuildCharaParamTable(params);
    ASSERT_TRUE(BindCharaParamTable(charaParams_.data(), static_cast<int>(charaParams_.size())));
    weapons_ = BuildEquipBlock(kEquipWeapons,
                               {EquipRecord(kEquipWeapons, {static_cast<int32_t>(K("n00Wep00_00")),
                                                            static_cast<int32_t>(K("n00")), 0, 120, 10, 0}),
                                EquipRecord(kEquipWeapons, {static_cast<int32_t>(K("n00Wep01_00")),
                                                            static_cast<int32_t>(K("n00")), 1, 150, 12, 1})});
    ASSERT_TRUE(BindEquipTableBlock(kEquipWeapons, weapons_.data(), static_cast<int>(weapons_.size())));
    processors_ = BuildEquipBlock(kEquipProcessors,
                                  {EquipRecord(kEquipProcessors, {static_cast<int32_t>(K("n00Parts00_00")),
                                                                  static_cast<int32_t>(K("n00")), 0, 500, 20, 150})});
    ASSERT_TRUE(BindEquipTableBlock(kEquipProcessors, processors_.data(), static_cast<int>(processors_.size())));

    for (int id : {0, 3}) {
      CharaSaveRecord r = *GetCharaSaveRecord(id);
      r.level = 1;
      r.experience = 0;
      // Character 0 wears the second weapon bound above; n03Wep00_00 has no row in that table.
      r.formA.weaponKey = static_cast<int32_t>(K(id == 0 ? "n00Wep01_00" : "n03Wep00_00"));
      r.formA.processorKey = id == 0 ? static_cast<int32_t>(K("n00Parts00_00")) : 0;
      SetCharaSaveRecord(id, &r);
    }

    screen_ = GetSetupScreen();
  }

  void TearDown() override {
    // Null when SetUp stopped early. Release comes first so that its preview calls still reach the
    // fakes.
    if (screen_) screen_->Release();
    SetCommandMenuHooks(previousHooks_);
    SetSetupPreviewOps(previousOps_);
    for (int t = 0; t < kEquipTableCount; ++t) BindEquipTable(t, nullptr, 0);
    UnbindCharaParamTable();
    StoryMenuTest::TearDown();
  }

  // One frame as the story menu runs the screen.
  void Step(ButtonMask pressed = 0, ButtonMask repeat = 0) {
    // The poll comes first because the masks must replace what it leaves in the pad state.
    // Clearing them afterwards makes a press last one frame.
    PollFrameInput(1.0f);
    GetPadState()->pressed = pressed;
    GetPadState()->repeat = repeat;
    screen_->Update();
    screen_->Animate(1.0f);
    GetPadState()->pressed = 0;
    GetPadState()->repeat = 0;
  }
  // Checks before each step, so a condition that already holds costs no frame; with limit 20 the
  // state after the 20th step still counts. `done` runs once more at the end and should have no
  // side effects.
  template <class Fn>
  bool StepUntil(Fn done, int limit = 300) {
    for (int i = 0; i < limit && !done(); ++i) Step();
    return done();
  }
  void OpenFull(int chara = 0, bool fromStory = true) {
    screen_->Init(false);
    screen_->LoadAssets();
    ASSERT_TRUE(screen_->Open(false, fromStory, chara, false));
    // Waits for the main window as well as the phase, but not for the cursor; a test that needs
    // the cursor at rest waits for it itself.
    ASSERT_TRUE(StepUntil([&] { return screen_->GetPhase() == kSetupRunning && !screen_->MainWindow().IsBusy(); }));
  }
  void OpenReduced(int chara) {
    screen_->Init(true);
    screen_->LoadAssets();
    ASSERT_TRUE(screen_->Open(true, false, chara, false));
    ASSERT_TRUE(StepUntil([&] { return screen_->GetPhase() == kSetupRunning && !screen_->MainWindow().IsBusy(); }));
  }

  SetupScreen* screen_ = nullptr;
  const SetupPreviewOps* previousOps_ = nullptr;
  const CommandMenuHooks* previousHooks_ = nullptr;
  // Members, so that the bytes given to the bind calls outlast the test body until TearDown
  // unbinds them.
  Bytes charaParams_, weapons_, processors_;
};

}  // namespace
}  // namespace story_menu_test
