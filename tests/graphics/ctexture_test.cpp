// Texture sets: packs checked against their size, entries and their samplers,
// pointing entries at other sets, render targets, resets and the capture.
#include <gtest/gtest.h>

#include <cstring>

#include "core/heap.h"
#include "base/log.h"
#include "graphics/ctexture.h"
#include "graphics/draw2d.h"
#include "graphics/screen_quad.h"
#include "lib/texture_pack_writer.h"
#include "platform/image/image_file_writer.h"
#include "system/chardware.h"
#include "system/cvsync.h"
#include "graphics/demo_shader_bank.h"
#include "graphics/shader_bank_fixture.h"

using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<std::string>;

namespace {

// Writes four bytes in the host's byte order over what is already there; the vector never grows,
// so `at + 4` must not exceed its size.
void Put32(Bytes& d, std::size_t at, std::uint32_t v) { std::memcpy(&d[at], &v, 4); }

// One byte per pixel, all of the same grey. Tests tell images apart by width and height, so the
// grey value itself is never checked.
Bytes Png(std::uint32_t w, std::uint32_t h, std::uint8_t grey) {
  const Bytes pixels(static_cast<std::size_t>(w) * h, grey);
  return image::EncodeImageFile(image::FileKind::Png, w, h, 1, pixels.data());
}

// A full chain at four bytes per pixel: 4x2 takes 32 bytes, 2x1 takes 8 and 1x1 takes 4. The level
// sizes must match these dimensions.
Bytes MipmappedDds() {
  return image::EncodeDds(gfx::Format::A8R8G8B8, 4, 2, {Bytes(32, 0x40), Bytes(8, 0x80), Bytes(4, 0xC0)});
}

TEST(TexturePack, ImagesSpanFromTheirOffsetToTheNext) {
  const Bytes a(5, 1), b(17, 2), c(3, 3);
  const Bytes pack = tools::WriteTexturePack({a, b, c});
  std::vector<TexturePackImage> images;
  std::string error;
  ASSERT_TRUE(ParseTexturePack(pack.data(), pack.size(), &images, &error)) << error;
  ASSERT_EQ(images.size(), 3u);
  const Bytes* want[3] = {&a, &b, &c};
  for (int i = 0; i < 3; ++i) {
    // Images are padded to 16 bytes, so an image runs to the next offset.
    ASSERT_GE(images[i].size, want[i]->size()) << i;
    // Only the original length is compared, because the reported size of an image before the last
    // also covers its padding: the 5-byte image is followed by filler up to the next offset.
    EXPECT_EQ(std::memcmp(images[i].data, want[i]->data(), want[i]->size()), 0) << i;
  }
  EXPECT_EQ(images[2].size, 3u) << "the last image ends at the total size";
  // Both pointers lie inside `pack`, which is what makes the subtraction valid. The parsed images
  // borrow the buffer, so it has to outlive them.
  EXPECT_EQ(images[1].data - images[0].data, static_cast<std::ptrdiff_t>(images[0].size));
}

TEST(TexturePack, MalformedPacksAreRefused) {
  // The first 20-byte image is padded to 32, so the second starts at 32 and ends at 32 + 20 = 52.
  // The last image gets no padding.
  const Bytes good = tools::WriteTexturePack({Bytes(20, 1), Bytes(20, 2)});
  // Layout of `good`: data offset 32, count 2, total 52, offsets 0 and 32.
  ASSERT_EQ(good.size(), 32u + 52u);
  // Each call starts from a fresh copy of the good pack, so a case carries only its own damage.
  // The header words are data offset at 0, count at 4 and total at 8; the image offsets start at
  // 12, which puts the second one at 16.
  auto patched = [&](std::size_t at, std::uint32_t v) {
    Bytes d = good;
    Put32(d, at, v);
    return d;
  };
  struct Case {
    const char* what;
    Bytes pack;
  };
  // Some values sit right at the limit and others far beyond it. A total of 53 gives 32 + 53 = 85,
  // one byte more than the 84 present, while 40 images would need an offset table ending at 12 +
  // 160 = 172.
  const Case cases[] = {
      {"empty", {}},
      {"shorter than the header", Bytes(good.begin(), good.begin() + 11)},
      {"no images", patched(4, 0)},
      {"negative count", patched(4, 0xFFFFFFFF)},
      {"offset table past the end", patched(4, 40)},
      {"data offset past the end", patched(0, 1000)},
      {"total size past the end", patched(8, 53)},
      {"offsets out of order", patched(16, 0xFFFFFFF0)},
      {"last offset beyond the total",
       [&] {
         // Two words change together so that only one rule is broken: a total of 30 still fits the
         // file and offsets 0 and 40 are still in order, but the last image would start after the
         // end of the data.
         Bytes d = patched(16, 40);
         Put32(d, 8, 30);
         return d;
       }()},
      {"cut short", Bytes(good.begin(), good.end() - 1)},
  };
  for (const Case& c : cases) {
    std::vector<TexturePackImage> images;
    std::string error;
    EXPECT_FALSE(ParseTexturePack(c.pack.data(), c.pack.size(), &images, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
    EXPECT_TRUE(images.empty()) << c.what;
  }
}

// Adds the demo shader bank to the base fixture and starts each test with no listed textures, a
// zero error count and an empty call record. Tests rely on this when they expect exactly one error
// or an empty snapshot.
class TextureSets : public ShaderBankTest {
 protected:
  void SetUp() override {
    ShaderBankTest::SetUp();
    std::string error;
    ASSERT_TRUE(LoadDemoShaderBank(&error)) << error;
    CRecoverResourceManager::Instance().Clear();
    // Comes after the bank is loaded, so nothing logged during setup counts towards a test's own
    // errors.
    LogResetErrorCount();
    Calls();
  }
  void TearDown() override {
    ReleaseDemoShaderBank();
    ShaderBankTest::TearDown();
  }
  // Compares addresses only and never reads through `t`, so it can also be asked about an entry
  // whose set has been released.
  static bool Listed(const DeviceTexture* t) {
    for (DeviceTexture* e : CRecoverResourceManager::Instance().Snapshot())
      if (e == t) return true;
    return false;
  }
};

TEST_F(TextureSets, LoadFillsEntriesWithTheirSamplers) {
  // Only the middle image has a mip chain, so index 1 is the one entry expected to get a linear
  // mip filter.
  const Bytes pack = tools::WriteTexturePack({Png(8, 4, 10), MipmappedDds(), Png(2, 2, 20)});
  CTexture set;
  set.Init();
  ASSERT_EQ(set.LoadInMemory(pack.data(), static_cast<std::uint32_t>(pack.size()), "three"), 3);
  EXPECT_EQ(set.GetCount(), 3);
  EXPECT_EQ(set.state(), CTexture::kStateFilled);
  EXPECT_STREQ(set.name(), "three");
  const int sizes[3][2] = {{8, 4}, {4, 2}, {2, 2}};
  for (int i = 0; i < 3; ++i) {
    const DeviceTexture* t = set.GetTexture(i);
    ASSERT_TRUE(t && t->texture) << i;
    EXPECT_EQ(set.GetEntryWidth(i), sizes[i][0]);
    EXPECT_EQ(set.GetEntryHeight(i), sizes[i][1]);
    EXPECT_EQ(t->kind, kTextureImage);
    EXPECT_EQ(t->address_u, kAddressWrap);
    EXPECT_EQ(t->address_v, kAddressWrap);
    EXPECT_EQ(t->mag_filter, kFilterLinear);
    EXPECT_EQ(t->min_filter, kFilterLinear);
    EXPECT_EQ(t->mip_filter, i == 1 ? kFilterLinear : kFilterNone) << "mip filter only with a mip chain";
    EXPECT_TRUE(Listed(t));
    // The entry keeps a pointer into the caller's pack instead of copying it, so after
    // LoadInMemory the buffer must stay alive and unchanged as long as the set may be rebuilt from
    // it.
    EXPECT_GE(t->image, pack.data());
    EXPECT_LT(t->image, pack.data() + pack.size());
  }
  EXPECT_EQ(set.GetTexture(3), nullptr);
  EXPECT_EQ(set.GetTexture(-1), nullptr);
  EXPECT_EQ(set.GetEntryWidth(7), 0);

  // A filled set refuses to be filled again and stays as it is.
  EXPECT_EQ(set.LoadInMemory(pack.data(), static_cast<std::uint32_t>(pack.size()), "again"), -1);
  EXPECT_EQ(set.Allocate("again", 2), -1);
  EXPECT_EQ(set.CreateRenderTargets(4, 4, "again", false, 0, 1), -1);
  EXPECT_STREQ(set.name(), "three");

  // Taken before the release, since the set no longer hands out the entry afterwards. From here on
  // it serves only as an address to look for.
  DeviceTexture* first = set.GetTexture(0);
  set.Release();
  EXPECT_EQ(set.GetCount(), 0);
  EXPECT_EQ(set.state(), CTexture::kStateEmpty);
  EXPECT_EQ(set.format_index(), -1);
  EXPECT_FALSE(Listed(first));
  EXPECT_TRUE(CRecoverResourceManager::Instance().Snapshot().empty());
}

TEST_F(TextureSets, BadPacksAreRefusedWithALoggedError) {
  Bytes pack = tools::WriteTexturePack({Png(2, 2, 1)});
  // The total counts image data only, without the header. Setting it to the whole file size
  // therefore overshoots the end by exactly the data offset.
  Put32(pack, 8, static_cast<std::uint32_t>(pack.size()));  // total size past the end
  CTexture set;
  set.Init();
  EXPECT_EQ(set.LoadInMemory(pack.data(), static_cast<std::uint32_t>(pack.size()), "bad"), -1);
  EXPECT_EQ(LogErrorCount(), 1u);
  EXPECT_EQ(set.state(), CTexture::kStateEmpty);
  EXPECT_EQ(set.LoadInMemoryCopy(pack.data(), static_cast<std::uint32_t>(pack.size()), "bad"), -1);
  // A failed load must not leave the set claiming a private copy.
  EXPECT_FALSE(set.owns_copy());
  EXPECT_EQ(set.LoadInMemory(nullptr, 100, "null"), -1);
}

// An image that is not a picture leaves its entry without a texture; binding
// it makes the next textured draw skip instead of drawing with an old texture.
TEST_F(TextureSets, UnreadableImageLeavesItsEntryEmpty) {
  const Bytes pack = tools::WriteTexturePack({Png(2, 2, 1), Bytes(40, 0x5A)});
  CTexture set;
  set.Init();
  // The result is the number of images in the pack, not the number that could be decoded, so it is
  // 2 even though the second entry ends up without a texture.
  ASSERT_EQ(set.LoadInMemory(pack.data(), static_cast<std::uint32_t>(pack.size()), "half"), 2);
  EXPECT_GE(LogErrorCount(), 1u);
  EXPECT_TRUE(set.GetTexture(0)->texture);
  EXPECT_FALSE(set.GetTexture(1)->texture);
  EXPECT_EQ(set.GetEntryWidth(1), 0);

  Set2DDrawState(kBlend2DTextured);
  // The good entry is bound and drawn first so that a usable texture is already in place; the
  // second draw then fails because of the new binding, not because nothing was ever bound.
  BindTextureSetEntry(&set, 0, 0);
  EXPECT_TRUE(DrawRect2DUV(nullptr, 0));
  BindTextureSetEntry(&set, 1, 0);
  EXPECT_FALSE(DrawRect2DUV(nullptr, 0));
}

TEST_F(TextureSets, PrivateCopyOutlivesTheCallersBuffer) {
  Bytes pack = tools::WriteTexturePack({Png(4, 4, 9)});
  CTexture set;
  set.Init();
  ASSERT_EQ(set.LoadInMemoryCopy(pack.data(), static_cast<std::uint32_t>(pack.size()), "copy"), 1);
  EXPECT_TRUE(set.owns_copy());
  const DeviceTexture* t = set.GetTexture(0);
  EXPECT_TRUE(t->image < pack.data() || t->image >= pack.data() + pack.size());
  // Wiping the caller's bytes makes the reset below a real check: a rebuild that still read this
  // buffer would find zeros instead of a PNG.
  std::fill(pack.begin(), pack.end(), 0);
  // A reset rebuilds the texture from the set's own copy.
  DisplayModeRecord rec;
  ReadDisplayMode(&rec);
  ResetRenderDevice(rec);
  EXPECT_TRUE(set.GetTexture(0)->texture);
  EXPECT_EQ(set.GetEntryWidth(0), 4);
  set.Release();
  EXPECT_FALSE(set.owns_copy());
}

TEST_F(TextureSets, EntriesPointedAtOtherSets) {
  const Bytes pack = tools::WriteTexturePack({Png(4, 4, 1), Png(8, 8, 2)});
  CTexture owner, view;
  owner.Init();
  view.Init();
  ASSERT_EQ(owner.LoadInMemory(pack.data(), static_cast<std::uint32_t>(pack.size()), "owner"), 2);
  EXPECT_EQ(view.CopyEntry(&owner, 0, 0), -1) << "no entries yet";
  // Allocate reports success as 1, not as the number of entries, unlike the load calls, which
  // return the image count.
  ASSERT_EQ(view.Allocate("view", 3), 1);
  for (int i = 0; i < 3; ++i) {
    // An allocated entry has no source yet, so GetTexture gives null. That differs from an
    // undecodable image, where the entry exists and only its `texture` is empty.
    EXPECT_EQ(view.GetTexture(i), nullptr);
    EXPECT_EQ(view.GetEntryWidth(i), 0);
  }
  // The arguments are source set, source index, then target index. The entry shares the owner's
  // DeviceTexture by pointer, so the owner has to stay loaded while the view uses it.
  EXPECT_EQ(view.CopyEntry(&owner, 1, 0), 1);
  EXPECT_EQ(view.GetTexture(0), owner.GetTexture(1));
  EXPECT_EQ(view.GetEntryWidth(0), 8);
  EXPECT_EQ(view.CopyEntry(&owner, 5, 1), 1) << "out-of-range source: the entry points nowhere";
  EXPECT_EQ(view.GetTexture(1), nullptr);
  EXPECT_EQ(view.CopyEntry(&owner, 0, 3), -1) << "target beyond the count";
  EXPECT_EQ(view.CopyEntry(nullptr, 0, 0), -1);
  EXPECT_EQ(view.SetEntrySource(owner.GetTexture(0), 2), 1);
  EXPECT_EQ(view.SetEntrySource(owner.GetTexture(0), 3), -1);
  // A null source is refused here, whereas CopyEntry with an out-of-range source index succeeds
  // and clears the entry.
  EXPECT_EQ(view.SetEntrySource(nullptr, 2), -1);

  // Sampler setters write into the entry's source.
  view.SetAddressU(0, kAddressClamp);
  view.SetMinFilter(0, kFilterPoint);
  view.SetAddressV(9, kAddressMirror);  // out of range: nothing
  EXPECT_EQ(owner.GetTexture(1)->address_u, kAddressClamp);
  EXPECT_EQ(owner.GetTexture(1)->min_filter, kFilterPoint);

  // Binding the view's entry binds the owner's texture; releasing the view
  // leaves it alone.
  Calls();
  BindTextureSetEntry(&view, 0, 0);
  EXPECT_TRUE(Has(Calls(), "SetTexture 0 " + Id(owner.GetTexture(1)->texture)));
  view.Release();
  EXPECT_TRUE(owner.GetTexture(1)->texture);
  EXPECT_EQ(owner.GetEntryWidth(1), 8);
}

TEST_F(TextureSets, RenderTargetsComeBackAtTheNewBackBufferSize) {
  CTexture targets;
  targets.Init();
  ASSERT_EQ(targets.CreateRenderTargets(960, 544, "blur", true, 0, 2), 1);
  EXPECT_EQ(targets.format_index(), 1) << "no alpha picks the second format";
  // The flag is also true for render targets, although no pack was passed in, so it does not by
  // itself mean that pack bytes were copied.
  EXPECT_TRUE(targets.owns_copy());
  for (int i = 0; i < 2; ++i) {
    const DeviceTexture* t = targets.GetTexture(i);
    ASSERT_TRUE(t->texture && t->surface);
    EXPECT_EQ(t->kind, kTextureRenderTarget);
    EXPECT_EQ(t->format, gfx::Format::R8G8B8);
    EXPECT_EQ(t->mip_filter, kFilterNone);
  }
  DisplayModeRecord rec;
  ReadDisplayMode(&rec);
  rec.width = 1280;
  rec.height = 720;
  ResetRenderDevice(rec);
  EXPECT_EQ(targets.GetEntryWidth(1), 1280);
  EXPECT_EQ(targets.GetTexture(1)->height, 720u);
  EXPECT_EQ(targets.CreateRenderTargets(4, 4, "zero", false, 0, 0), -1);
}

// The capture copies the frame into the entry and makes the frame target
// current again only when it was current before.
TEST_F(TextureSets, CaptureDrawsTheFrameIntoTheEntry) {
  CTexture capture;
  capture.Init();
  ASSERT_EQ(capture.CreateRenderTargets(960, 544, "capture", false, 0, 1), 1);
  const std::string entry = Id(capture.GetTexture(0)->texture);
  const std::string frame = Id(GetGameTargetTexture()->texture);

  FrameBegin();
  // Makes the frame target current and marks it as restored, the condition under which the capture
  // must switch back to it at the end.
  RestoreFrameTarget(false);
  Calls();
  ASSERT_EQ(capture.ClearRenderTarget(0), 1);
  Lines calls = Calls();
  // Gives the position of a line in the record, or the record's size when it is absent. It
  // captures `calls` by reference, so it searches the newer record once that is assigned below.
  auto at = [&](const std::string& line) { return std::find(calls.begin(), calls.end(), line) - calls.begin(); };
  ASSERT_LT(at("SetRenderTarget 0 " + entry + " 0"), static_cast<std::ptrdiff_t>(calls.size()));
  // The order matters: the entry becomes the target before the frame is bound as a texture, then
  // comes the draw, and only then does the frame become the target again.
  EXPECT_LT(at("SetRenderTarget 0 " + entry + " 0"), at("SetTexture 0 " + frame));
  EXPECT_LT(at("SetTexture 0 " + frame), at("DrawIndexed 5 0 0 4 0 2"));
  EXPECT_LT(at("DrawIndexed 5 0 0 4 0 2"), at("SetRenderTarget 0 " + frame + " 0"));
  EXPECT_TRUE(IsTargetRestored());

  // Drops the mark, so the same capture now runs as if the frame target had not been current.
  ClearTargetRestored();
  calls = Calls();
  ASSERT_EQ(capture.ClearRenderTarget(0), 1);
  calls = Calls();
  // A position equal to the size means the line was not found, so no switch back was sent.
  EXPECT_EQ(at("SetRenderTarget 0 " + frame + " 0"), static_cast<std::ptrdiff_t>(calls.size()))
      << "outside a frame the entry stays the target";

  EXPECT_EQ(capture.ClearRenderTarget(1), -1);
  EXPECT_EQ(capture.ClearRenderTarget(-1), -1);
  // Allocate makes an entry without a source, so the index is valid and the refusal comes from the
  // absent surface.
  CTexture empty_entries;
  empty_entries.Init();
  ASSERT_EQ(empty_entries.Allocate("none", 1), 1);
  EXPECT_EQ(empty_entries.ClearRenderTarget(0), -1) << "no surface to draw into";
  FrameEndScene();
}

}  // namespace
