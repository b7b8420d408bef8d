// Demo effects played through instances on OpenGL (EGL surfaceless, Mesa
// llvmpipe) against golden images: each case builds the demo sets from their
// sources, creates one effect by name with the seed counters reset, steps it
// with the host's fixed step and draws every frame under a fixed camera, then
// compares the last frame. The scene behind the effects is a striped screen
// copy (for effects that sample "backbuffer0") and, where a case asks for it,
// a depth wall across the view (for soft effects).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "effect/fx_cache.h"
#include "effect/fx_pack_fixture.h"
#include "effect/fx_runtime.h"
#include "effect/fx_runtime_core.h"
#include "effect/fx_runtime_core.h"
#include "effect/fx_shader_pack.h"
#include "effect/fx_tree.h"
#include "gfx/golden_support.h"
#include "graphics/effect_depth_copy.h"
#include "lib/effect_set_writer.h"
#include "lib/fx_writer.h"
#include "platform/gfx/device.h"
#include "platform/image/image_file_reader.h"
#include "support/log_capture.h"

namespace {

constexpr std::uint32_t kW = 128, kH = 72;
constexpr float kNear = 1.0f, kFar = 100.0f;
// The host's step: half a unit a frame at normal speed.
constexpr float kStep = 0.5f;

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// What the effect host would hold after loading the demo sets: effect data
// by "BM_EFF_<number>", models and pictures by name; sources no set lists
// play under their file names.
struct DemoData {
  std::map<std::string, Bytes> effects, models, pictures;
  DemoData() {
    const char* root = std::getenv("GAME_TEST_SOURCE_DIR");
    const std::string base = std::string(root ? root : ".") + "/data_src/";
    std::set<std::string> listed;
    for (const char* set : {"act.txt", "figure.txt"}) {
      const std::string text = ReadText(base + "effect/" + set);
      const tools::EffectSetContent desc = tools::ParseEffectSetSource(text, base + "effect/");
      for (const auto& e : desc.effects) effects["BM_EFF_" + std::to_string(e.number)] = e.data;
      for (const auto& m : desc.models) models[m.name] = m.data;
      for (const auto& t : desc.textures) pictures[t.name] = t.image;
      for (std::size_t at = text.find("../effects/"); at != std::string::npos; at = text.find("../effects/", at + 1))
        listed.insert(text.substr(at + 11, text.find(".fxt", at) - at - 11));
    }
    for (const auto& entry : std::filesystem::directory_iterator(base + "effects")) {
      const std::string stem = entry.path().stem().string();
      if (entry.path().extension() == ".fxt" && !listed.count(stem))
        effects[stem] = fx_tools::WriteEffectData(fx_tools::ParseEffectText(ReadText(entry.path().string())));
    }
  }
};
const DemoData& Demo() {
  static const DemoData data;
  return data;
}

// The runtime's host for one case: heaps, data by name, real textures.
struct Host {
  std::set<void*> live;
  std::map<std::string, gfx::Texture*> textures;
};
Host* g_host = nullptr;

void Alloc(FxHeapAllocRequest* r) {
  const std::size_t alignment = std::max<std::size_t>(r->alignment, sizeof(void*));
  r->result = std::aligned_alloc(alignment,
                                 (std::max<std::size_t>(r->size, 1) + alignment - 1) / alignment * alignment);
  g_host->live.insert(r->result);
}
void Free(FxHeapFreeRequest* r) {
  if (g_host->live.erase(r->pointer)) std::free(r->pointer);
}
void Serve(const std::map<std::string, Bytes>& table, FxDataRequest* r) {
  const auto f = table.find(r->name);
  if (f == table.end()) return;
  r->data = f->second.data();
  r->size = static_cast<std::uint32_t>(f->second.size());
}
void EffectAcquire(FxDataRequest* r) { Serve(Demo().effects, r); }
void ModelAcquire(FxDataRequest* r) { Serve(Demo().models, r); }
void DataRelease(FxDataRequest*) {}
void TextureAcquire(FxTextureRequest* r) {
  const auto f = g_host->textures.find(r->name);
  if (f == g_host->textures.end()) return;
  r->texture = f->second;
  r->record = f->second;
}
void TextureRelease(FxTextureRequest*) {}
void InitHook(FxInitHookRequest* r) { r->address = FxGetShaderPackHolder(); }

// One golden case: the effect, how many frames it plays before the compared
// one, where the camera stands (it looks along +z from (0, height,
// -distance), tilted down by `pitch` degrees) and the z of the scene's depth
// wall (none when 0).
struct DemoCase {
  const char* golden;
  const char* effect;
  int frames;
  float distance;
  float height;
  float wall_z;
  float pitch = 0.0f;
};
void PrintTo(const DemoCase& c, std::ostream* os) { *os << c.golden; }

class FxDemoEffectsGpu : public ::testing::TestWithParam<DemoCase> {
 protected:
  void SetUp() override {
    g_host = &host_;
    device_ = golden::MakeGpuDevice(kW, kH);
    ASSERT_TRUE(device_) << "no EGL surfaceless OpenGL 3.3 device";
    golden::RecordRenderer(device_->BackendDescription());
    ASSERT_EQ(
        device_->CreateTexture(kW, kH, 1, gfx::kUsageRenderTarget, gfx::Format::A8R8G8B8, gfx::Pool::Default, &target_),
        gfx::kOk);
    ASSERT_EQ(
        device_->CreateTexture(kW, kH, 1, gfx::kUsageDepthStencil, gfx::Format::D24S8, gfx::Pool::Default, &depth_),
        gfx::kOk);
    target_->GetSurfaceLevel(0, &target_surface_);
    depth_->GetSurfaceLevel(0, &depth_surface_);
    device_->SetRenderTarget(0, target_surface_);
    device_->SetDepthStencilSurface(depth_surface_);
    // The screen copy: slanted stripes, so that a bent copy shows.
    screen_copy_ = MakeTexture(
        kW, kH, [](std::uint32_t x, std::uint32_t y) { return ((x + y / 2) / 6) % 2 ? 0xFF3060C0u : 0xFFE0E0E0u; });
    for (const auto& [name, png] : Demo().pictures) host_.textures[name] = Decode(png);

    FxSetHeap0AllocCallback(Alloc);
    FxSetHeap0FreeCallback(Free);
    FxSetHeap1AllocCallback(Alloc);
    FxSetHeap1FreeCallback(Free);
    FxSetHeap2AllocCallback(Alloc);
    FxSetHeap2FreeCallback(Free);
    FxSetEffectDataAcquireCallback(EffectAcquire);
    FxSetEffectDataReleaseCallback(DataRelease);
    FxSetModelAcquireCallback(ModelAcquire);
    FxSetModelReleaseCallback(DataRelease);
    FxSetTextureAcquireCallback(TextureAcquire);
    FxSetTextureReleaseCallback(TextureRelease);
    FxSetInitHookCallback(InitHook);
    FxSetSceneDepthCallback(EffectDepthCopy::Provide);
    EffectDepthCopy::Slot().Init(device_.get());
    ASSERT_TRUE(FxInstallShaderPack(FxGetShaderPackHolder(), pack_files_.View()));
    FxSetDefaultSceneParams(FxGetSceneParams());
    ASSERT_TRUE(FxInit({16, 0, device_.get()}));
    started_ = true;
  }
  void TearDown() override {
    if (started_) FxShutdown();
    FxUninstallShaderPack(FxGetShaderPackHolder());
    EffectDepthCopy::Slot().Shutdown();
    FxCacheClear(FxCacheKind::Effect);
    FxCacheClear(FxCacheKind::Model);
    EXPECT_TRUE(host_.live.empty()) << host_.live.size() << " blocks not handed back";
    FxSetSceneDepthCallback(nullptr);
    FxSetTextureAcquireCallback(nullptr);
    FxSetEffectDataAcquireCallback(nullptr);
    FxSetModelAcquireCallback(nullptr);
    FxSetDefaultSceneParams(FxGetSceneParams());
    for (auto& [name, texture] : host_.textures)
      if (texture) texture->Release();
    for (gfx::Resource* o :
         std::initializer_list<gfx::Resource*>{screen_copy_, target_surface_, depth_surface_, target_, depth_})
      if (o) o->Release();
    g_host = nullptr;
  }

