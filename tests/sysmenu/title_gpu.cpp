// The title stand-in on OpenGL with the demo data: the boot font and the title
// picture come from the builder's output through the game's load queue, the
// title task runs in the frame task tree, and the version and a Japanese line
// are drawn over the picture.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "asset/asset_directory.h"
#include "gamedata/asset_groups.h"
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
#include "lib/gamedata_tables.h"
#include "support/deadline.h"
#include "sysmenu/now_loading_screen.h"
#include "sysmenu/title_scene.h"
#include "gamedata/addon_notice.h"
#include "ui/notify_window.h"
#include "system/chardware.h"
#include "system/csystem.h"
#include "system/cvsync.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 960, kHeight = 544;  // one pixel per virtual unit

std::string SourceDir() {
  const char* root = std::getenv("GAME_TEST_SOURCE_DIR");
  return root ? root : ".";
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool WaitIdle() {
  const Deadline deadline(120);
  while (!LoaderIdle() && !deadline.Passed()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return LoaderIdle();
}

// The services of the loader for the whole program: named memory areas, the
// data roots, the worker pool and the file table.
class LoaderEnvironment : public ::testing::Environment {
 public:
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
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new LoaderEnvironment);

struct Rgb {
  int r, g, b;
};

class TitleGpu : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The builder's output for the font and the title, once for the suite.
    char pattern[] = "/tmp/title_gpu_XXXXXX";
    root_ = mkdtemp(pattern);
    const fs::path sources = fs::path(root_) / "src";
    fs::create_directories(sources);
    for (const char* group : {"font", "title", "game"})
      fs::create_directory_symlink(fs::path(SourceDir()) / "data_src" / group, sources / group);
    RegisterCoreDemoGenerators();
    BuildDemoData(sources.string(), root_);
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  void SetUp() override {
    if (!fs::exists(tools::kIpaGothicPath)) GTEST_SKIP() << "gothic face not installed";
    ASSERT_TRUE(EnsureEngineMemory());
    ASSERT_TRUE(StartGpuFrames(kWidth, kHeight));

    ASSERT_EQ(getcwd(old_dir_, sizeof old_dir_), old_dir_);
    ASSERT_EQ(chdir(root_.c_str()), 0);
    InitBitmapFont();
    StartLoadThread();
    BootAssetsInit();
    SceneAssetsInit();
    FolderListRun(".//data/Fnames/");
    ASSERT_EQ(FolderListCount(), 2);  // font and title
    for (int i = 0; i < FolderListCount(); ++i)
      ASSERT_TRUE(QueueLoadRequest(kLoadNameTable, const_cast<char*>(FolderListPath(i)), nullptr, nullptr, nullptr));
    ASSERT_TRUE(WaitIdle());
    ASSERT_TRUE(QueueBootFont());
    ASSERT_TRUE(WaitIdle());
    ApplyBootFont();
    ASSERT_EQ(LoaderFailureCount(), 0);
  }

  void TearDown() override {
    if (GetRootTask()) GetRootTask()->Kill();
    if (FrameThreadsRunning()) StopFrameThreads();
    TaskPoolReset();
    ClearTextTables();
    ReleaseFontTextures();
    SceneAssetsRelease();
    BootAssetsRelease();
    StopLoadThread();
    if (old_dir_[0] && chdir(old_dir_) != 0) ADD_FAILURE();
    StopGpuFrames();
  }

  // The menu texts of the demo data, as the boot flow installs them.
  void InstallHelpTexts() {
    std::vector<TextSource> texts;
    std::string error;
    ASSERT_TRUE(ParseTextSource(ReadText(SourceDir() + "/data_src/game/text/HELP.txt"), &texts, &error)) << error;
    help_block_ = BuildTextTable(texts);
    ASSERT_TRUE(InstallTextTable(kTextHelp, help_block_.data(), static_cast<int>(help_block_.size())));
  }

  // One pass of the main loop: the task tree's frame, presented and read back.
  std::vector<std::uint32_t> Frame() {
    return PresentedFrame([] { RunFrame(); });
  }

  // The picture as the builder wrote it, decoded.
  std::vector<Rgb> Picture() {
    const std::string pack = ReadText(root_ + "/data/title/title_bg.pack");
    const auto* b = reinterpret_cast<const unsigned char*>(pack.data());
    const std::uint32_t data_offset = b[0] | b[1] << 8, first = b[12] | b[13] << 8;
    int w = 0, h = 0, n = 0;
    unsigned char* rgba = stbi_load_from_memory(b + data_offset + first,
                                                static_cast<int>(pack.size() - data_offset - first), &w, &h, &n, 4);
    std::vector<Rgb> out;
    if (rgba && w == kWidth && h == kHeight)
      for (int i = 0; i < w * h; ++i) out.push_back({rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2]});
    stbi_image_free(rgba);
    return out;
  }

  // Pixels of the frame inside a rectangle that the picture cannot explain: a
  // channel outside the range of the picture's 5 x 5 neighbourhood by more than
  // a small margin. Filtering and the scaling of the game target to the back
  // buffer stay within that range; text and its shadow do not.
  static int Changed(const std::vector<std::uint32_t>& px, const std::vector<Rgb>& picture, int l, int t, int r,
                     int b) {
    int n = 0;
    for (int y = t; y < b; ++y)
      for (int x = l; x < r; ++x) {
        const std::uint32_t p = px[static_cast<std::size_t>(y) * kWidth + x];
        const int v[3] = {static_cast<int>(p >> 16 & 0xFF), static_cast<int>(p >> 8 & 0xFF),
                          static_cast<int>(p & 0xFF)};
        int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
        for (int ny = std::max(0, y - 2); ny <= std::min(kHeight - 1, y + 2); ++ny)
          for (int nx = std::max(0, x - 2); nx <= std::min(kWidth - 1, x + 2); ++nx) {
            const Rgb& q = picture[static_cast<std::size_t>(ny) * kWidth + nx];
            const int c[3] = {q.r, q.g, q.b};
            for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], c[k]), hi[k] = std::max(hi[k], c[k]);
          }
        int excess = 0;
        for (int k = 0; k < 3; ++k) excess += std::max(0, v[k] - hi[k]) + std::max(0, lo[k] - v[k]);
        n += excess > 48;
      }
    return n;
  }

  static inline std::string root_;
  char old_dir_[512] = {};
  std::vector<std::uint8_t> help_block_;
};

