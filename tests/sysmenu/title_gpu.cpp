// The title's font on OpenGL with the demo data: the boot font comes from the
// builder's output through the game's load queue and holds every character of
// the menu texts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "asset/asset_directory.h"
#include "asset/cat_archive.h"
#include "flow/asset_groups.h"
#include "asset/load_queue.h"
#include "core/config.h"
#include "core/file_table.h"
#include "core/memory_area.h"
#include "core/task.h"
#include "core/thread.h"
#include "gamedata/text_tables.h"
#include "ui/common_ui.h"
#include "gfx/frame_readback.h"
#include "gfx/golden_support.h"
#include "graphics/bitmap_font.h"
#include "graphics/ctexture.h"
#include "graphics/demo_shader_bank.h"
#include "graphics/render_state_cache.h"
#include "lib/demo_generators.h"
#include "lib/demo_manifest.h"
#include "lib/font_asset.h"
#include "support/font_asset_cache.h"
#include "lib/gamedata_tables.h"
#include "support/deadline.h"
#include "sysmenu/now_loading_screen.h"
#include "sysmenu/title_scene.h"
#include "flow/addon_notice.h"
#include "ui/notify_window.h"
#include "system/chardware.h"
#include "system/csystem.h"
#include "system/cvsync.h"
#include "graphics/shader_selection.h"
#include "flow/addon_mount.h"
#include "gamedata/system_record.h"
#include "sysmenu/title_menu.h"
#include "sysmenu/title_version.h"
#include "ui/demo_ui_data.h"
#include "ui/ui_asset_groups.h"
#include "ui/ui_camera.h"
#include "ui/ui_data.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 960, kHeight = 544;  // one pixel per virtual unit

// Falls back to the current directory when GAME_TEST_SOURCE_DIR is not set.
std::string SourceDir() {
  const char* root = std::getenv("GAME_TEST_SOURCE_DIR");
  return root ? root : ".";
}