  template <class Texel>
  gfx::Texture* MakeTexture(std::uint32_t w, std::uint32_t h, Texel texel) {
    gfx::Texture* t = nullptr;
    EXPECT_EQ(device_->CreateTexture(w, h, 1, 0, gfx::Format::A8R8G8B8, gfx::Pool::Managed, &t), gfx::kOk);
    if (!t) return nullptr;
    gfx::LockedRect r{};
    EXPECT_EQ(t->LockRect(0, &r, 0), gfx::kOk);
    for (std::uint32_t y = 0; y < h; ++y)
      for (std::uint32_t x = 0; x < w; ++x) {
        const std::uint32_t argb = texel(x, y);
        std::memcpy(static_cast<std::uint8_t*>(r.bits) + y * r.pitch + 4 * x, &argb, 4);
      }
    t->UnlockRect(0);
    return t;
  }
  gfx::Texture* Decode(const Bytes& png) {
    image::DecodedImage picture;
    std::string error;
    EXPECT_TRUE(image::DecodeImageFile(png.data(), png.size(), false, &picture, &error)) << error;
    if (picture.levels.empty()) return nullptr;
    const std::uint8_t* bytes = picture.levels[0].data();
    const std::uint32_t w = picture.width;
    return MakeTexture(w, picture.height, [&](std::uint32_t x, std::uint32_t y) {
      std::uint32_t argb;
      std::memcpy(&argb, bytes + (std::size_t(y) * w + x) * 4, 4);
      return argb;
    });
  }

