// The gallery window on OpenGL (EGL surfaceless), built from the demo data's
// UI archives and texts, compared with golden images: the menu with its help
// bar, the sound test with its titles and the cursor track's note, the album
// with the "???" rows of unseen and missing events, and a tutorial page with
// its arrows over the list.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "gamedata/gamedata_fixture.h"
#include "gamedata/pad_layer.h"
#include "gamedata/story_unlocks.h"
#include "gamedata/text_tables.h"
#include "gfx/frame_readback.h"
#include "gfx/golden_support.h"
#include "graphics/bitmap_font.h"
#include "graphics/shader_selection.h"
#include "lib/font_asset.h"
#include "support/font_asset_cache.h"
#include "lib/gamedata_tables.h"
#include "sound/sound_layer.h"
#include "sysmenu/gallery_ui.h"
#include "ui/common_ui.h"
#include "ui/demo_ui_data.h"
#include "ui/notify_window.h"
#include "ui/ui_asset_groups.h"
#include "ui/ui_camera.h"
#include "ui/ui_data.h"

namespace {

constexpr int kW = 480, kH = 272;  // half a virtual unit per pixel
constexpr std::uint32_t kBackground = 0xFF303840u;

std::string ReadSource(const std::string& relative) {
  const char* root = std::getenv("GAME_TEST_SOURCE_DIR");
  std::ifstream in(std::string(root ? root : ".") + "/" + relative, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int CountDifferent(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b, int l, int t, int r,
                   int bottom) {
  int n = 0;
  for (int y = t; y < bottom; ++y)
    for (int x = l; x < r; ++x) n += a[static_cast<std::size_t>(y) * kW + x] != b[static_cast<std::size_t>(y) * kW + x];
  return n;
}

const char* const kVars =
    "pair 2 bgm001 0\npair 2 bgm002 0\npair 2 bgm003 0\npair 2 bgm004 0\npair 2 bgm005 0\npair 2 bgm006 0\n"
    "pair 2 bgm007 0\npair 2 bgm008 0\nbit 1 adv_s000 0\nbit 1 adv_s010 0\nbit 1 adv_s011 0\nbit 1 adv_g000 0\n";
const char* const kEvents = "adv_s000 10 0 0 1 1\nadv_s010 2 0 0 1 1\nadv_s011 3 0 1 1 1\nadv_g000 4 0 1 1 1\n";

class GalleryGpu : public GameDataTest {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(tools::kIpaGothicPath)) GTEST_SKIP() << "gothic face not installed";
    GameDataTest::SetUp();
    InstallVars(kVars);
    InstallEvents(kEvents);
    SetRenderBackendForTest(gfx::BackendKind::GlSurfaceless);
    SetBackBufferSize(kW, kH);
    ASSERT_EQ(CreateRenderDevice(), 0) << "no EGL surfaceless OpenGL 3.3 device";
    started_ = true;
    std::string error;
    ASSERT_TRUE(LoadDemoShaderBank(&error, true)) << error;
    ResetFrameWords();
    ResetRenderStates();
    SetFixedFrameStep(true);
    golden::RecordRenderer(GetRenderDevice()->BackendDescription());
    SetCurrentTint(ColorRGBA(1, 1, 1, 1));
    InstallTexts();
    UiGroupSetup();
    data_ = std::make_unique<UiDataRoot>();
    for (const char* name : {"COMMON", "GALLERY_UI", "TUTORIAL_TEX"}) {
      std::string file = name;
      for (char& c : file) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      file += ".cat";
      ASSERT_FALSE(demo_ui::Archive(file).empty()) << file;
      data_->Add("UI", name, "ui/" + file, demo_ui::Archive(file));
    }
    ASSERT_TRUE(data_->Publish());
    LoadCommonUiAssets();
    LoadGalleryUiAssets();
    ASSERT_TRUE(WaitLoaderIdle());
    SetupUiCamera();
    UpdateUiCamera();
    GetCommonUi()->Init();
    GetCommonUi()->Load();
    ResetPadLayer();
    NotifyWinResetForTest();
    StopCurrentBgm(0);
    gallery_ = GetGalleryUi();
    gallery_->Init();
    gallery_->Load(GetGalleryUiAsset());
    ASSERT_TRUE(gallery_->GetLayoutModel(0)) << "the gallery archive did not load";
  }
  void TearDown() override {
    if (!started_) return;
    gallery_->Release();
    ResetPadLayer();
    NotifyWinResetForTest();
    GetCommonUi()->Release();
    ReleaseUiCamera();
    ReleaseGalleryUiAssets();
    UiGroupTeardown();
    data_.reset();
    ClearTextTables();
    ReleaseFontTextures();
    StopGpuFrames();
    StopCurrentBgm(0);
    GameDataTest::TearDown();
  }

  // The demo data's texts of the gallery, and a font that holds every
  // character of them.
  void InstallTexts() {
    InitTextTables();
    std::vector<std::string> encoded;
    for (auto [id, file] : {std::tuple{kTextHelp, "HELP"},
                            {kTextName, "NAME"},
                            {kTextSoundText, "SOUNDTEXT"},
                            {kTextSoundInfo, "SOUNDINFO"},
                            {kTextSoundCue, "SOUNDCUE"}}) {
      const std::string text = ReadSource(std::string("data_src/game/text/") + file + ".txt");
      std::vector<TextSource> texts;
      std::string error;
      ASSERT_TRUE(ParseTextSource(text, &texts, &error)) << error;
      blocks_.push_back(BuildTextTable(texts));
      ASSERT_TRUE(InstallTextTable(id, blocks_.back().data(), static_cast<int>(blocks_.back().size())));
      encoded.push_back(tools::Utf8ToCp932(text));
    }
    const tools::FontAsset& asset = GothicFontAsset(tools::CollectFontCharacters(encoded));
    InitBitmapFont();
    ASSERT_TRUE(LoadFontGlyphTextures(asset.tex_pack.data(), static_cast<std::int32_t>(asset.tex_pack.size()), 0));
    ASSERT_TRUE(BuildGlyphMap(asset.filter.data(), static_cast<std::int32_t>(asset.filter.size()), asset.width.data(),
                              static_cast<std::int32_t>(asset.width.size()), 0, 11));
  }

  // One frame of the scene: the page's input, the window's motions, the
  // shared widgets, then the window and the page's list drawn.
  // A step that is not `read` is not drawn either (the window's motions and
  // input run all the same).
  template <typename Input, typename Draw>
  std::vector<std::uint32_t> Step(Input input, Draw drawList, ButtonMask pressed = 0, ButtonMask repeat = 0,
                                  bool read = true) {
    GetPadState()->pressed = pressed;
    GetPadState()->repeat = repeat;
    input();
    GetPadState()->pressed = GetPadState()->repeat = 0;
    gallery_->Animate();
    gallery_->Update(1.0f);
    GetCommonUi()->Update(1.0f);
    GetCommonUi()->Animate();
    const auto frame = [&] {
      GetRenderDevice()->Clear(gfx::kClearTarget | gfx::kClearZBuffer | gfx::kClearStencil, kBackground, 1.0f, 0);
      gallery_->DrawWithUiCamera();
      drawList();
      GetCommonUi()->Draw();
    };
    if (!read) {
      UndrawnFrame(frame);
      return {};
    }
    return PresentedFrame(frame);
  }
  // `frames` steps without input; the last one is drawn and read unless `read` is false.
  std::vector<std::uint32_t> Idle(int frames, void (CGalleryUI::*draw)() = nullptr, bool read = true) {
    std::vector<std::uint32_t> px;
    // The window and the member are captured by value: the call goes through
    // the window alone, not through the fixture.
    CGalleryUI* const window = gallery_;
    for (int i = 0; i < frames; ++i)
      px = Step([] {},
                [window, draw] {
                  if (draw) (window->*draw)();
                },
                0, 0, read && i == frames - 1);
    return px;
  }
  // Opens the window and enters the entry's page, up to its idle motion.
  void Enter(int entry, int idle, void (CGalleryUI::*draw)()) {
    gallery_->Open();
    for (int i = 0; i < 120 && !gallery_->IsMotion(CGalleryUI::kMotionMenuSound); ++i) Idle(1, nullptr, false);
    for (int i = 0; i < 3 && gallery_->MenuCursor() != entry; ++i)
      Step([&] { gallery_->MenuInput(); }, [] {}, 0, kButtonDown, false);
    Step([&] { gallery_->MenuInput(); }, [] {}, kButtonCross, 0, false);
    for (int i = 0; i < 120 && !gallery_->IsMotion(idle); ++i) Idle(1, draw, false);
    ASSERT_TRUE(gallery_->IsMotion(idle));
  }

  bool started_ = false;
  std::unique_ptr<UiDataRoot> data_;
  std::vector<std::vector<std::uint8_t>> blocks_;
  CGalleryUI* gallery_ = nullptr;
};

TEST_F(GalleryGpu, MenuWithItsHelpBar) {
  gallery_->Open();
  for (int i = 0; i < 120 && !gallery_->IsMotion(CGalleryUI::kMotionMenuSound); ++i) Idle(1, nullptr, false);
  ASSERT_TRUE(gallery_->IsMotion(CGalleryUI::kMotionMenuSound));
  Step([&] { gallery_->MenuInput(); }, [] {}, 0, kButtonDown, false);
  const std::vector<std::uint32_t> px = Idle(30);
  EXPECT_EQ(golden::Check("gallery_menu", px, kW, kH), "");
}

TEST_F(GalleryGpu, SoundTestWithItsNote) {
  // Tracks 7 and 8 mark track 0's variable, which also opens 9 to 12.
  for (const char* cue : {"bgm001", "bgm002", "bgm003", "bgm004", "bgm005", "bgm006", "bgm007", "bgm008"})
    MarkBgmHeard(cue);
  Enter(CGalleryUI::kEntrySound, CGalleryUI::kMotionSoundIdle, &CGalleryUI::DrawSoundTest);
  Step([&] { gallery_->SoundTestInput(); }, [&] { gallery_->DrawSoundTest(); }, 0, kButtonDown, false);
  const std::vector<std::uint32_t> first = Idle(30, &CGalleryUI::DrawSoundTest);
  EXPECT_EQ(golden::Check("gallery_sound_test", first, kW, kH), "");
  // The note follows the cursor: the next track's note changes the note line.
  Step([&] { gallery_->SoundTestInput(); }, [&] { gallery_->DrawSoundTest(); }, 0, kButtonDown, false);
  const std::vector<std::uint32_t> second = Idle(30, &CGalleryUI::DrawSoundTest);
  EXPECT_GT(CountDifferent(first, second, 0, kH / 2 + 60, kW, kH / 2 + 100), 50);
}

TEST_F(GalleryGpu, AlbumWithUnseenRows) {
  SetGameVar("adv_s000", 1);
  SetGameVar("adv_g000", 1);
  Enter(CGalleryUI::kEntryAlbum, CGalleryUI::kMotionAlbumIdle, &CGalleryUI::DrawAlbum);
  Step([&] { gallery_->AlbumInput(); }, [&] { gallery_->DrawAlbum(); }, 0, kButtonDown, false);
  const std::vector<std::uint32_t> px = Idle(30, &CGalleryUI::DrawAlbum);
  EXPECT_EQ(golden::Check("gallery_album", px, kW, kH), "");
}

TEST_F(GalleryGpu, TutorialPageWithItsArrows) {
  Enter(CGalleryUI::kEntryTutorial, CGalleryUI::kMotionTutorialIdle, &CGalleryUI::DrawTutorialList);
  Step([&] { gallery_->TutorialListInput(); }, [&] { gallery_->DrawTutorialList(); }, kButtonCross, 0, false);
  ASSERT_FALSE(gallery_->Pages().IsClosed());
  std::vector<std::uint32_t> px;
  // Fully shown, the arrows half way up their pulse.
  for (int i = 0; i < 40; ++i)
    px = Step([&] { gallery_->TutorialListInput(); }, [&] { gallery_->DrawTutorialList(); }, 0, 0, i == 39);
  ASSERT_EQ(gallery_->Pages().Alpha(), 1.0f);
  EXPECT_EQ(golden::Check("gallery_tutorial_page", px, kW, kH), "");
}

}  // namespace