// Binary mode keeps the bytes exactly as stored for the conversion to CP932. A file that cannot be
// opened gives an empty string, so it adds no characters instead of failing here.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Polls the loader every millisecond until it is idle or the deadline has passed. The result is
// asked afresh at the end, so a queue that empties just at the deadline still counts as idle,
// while a timeout returns false for the caller's ASSERT.
bool WaitIdle() {
  const Deadline deadline(120);
  while (!LoaderIdle() && !deadline.Passed()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return LoaderIdle();
}

// The services of the loader for the whole program: named memory areas, the
// data roots, the worker pool and the file table.
class LoaderEnvironment : public ::testing::Environment {
 public:
  // Each service is started after those listed before it, and TearDown stops them in the reverse
  // order. A failed ASSERT leaves SetUp at once, so the later services are then not started.
  void SetUp() override {
    ASSERT_TRUE(EnsureEngineMemory());
    ASSERT_TRUE(MemoryAreasInit());
    InitDataRoots();
    WorkerPoolStart();
    FileTableInit();
  }
  void TearDown() override {
    FileTableShutdown();
    WorkerPoolStop();
    MemoryAreasRelease();
  }
};
// GoogleTest takes ownership of the environment and deletes it. The registration happens during
// static initialization, so the services are up before the first test's fixture runs.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new LoaderEnvironment);

class TitleGpu : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The builder's output for the font and the title, once for the suite.
    char pattern[] = "/tmp/title_gpu_XXXXXX";
    // mkdtemp writes the generated name over the X's, so the pattern has to be a writable array
    // and not a string literal.
    root_ = mkdtemp(pattern);
    const fs::path sources = fs::path(root_) / "src";
    fs::create_directories(sources);
    // Links instead of copies, and only for the groups named here, so the builder sees a source
    // tree cut down to what these tests use.
    for (const char* group : {"font", "title", "game", "addon00", "addon05"})
      fs::create_directory_symlink(fs::path(SourceDir()) / "data_src" / group, sources / group);
    // The font reads the scripts and their tables; the scenario's own archives
    // are not needed here.
    fs::create_directory(sources / "scenario");
    for (const char* part : {"scripts", "tables"})
      fs::create_directory_symlink(fs::path(SourceDir()) / "data_src" / "scenario" / part, sources / "scenario" / part);
    // The generators have to be registered before the build. The output goes to root_ itself, next
    // to src, and SetUp later makes root_ the working directory.
    RegisterCoreDemoGenerators();
    BuildDemoData(sources.string(), root_);
  }
  static void TearDownTestSuite() {
    // remove_all deletes the symbolic links themselves and does not follow them, so the real
    // data_src stays untouched. The error_code overload reports a failure without throwing.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  void SetUp() override {
    // GoogleTest still calls TearDown after a skip or a failed ASSERT in SetUp, so TearDown has to
    // cope with steps that never ran.
    if (!fs::exists(tools::kIpaGothicPath)) GTEST_SKIP() << "gothic face not installed";
    ASSERT_TRUE(EnsureEngineMemory());
    ASSERT_TRUE(StartGpuFrames(kWidth, kHeight));

    // The game's data paths are relative, such as ".//data/Fnames/", so the test runs from inside
    // the build output. The old directory is kept for TearDown; a path that does not fit the
    // buffer makes getcwd return null and the ASSERT fail.
    ASSERT_EQ(getcwd(old_dir_, sizeof old_dir_), old_dir_);
    ASSERT_EQ(chdir(root_.c_str()), 0);
    InitBitmapFont();
    StartLoadThread();
    BootAssetsInit();
    SceneAssetsInit();
    FolderListRun(".//data/Fnames/");
    ASSERT_EQ(FolderListCount(), 1);  // the font
    // The name tables are loaded and waited for before the boot font is queued, and the font is
    // waited for in turn before ApplyBootFont uses it.
    for (int i = 0; i < FolderListCount(); ++i)
      ASSERT_TRUE(QueueLoadRequest(kLoadNameTable, const_cast<char*>(FolderListPath(i)), nullptr, nullptr, nullptr));
    ASSERT_TRUE(WaitIdle());
    ASSERT_TRUE(QueueBootFont());
    ASSERT_TRUE(WaitIdle());
    ApplyBootFont();
    // An idle loader only means that nothing is pending; this check catches requests that ended in
    // failure.
    ASSERT_EQ(LoaderFailureCount(), 0);
  }

  void TearDown() override {
    // The tasks and frame threads go first, so nothing still runs that could use the textures and
    // assets released below. The GPU frames stop last, after the font textures are gone.
    if (GetRootTask()) GetRootTask()->Kill();
    if (FrameThreadsRunning()) StopFrameThreads();
    TaskPoolReset();
    ClearTextTables();
    ReleaseFontTextures();
    SceneAssetsRelease();
    BootAssetsRelease();
    StopLoadThread();
    // An empty old_dir_ means SetUp never got as far as saving the directory, so there is nothing
    // to go back to.
    if (old_dir_[0] && chdir(old_dir_) != 0) ADD_FAILURE();
    StopGpuFrames();
  }

  static inline std::string root_;
  char old_dir_[512] = {};
};

TEST_F(TitleGpu, BootFontFromTheDemoDataHoldsEveryCharacterOfTheTexts) {
  EXPECT_GT(GetFontGlyphTextures().GetCount(), 1);
  EXPECT_EQ(GetFontIconTextures().GetCount(), tools::kFontIconCount);
  EXPECT_EQ(GetTextSettings().blend_type, 11);
  EXPECT_EQ(GetBitmapFont().line_height, tools::kFontLineUnits);
  // Every double-byte character of the texts the game draws with this font
  // (the text tables, the quest table's names and notes, the add-ons' texts and
  // notice, the scripts and their tables) has its own glyph: distinct
  // characters get distinct codes, and none falls back to glyph 0.
  const fs::path data = fs::path(SourceDir()) / "data_src";
  std::vector<fs::path> sources = {data / "game" / "quest.txt", data / "addon00" / "addtext.txt",
                                   data / "addon00" / "manifest.txt", data / "addon05" / "addtext.txt"};
  for (const fs::path& folder : {data / "game" / "text", data / "scenario" / "scripts", data / "scenario" / "tables"})
    for (const auto& e : fs::directory_iterator(folder)) sources.push_back(e.path());
  // Keyed by the CP932 character, so a character repeated across the sources counts once.
  std::map<std::uint16_t, std::uint16_t> codes;
  for (const fs::path& source : sources) {
    const std::string texts = tools::Utf8ToCp932(ReadText(source.string()));
    // The bound guarantees a second byte after each lead byte. The inner ++i consumes that byte,
    // so a trail byte in the lead range is not taken for a new character: 0x82 0xA0 gives ch
    // 0x82A0, and the scan goes on after 0xA0.
    for (std::size_t i = 0; i + 1 < texts.size(); ++i) {
      const auto c = static_cast<std::uint8_t>(texts[i]);
      if (!IsLeadByte(c)) continue;
      const std::uint16_t ch = static_cast<std::uint16_t>(c << 8 | static_cast<std::uint8_t>(texts[++i]));
      const TextChar tc = ClassifyTextChar(c, static_cast<std::uint8_t>(ch & 0xFF));
      // 0x8140 is the full-width space, which has a kind of its own but must still have a nonzero
      // code.
      EXPECT_EQ(tc.kind, ch == 0x8140 ? kTextCharFullWidthSpace : kTextCharDouble);
      EXPECT_NE(tc.code, 0) << source.filename() << ": " << std::hex << ch;
      codes[ch] = tc.code;
    }
  }
  std::set<std::uint16_t> distinct;
  for (const auto& [ch, code] : codes) distinct.insert(code);
  // Guards the comparison below, which would also hold for two empty sets if no text had been
  // read.
  EXPECT_GT(codes.size(), 20u);
  // Two characters sharing a glyph would make the set smaller: codes 5, 6 and 6 for three
  // characters give 2 against 3.
  EXPECT_EQ(distinct.size(), codes.size());
  // ASCII and half-width katakana are single-byte glyphs of their own.
  EXPECT_EQ(ClassifyTextChar('V', 'e').kind, kTextCharSingle);
  // Single-byte codes count from the space: 'V' is 0x56, so its code is 0x36, or 54.
  EXPECT_EQ(GlyphCodeSingle('V'), 'V' - 0x20);
  EXPECT_NE(GlyphCodeSingle(0xB1), 0);
}