  // A left-handed perspective of 50 degrees vertically at the target's
  // aspect, near 1, far 100; the camera looks along +z.
  void PlaceCamera(float distance, float height, float wall_z, float pitch) {
    FxSceneParams* s = FxGetSceneParams();
    // Row vectors: the view's columns are the camera's right, up and forward
    // axes, its last row minus the eye's coordinates along them.
    const float a = pitch * 0.017453292f, c = std::cos(a), n = std::sin(a);
    s->view = Mat44Identity();
    s->view(1, 1) = c;
    s->view(1, 2) = -n;
    s->view(2, 1) = n;
    s->view(2, 2) = c;
    s->view(3, 1) = -(height * c - distance * n);
    s->view(3, 2) = height * n + distance * c;
    std::memset(static_cast<void*>(&s->projection), 0, sizeof s->projection);
    const float ys = 2.1445069f, xs = ys * kH / kW;
    s->projection(0, 0) = xs;
    s->projection(1, 1) = ys;
    s->projection(2, 2) = kFar / (kFar - kNear);
    s->projection(3, 2) = -kNear * kFar / (kFar - kNear);
    s->projection(2, 3) = 1.0f;
    s->viewport_width = kW;
    s->viewport_height = kH;
    s->near_plane = kNear;
    s->far_plane = kFar;
    s->fov_degrees = 50.0f;
    s->game_target = screen_copy_;
    s->game_depth = depth_;
    // The depth buffer value of the wall, at view depth distance + z.
    wall_depth_ = wall_z == 0.0f ? 1.0f : kFar / (kFar - kNear) - kNear * kFar / ((kFar - kNear) * (distance + wall_z));
  }

  std::vector<std::uint32_t> DrawFrame(FxInstance* in) {
    device_->Clear(gfx::kClearTarget | gfx::kClearZBuffer, 0xFF202830u, wall_depth_, 0);
    EffectDepthCopy::Slot().NewFrame();
    FxBeginFrame();
    FxDrawInstance(in);
    FxEndFrame();
    std::vector<std::uint32_t> px;
    EXPECT_EQ(device_->ReadSurface(target_surface_, &px), gfx::kOk);
    return px;
  }

  Host host_;
  fx_pack_fixture::PackFiles pack_files_;
  std::unique_ptr<gfx::Device> device_;
  gfx::Texture *target_ = nullptr, *depth_ = nullptr, *screen_copy_ = nullptr;
  gfx::Surface *target_surface_ = nullptr, *depth_surface_ = nullptr;
  float wall_depth_ = 1.0f;
  bool started_ = false;
};

TEST_P(FxDemoEffectsGpu, FrameMatchesItsGoldenImage) {
  const DemoCase& c = GetParam();
  ASSERT_TRUE(Demo().effects.count(c.effect)) << c.effect << " is no demo effect";
  LogCapture log;
  PlaceCamera(c.distance, c.height, c.wall_z, c.pitch);
  FxResetSeedCounters();
  FxInstance* in = FxCreateInstance({c.effect, nullptr});
  ASSERT_NE(in, nullptr) << log.All();
  std::vector<std::uint32_t> px;
  for (int frame = 0; frame <= c.frames; ++frame) {
    in->time_step = kStep;
    FxUpdateInstance(in);
    px = DrawFrame(in);
  }
  FxReleaseInstance(in);
  int lit = 0;
  for (std::uint32_t v : px) lit += v != 0xFF202830u;
  EXPECT_GT(lit, 0) << "the effect drew nothing";
  EXPECT_EQ(golden::Check(c.golden, px, kW, kH), "");
  EXPECT_FALSE(log.Has(LogLevel::Error, {""})) << log.All();
}

INSTANTIATE_TEST_SUITE_P(DemoEffects, FxDemoEffectsGpu,
                         ::testing::Values(DemoCase{"fx_demo_quad_blends", "BM_EFF_40", 1, 3.5f, 0, 0},
                                           DemoCase{"fx_demo_quad_layers", "BM_EFF_41", 1, 3.5f, 0, 0},
                                           DemoCase{"fx_demo_oriented_quads", "BM_EFF_46", 1, 4, 0, 0},
                                           DemoCase{"fx_demo_point_sprites", "BM_EFF_44", 2, 4, 0, 0},
                                           DemoCase{"fx_demo_group_quads", "group_shapes", 4, 4, 0, 0},
                                           DemoCase{"fx_demo_nested_hit", "BM_EFF_72", 12, 6, 0, 0},
                                           DemoCase{"fx_demo_nested_aura", "BM_EFF_501", 10, 6, 0, 0},
                                           DemoCase{"fx_demo_soft_dust", "BM_EFF_53", 20, 4, 0, 0.3f},
                                           DemoCase{"fx_demo_screen_haze", "BM_EFF_54", 20, 5, 0, 0},
                                           DemoCase{"fx_demo_smoothed_trail", "BM_EFF_60", 2, 5, 0, 0},
                                           DemoCase{"fx_demo_ribbons", "BM_EFF_50", 2, 4, 3, 0, 36.87f}),
                         [](const ::testing::TestParamInfo<DemoCase>& info) { return std::string(info.param.golden); });

}  // namespace