TEST_F(TitleGpu, BootFontFromTheDemoDataHoldsEveryCharacterOfTheTexts) {
  EXPECT_GT(GetFontGlyphTextures().GetCount(), 1);
  EXPECT_EQ(GetFontIconTextures().GetCount(), tools::kFontIconCount);
  EXPECT_EQ(GetTextSettings().blend_type, 11);
  EXPECT_EQ(GetBitmapFont().line_height, tools::kFontLineUnits);
  // Every double-byte character of the menu texts has its own glyph: distinct
  // characters get distinct codes, and none falls back to glyph 0.
  const std::string texts = tools::Utf8ToCp932(ReadText(SourceDir() + "/data_src/game/text/HELP.txt"));
  std::map<std::uint16_t, std::uint16_t> codes;
  for (std::size_t i = 0; i + 1 < texts.size(); ++i) {
    const auto c = static_cast<std::uint8_t>(texts[i]);
    if (!IsLeadByte(c)) continue;
    const std::uint16_t ch = static_cast<std::uint16_t>(c << 8 | static_cast<std::uint8_t>(texts[++i]));
    const TextChar tc = ClassifyTextChar(c, static_cast<std::uint8_t>(ch & 0xFF));
    EXPECT_EQ(tc.kind, ch == 0x8140 ? kTextCharFullWidthSpace : kTextCharDouble);
    EXPECT_NE(tc.code, 0) << std::hex << ch;
    codes[ch] = tc.code;
  }
  std::set<std::uint16_t> distinct;
  for (const auto& [ch, code] : codes) distinct.insert(code);
  EXPECT_GT(codes.size(), 20u);
  EXPECT_EQ(distinct.size(), codes.size());
  // ASCII and half-width katakana are single-byte glyphs of their own.
  EXPECT_EQ(ClassifyTextChar('V', 'e').kind, kTextCharSingle);
  EXPECT_EQ(GlyphCodeSingle('V'), 'V' - 0x20);
  EXPECT_NE(GlyphCodeSingle(0xB1), 0);
}

TEST_F(TitleGpu, TitleDrawsThePictureAndTheVersionAndHandsItsLineToTheHelpBar) {
  InstallHelpTexts();
  const std::vector<Rgb> picture = Picture();
  ASSERT_EQ(picture.size(), static_cast<std::size_t>(kWidth * kHeight));
  StartFrameThreads();
  // The root starts the title in its first update, as the scene switch does,
  // and runs what the system overlay runs for it: the notify window and the
  // save machines.
  ASSERT_NE(CreateRootTask([](CTask* root) {
              if (root->GetWork() == 0 && CreateChildTask(root, TitleSceneStart, nullptr, nullptr)) root->SetWork(1);
              AddOnNoticeUpdate();
              NotifyWinTick();
              return 0;
            }),
            nullptr);
  SetFrameDrawEnabled(1);
  SetBootLoaded(1);  // the boot data of this test is the font, loaded above
  // The picture is queued in the scene's first frame and drawn once loaded.
  std::vector<std::uint32_t> px;
  const Deadline deadline(120);
  for (;;) {
    px = Frame();
    ASSERT_EQ(px.size(), static_cast<std::size_t>(kWidth * kHeight));
    if (Changed(px, picture, 100, 100, 860, 400) == 0) break;
    ASSERT_FALSE(deadline.Passed()) << "the title picture was not drawn within 120 s";
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // The version is a post-draw of the menu steps, which follow the add-on
  // check (a few frames per add-on id, none installed here).
  do {
    px = Frame();
    ASSERT_FALSE(deadline.Passed()) << "the title menu steps were not reached within 120 s";
  } while (Changed(px, picture, 900, 0, kWidth, 22) == 0);
  // Away from the texts the frame is the picture, pixel for pixel.
  EXPECT_EQ(Changed(px, picture, 0, 40, kWidth, 440), 0);
  // "Ver. 1.09", right-aligned at x 958 and centred on y 10.
  const int version = Changed(px, picture, 900, 0, kWidth, 22);
  EXPECT_GT(version, 40);
  EXPECT_EQ(Changed(px, picture, 0, 0, 880, 22), 0);
  // The title's own line is in the shared help bar, which the system
  // overlay draws over every scene; the scene draws nothing there itself.
  EXPECT_EQ(Changed(px, picture, 0, 440, kWidth, kHeight), 0);
  EXPECT_STREQ(GetHelpWinUi()->GetText(1), GetMenuText("TITLE_HELP", 0));
  EXPECT_TRUE(GetHelpWinUi()->IsMotion(kUiMotionLoop));
}

}  // namespace