// The title menu and the add-on menu from the demo data's title archive,
// drawn with the UI camera after a fixed number of updates, against golden
// images (half size).
class TitleMenuGpu : public ::testing::Test {
 protected:
  // Used for the back buffer and for the golden comparison alike, so the two sizes cannot drift
  // apart.
  static constexpr int kW = 480, kH = 272;

  void SetUp() override {
    if (!fs::exists(tools::kIpaGothicPath)) GTEST_SKIP() << "gothic face not installed";
    // The backend and the buffer size are chosen before CreateRenderDevice, which creates the
    // device from them.
    SetRenderBackendForTest(gfx::BackendKind::GlSurfaceless);
    SetBackBufferSize(kW, kH);
    ASSERT_EQ(CreateRenderDevice(), 0) << "no EGL surfaceless OpenGL 3.3 device";
    // Set as soon as the device exists: TearDown does nothing after a skip or a failed device, but
    // cleans up after any later failure.
    started_ = true;
    std::string error;
    ASSERT_TRUE(LoadDemoShaderBank(&error, true)) << error;
    ResetFrameWords();
    ResetRenderStates();
    SetFixedFrameStep(true);
    golden::RecordRenderer(GetRenderDevice()->BackendDescription());
    SetCurrentTint(ColorRGBA(1, 1, 1, 1));
    // The demo's add-on notes, in the game's encoding, and a font that holds them.
    const std::vector<std::string> notes = {tools::Utf8ToCp932("追加コスチュームを使えるようにします。"),
                                            tools::Utf8ToCp932("追加サポートキャラクターを使えるようにします。"),
                                            tools::Utf8ToCp932("追加武器を使えるようにします。"),
                                            tools::Utf8ToCp932("この追加コンテンツはインストールされていません。")};
    // The font is built from the characters of these notes alone, so a note added to the table
    // must also be in this list.
    const tools::FontAsset& font = GothicFontAsset(tools::CollectFontCharacters(notes));
    InitBitmapFont();
    ASSERT_TRUE(LoadFontGlyphTextures(font.tex_pack.data(), static_cast<std::int32_t>(font.tex_pack.size()), 0));
    ASSERT_TRUE(BuildGlyphMap(font.filter.data(), static_cast<std::int32_t>(font.filter.size()), font.width.data(),
                              static_cast<std::int32_t>(font.width.size()), 0, 11));
    InitTextTables();
    // The four rows share one key and are told apart by their order: the first three belong to the
    // menu entries, the fourth is shown for an entry that is not mounted. texts_ is a member so
    // that the bytes outlive the installed table, which TearDown clears.
    texts_ = BuildTextTable({{"DLC_CONTENTS", notes[0]},
                             {"DLC_CONTENTS", notes[1]},
                             {"DLC_CONTENTS", notes[2]},
                             {"DLC_CONTENTS", notes[3]}});
    ASSERT_TRUE(InstallTextTable(kTextHelp, texts_.data(), static_cast<int>(texts_.size())));
    // Static because only its address is handed over, and it stays installed until TearDown resets
    // it to null.
    static const TitleSoundOps kQuiet{[](const char*, std::int32_t) { return 0; },
                                      [](const char*, std::int32_t) { return 0; },
                                      [] { return true; },
                                      [](int) { return 0; },
                                      [](int) { return 0; },
                                      [] { return true; },
                                      [] {}};
    SetTitleSoundOps(&kQuiet);
    UiGroupSetup();
    ASSERT_FALSE(demo_ui::Archive("title.cat").empty());
    data_ = std::make_unique<UiDataRoot>();
    data_->Add("UI", "TITLE", "ui/title.cat", demo_ui::Archive("title.cat"));
    // The archive has to be published under its path before LoadTitleUiAsset asks for it.
    ASSERT_TRUE(data_->Publish());
    LoadTitleUiAsset();
    ASSERT_TRUE(WaitLoaderIdle());
    ASSERT_TRUE(CatIsLoaded(GetTitleUiAsset()));
    SetupUiCamera();
    UpdateUiCamera();
    AddOnMountReset();
    MarkAddOnMounted("ACTIONPALORINA05");
    SetAddOnSwitch(0, 1);
    SetTitleCursors(kTitleEntryGallery, 0, 0);
    menu_.Init();
    menu_.Load(GetTitleUiAsset());
    // The menu can also be opened without an archive, so a missing layout has to be caught here
    // and not by Open.
    ASSERT_TRUE(menu_.Window().GetLayoutModel(0)) << "the title archive holds no TITLE_MAIN";
    ASSERT_TRUE(menu_.Open());
  }
  void TearDown() override {
    if (!started_) return;
    // The menu lets go of the title asset before the asset, the UI groups and the published data
    // are released. It is also the program's one shared menu, so it must not stay open for the
    // next test.
    menu_.Release();
    SetTitleSoundOps(nullptr);
    AddOnMountReset();
    ReleaseTitleUiAsset();
    ReleaseUiCamera();
    UiGroupTeardown();
    data_.reset();
    ClearTextTables();
    ReleaseFontTextures();
    StopGpuFrames();
  }
  // Step moves the state machine and may start a motion, which Update then advances by one frame,
  // so the order matters for what a given count of frames shows.
  void Run(int frames) {
    for (int i = 0; i < frames; ++i) {
      menu_.Step();
      menu_.Update(1.0f);
    }
  }
  std::vector<std::uint32_t> Draw() {
    // Clears to opaque black first, so the image depends on nothing drawn earlier. The version
    // text comes after the menu and so lies over it.
    return PresentedFrame([&] {
      GetRenderDevice()->Clear(gfx::kClearTarget | gfx::kClearZBuffer | gfx::kClearStencil, 0xFF000000u, 1.0f, 0);
      menu_.Draw();
      DrawTitleVersion();
    });
  }

