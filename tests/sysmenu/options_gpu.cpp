// The options screen on OpenGL (EGL surfaceless) from the demo data's
// "CONFIG_ZV" and "COMMON" archives, compared with golden images: the list
// with its first row highlighted, and the binding page with its key names.
// The program's loader services come from the title test's global
// environment in this binary.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/name_hash.h"
#include "gamedata/key_bindings.h"
#include "gamedata/pad_layer.h"
#include "gamedata/system_record.h"
#include "support/ui_gpu_fixture.h"
#include "sysmenu/options_screen.h"
#include "ui/notify_window.h"

namespace {

// A text table of the names the binding page shows, in place of the demo's
// Shift-JIS tables: "Key<n>" and "Pad<n>" by table index.
std::vector<std::uint8_t> KeyNameTable() {
  std::vector<std::pair<std::uint32_t, std::string>> rows;
  for (int i = 0; i < kKeyTableSize; ++i) rows.push_back({NameHash("KEY_NAME"), "Key" + std::to_string(i)});
  for (int i = 0; i < kPadTableSize; ++i) rows.push_back({NameHash("PAD_NAME"), "Pad" + std::to_string(i)});
  std::vector<std::uint8_t> block(4 + rows.size() * 8);
  const auto count = static_cast<std::int32_t>(rows.size());
  std::memcpy(block.data(), &count, 4);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto offset = static_cast<std::int32_t>(block.size());
    std::memcpy(block.data() + 4 + i * 8, &offset, 4);
    std::memcpy(block.data() + 8 + i * 8, &rows[i].first, 4);
    block.insert(block.end(), rows[i].second.begin(), rows[i].second.end());
    block.push_back(0);
  }
  return block;
}

class OptionsGpu : public UiGpuTest {
 protected:
  void SetUp() override {
    UiGpuTest::SetUp();
    if (!SetUpDone()) return;
    ASSERT_TRUE(LoadFont({}));
    ResetSystemArea();
    InitTextTables();
    names_ = KeyNameTable();
    ASSERT_TRUE(InstallTextTable(kTextName, names_.data(), static_cast<int>(names_.size())));
    ResetPadLayer();
    AddArchive("COMMON", "common.cat");
    AddArchive("COMTEX", "comtex.cat");
    AddArchive("CONFIG_ZV", "config_zv.cat");
    ASSERT_TRUE(StartUi([] { LoadConfigUiAsset(); }));
    screen_ = GetConfigScreen();
    screen_->Init();
    screen_->Load();
    ASSERT_EQ(screen_->Panel().GetLayoutCount(), 1) << "the options archive did not load";
    screen_->SetFromPause(false);
    NotifyWinResetForTest();
  }
  void TearDown() override {
    if (screen_) {
      screen_->ForceClose();
      screen_->Release();
      ReleaseConfigUiAsset();
      WaitLoaderIdle();
    }
    ResetPadLayer();
    UiGpuTest::TearDown();
  }
  // Frames of the opener with these buttons newly pressed (or repeating) in the first.
  void Run(int frames, ButtonMask pressed = 0, ButtonMask repeat = 0) {
    for (int i = 0; i < frames; ++i) {
      GetPadState()->pressed = i == 0 ? pressed : 0;
      GetPadState()->repeat = i == 0 ? repeat : 0;
      screen_->Control();
      screen_->Update(1.0f);
      GetCommonUi()->Update(1.0f);
      GetCommonUi()->Animate();
    }
    GetPadState()->pressed = 0;
    GetPadState()->repeat = 0;
  }
  // Two frames of the opener, each stepped and then drawn as the game does
  // (what a draw places, such as the shared scroll bar, moves at the next
  // step); the second is read back.
  std::vector<std::uint32_t> Shot() {
    std::vector<std::uint32_t> px;
    for (int i = 0; i < 2; ++i) {
      Run(1);
      px = Frame([] {
        GetCommonUi()->Draw();
        GetConfigScreen()->Draw();
      });
    }
    return px;
  }

  std::vector<std::uint8_t> names_;
  ConfigScreen* screen_ = nullptr;
};

TEST_F(OptionsGpu, ListAndBindingPage) {
  ASSERT_TRUE(screen_->Open(false, true, nullptr));
  Run(60);
  ASSERT_EQ(screen_->GetState(), kConfigList);
  const auto list = Shot();
  EXPECT_EQ(golden::Check("options_list", list, kW, kH), "");

  // The binding page, its cursor on the pad column of the third row, the
  // first row's key unbound (drawn as "-").
  GetSystemRecord()->keyBindings[0][ConfigScreen::KeyRowToAction(0)] = 84;  // a code outside the key table
  Run(1, 0, kButtonDown);
  Run(1, 0, kButtonDown);
  Run(1, kButtonCross);
  ASSERT_EQ(screen_->GetPage(), kConfigBindings);
  Run(1, 0, kButtonDown);
  Run(1, 0, kButtonDown);
  Run(1, 0, kButtonRight);
  Run(60);
  ASSERT_TRUE(screen_->Panel().IsModelVisible());
  EXPECT_STREQ(screen_->Panel().GetShownKeyText(0, 0), "-");
  const int pad = GetBinding(ConfigScreen::KeyRowToAction(2), 0, kBindPad);
  EXPECT_EQ(screen_->Panel().GetShownKeyText(2, 1), "Pad" + std::to_string(pad));
  const auto bindings = Shot();
  EXPECT_EQ(golden::Check("options_bindings", bindings, kW, kH), "");
}

}  // namespace