  TitleMenu& menu_ = *GetTitleMenu();
  bool started_ = false;
  std::unique_ptr<UiDataRoot> data_;
  std::vector<std::uint8_t> texts_;
};

TEST_F(TitleMenuGpu, MenuInItsLoop) {
  Run(100);
  // The state and the motion are checked before the image, so a menu that has not reached its loop
  // fails here and not as an unexplained picture difference.
  ASSERT_EQ(menu_.GetState(), TitleMenu::kMain);
  ASSERT_STREQ(menu_.Window().GetMotionKey(), "TITLE_MAIN_MENU_LP");
  EXPECT_EQ(golden::Check("title_menu_loop", Draw(), kW, kH), "");
}

// The cursor on the second entry, whose package is not mounted.
TEST_F(TitleMenuGpu, AddOnMenu) {
  Run(100);
  // The add-on menu is opened directly, without the main menu's confirm step. The 40 further
  // frames let its opening motion end, which the two asserts on its states confirm.
  SetTitleCursors(kTitleEntryAddOns, 0, 1);
  menu_.AddOnMenu().Open();
  Run(40);
  ASSERT_EQ(menu_.AddOnMenu().GetMotionState(), CDlcMenuUi::kIdle);
  ASSERT_EQ(menu_.AddOnMenu().Window().GetMotionState(), CDlcMenuWin::kLoop);
  EXPECT_EQ(golden::Check("title_addon_menu", Draw(), kW, kH), "");
}

}  // namespace
