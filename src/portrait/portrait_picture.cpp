/*
 * Builds a drawable face model from memory blocks and an optional folder of files, and releases it
 * again. The load runs in a fixed order: model, main texture, placement, base maps, layer list,
 * then the engine's set-up, which must come last because it works on what the earlier steps bound.
 * Picture bytes pass through a decoder into a power-of-two texture held in a TextureBox, while
 * grey maps become flipped byte arrays. Textures and base maps land in the caller's arrays,
 * whereas the maps named by the layer list live only until the set-up has run. A missing placement
 * file, layer list or layer picture is tolerated, but a missing base map fails the whole load.
 */
#include "portrait/portrait_picture.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "base/log.h"
#include "platform/gfx/device.h"
#include "platform/image/image_file_reader.h"
#include "platform/system/regular_file.h"

namespace {

constexpr const char* kTag = "portrait";
// One less than the 512-byte line buffer, leaving room for the terminator; the %511s widths in
// ParseLayerList must change with it.
constexpr std::size_t kLinePiece = 511;
constexpr std::size_t kMaxPictureFile = 64u << 20;

std::string Join(const char* folder, const char* name) { return std::string(folder) + "/" + name; }

// On a read error or an oversized file it returns false with the bytes read so far still in out,
// so callers must go by the result.
bool ReadFileBytes(const std::string& path, std::vector<std::uint8_t>* out) {
  const int fd = OpenRegularFile(path.c_str(), O_RDONLY, kTag);
  if (fd < 0) return false;
  out->clear();
  std::uint8_t buffer[65536];
  bool ok = true;
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    // Tested before the append, so the vector stays within 64 MiB; a file of exactly that size is
    // accepted.
    if (out->size() + static_cast<std::size_t>(n) > kMaxPictureFile) {
      LOG_WARN(kTag, "\"%s\" is too large for a portrait picture", path.c_str());
      ok = false;
      break;
    }
    out->insert(out->end(), buffer, buffer + n);
  }
  close(fd);
  return ok;
}

// A value that is already a power of two is kept: 256 stays 256, 300 becomes 512, and 0 becomes 1.
std::uint32_t NextPowerOfTwo(std::uint32_t v) {
  std::uint32_t p = 1;
  while (p < v) p <<= 1;
  return p;
}

// Copied rather than cast, because the address need not be aligned for a 32-bit read.
std::uint32_t ReadWord(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The loader's own z-map and torso-map tables: the set-up samples them, then
// they are freed.
struct MapTables {
  GreyMap* z[kPictureZMapIds] = {};
  GreyMap* torso[kPictureTorsoMapIds] = {};
  void Free(FaceRigModel* model) {
    for (int id = 0; id < kPictureZMapIds; ++id) {
      if (!z[id]) continue;
      // The model only borrows these maps. Its pointer is cleared if it still names this one, so
      // that nothing reaches the map after it is freed.
      if (model && model->zMaps[id] == z[id]) model->zMaps[id] = nullptr;
      FreeGreyMap(z[id]);
      z[id] = nullptr;
    }
    for (int id = 0; id < kPictureTorsoMapIds; ++id) {
      if (!torso[id]) continue;
      if (model && model->torsoMaps[id] == torso[id]) model->torsoMaps[id] = nullptr;
      FreeGreyMap(torso[id]);
      torso[id] = nullptr;
    }
  }
};

void ReadPlacement(FaceRigModel* model, const char* folder) {
  std::vector<std::uint8_t> bytes;
  if (!ReadFileBytes(Join(folder, "Config.txt"), &bytes)) return;
  // Ends the text with a zero, without which strchr and sscanf could run past the file's bytes.
  bytes.push_back(0);
  const char* text = reinterpret_cast<const char*>(bytes.data());
  const char* second = std::strchr(text, '\n');
  float range = 0, pivot = 0;
  // The two numbers are taken from the second line. If either is missing, the model keeps the
  // depth it had.
  if (second && std::sscanf(second + 1, "%f %f", &range, &pivot) == 2) FaceRigSetDepth(model, range, pivot);
}

void ApplyLayerList(FaceRigModel* model, const char* folder, TextureBox** layerTextures, TextureBox* texTexture,
                    int layerMode, FaceRenderHost* host, MapTables* tables) {
  std::vector<std::uint8_t> list;
  if (!ReadFileBytes(Join(folder, "layername.txt"), &list)) return;
  int next = 0;
  for (const LayerListLine& line : ParseLayerList(reinterpret_cast<const char*>(list.data()), list.size())) {
    switch (line.section) {
      case LayerListSection::Draw: {
        std::vector<std::uint8_t> picture;
        // A picture that cannot be read uses up no entry, because next moves on only after this.
        if (!ReadWholeFile(folder, line.file.c_str(), &picture)) break;
        if (next >= kPictureLayerTextures) {
          LOG_WARN(kTag, "%s/layername.txt: more than %d layer pictures; \"%s\" is left out", folder,
                   kPictureLayerTextures, line.file.c_str());
          break;
        }
        // The entry is taken before decoding. If decoding fails, it keeps what it held, and that
        // pointer is what the model is given, so the caller's array must start out as nulls.
        TextureBox** entry = &layerTextures[next++];
        LoadPictureTexture(picture.data(), picture.size(), line.file.c_str(), entry, host);
        if (layerMode == 2 && texTexture)
          FaceRigSetLayerTextureAlt(model, line.id, *entry);
        else
          FaceRigSetLayerTexture(model, line.id, *entry);
        break;
      }
      case LayerListSection::ZMap:
      case LayerListSection::TorsoMap: {
        const bool z = line.section == LayerListSection::ZMap;
        GreyMap* map = nullptr;
        std::int32_t w, h;
        if (!LoadGreyMap(Join(folder, line.file.c_str()).c_str(), &map, &w, &h, host)) break;
        // The id indexes the tables unchecked here; ParseLayerList has already dropped ids outside
        // them.
        GreyMap*& slot = z ? tables->z[line.id] : tables->torso[line.id];
        // A repeated id replaces the earlier map. The model's pointer to the old one is cleared
        // before the free, and the new map is bound below.
        if (slot) {
          GreyMap*& bound = z ? model->zMaps[line.id] : model->torsoMaps[line.id];
          if (bound == slot) bound = nullptr;
          FreeGreyMap(slot);
        }
        slot = map;
        if (z)
          FaceRigSetZMap(model, line.id, map);
        else
          FaceRigSetTorsoMap(model, line.id, map);
        break;
      }
    }
  }
}

}  // namespace

// ---- layer list ----

std::vector<LayerListLine> ParseLayerList(const char* text, std::size_t size) {
  std::vector<LayerListLine> lines;
  // Lines ahead of any heading count as layer pictures.
  LayerListSection section = LayerListSection::Draw;
  std::size_t pos = 0;
  char line[kLinePiece + 1];
  while (pos < size) {
    // One piece as a line reader of 512 bytes takes it: up to 511 characters,
    // ending after a line feed.
    std::size_t n = 0;
    while (n < kLinePiece && pos < size) {
      const char c = text[pos++];
      line[n++] = c;
      if (c == '\n') break;
    }
    line[n] = 0;
    // Cuts at the first CR or LF, so files with either line ending match the headings exactly.
    line[std::strcspn(line, "\r\n")] = 0;
    if (line[0] == 0) continue;
    // Headings must match in full; any other line starting with a semicolon is skipped like a
    // comment and leaves the section unchanged.
    if (line[0] == ';') {
      if (std::strcmp(line, ";DRAW") == 0) section = LayerListSection::Draw;
      if (std::strcmp(line, ";ZMAP") == 0) section = LayerListSection::ZMap;
      if (std::strcmp(line, ";TORSOMAP") == 0) section = LayerListSection::TorsoMap;
      continue;
    }
    int id = 0;
    char a[kLinePiece + 1], b[kLinePiece + 1];
    // a and b are filled only as far as fields says, so each case checks the count before using
    // them.
    const int fields = std::sscanf(line, "%d %511s %511s", &id, a, b);
    switch (section) {
      case LayerListSection::Draw:
        // The last of the two names wins: "5 x.tga" gives x.tga, and "5 face x.tga" gives x.tga as
        // well.
        if (fields >= 2) lines.push_back({section, id, fields >= 3 ? b : a});
        break;
      case LayerListSection::ZMap:
        // Ids 3 to 33 are accepted. The line needs a third field, yet the file is the second.
        if (fields >= 3 && id > 2 && id < kPictureZMapIds) lines.push_back({section, id, a});
        break;
      case LayerListSection::TorsoMap:
        if (fields >= 2 && id >= 0 && id < kPictureTorsoMapIds) lines.push_back({section, id, a});
        break;
    }
  }
  return lines;
}

// ---- files, pictures and grey maps ----

bool ReadWholeFile(const char* folder, const char* name, std::vector<std::uint8_t>* out) {
  return ReadFileBytes(Join(folder, name), out);
}

// The result points into the block and is not a copy, so the block must outlive its use. With
// start 16, count 1, total 100 and a first offset of 0, the picture begins at byte 16 and is 100
// bytes long, which needs a block of at least 116.
bool TexBlockPicture(const void* block, std::size_t size, const std::uint8_t** picture, std::size_t* length) {
  const auto* b = static_cast<const std::uint8_t*>(block);
  if (!b || size < 16) return false;
  const std::uint32_t start = ReadWord(b), count = ReadWord(b + 4), total = ReadWord(b + 8);
  // Compares count with the number of offsets that fit after the 12-byte header; dividing avoids
  // the overflow that count * 4 could meet.
  if (count < 1 || count > (size - 12) / 4) return false;
  const std::uint32_t offset0 = ReadWord(b + 12);
  std::uint64_t len;
  if (count > 1) {
    const std::uint32_t offset1 = ReadWord(b + 16);
    if (offset1 < offset0) return false;
    len = offset1 - offset0;
  } else {
    if (total < offset0) return false;
    len = total - offset0;
  }
  // Added in 64 bits because two 32-bit values may wrap, and the length is checked against the
  // space left after begin.
  const std::uint64_t begin = static_cast<std::uint64_t>(start) + offset0;
  if (len == 0 || begin > size || len > size - begin) return false;
  *picture = b + begin;
  *length = static_cast<std::size_t>(len);
  return true;
}

// Returns 1 with a new box in *out, or 0 with *out untouched. *out must be null or a live box on
// entry, since success releases the old one.
int LoadPictureTexture(const std::uint8_t* data, std::size_t size, const char* name, TextureBox** out,
                       FaceRenderHost* host) {
  image::DecodedImage decoded;
  std::string error;
  if (!image::DecodeImageFile(data, size, false, &decoded, &error) || decoded.levels.empty() ||
      decoded.format != gfx::Format::A8R8G8B8) {
    LOG_WARN(kTag, "picture \"%s\" cannot be read: %s", name, error.c_str());
    return 0;
  }
  std::vector<std::uint8_t> pixels = std::move(decoded.levels[0]);
  const std::uint32_t w = decoded.width, h = decoded.height;
  if (decoded.grey_source) {
    // A grey picture is white, its grey level the opacity.
    for (std::size_t k = 0; k + 3 < pixels.size(); k += 4) {
      // Alpha must be taken before the next line overwrites the byte it comes from: a level of 80
      // becomes white with alpha 80.
      pixels[k + 3] = pixels[k + 2];
      pixels[k] = pixels[k + 1] = pixels[k + 2] = 255;
    }
  }
  const std::uint32_t pw = NextPowerOfTwo(w), ph = NextPowerOfTwo(h);
  if (pw != w || ph != h) pixels = image::ScaleBgra(pixels, w, h, pw, ph);
  gfx::Device* device = host ? host->device : nullptr;
  // The row copy below reads pw * ph * 4 bytes, so a shorter buffer is turned away before a
  // texture is made.
  if (!device || pixels.size() < static_cast<std::size_t>(pw) * ph * 4) return 0;
  gfx::Texture* texture = nullptr;
  if (gfx::Failed(device->CreateTexture(pw, ph, 1, 0, gfx::Format::A8R8G8B8, gfx::Pool::Managed, &texture))) {
    LOG_WARN(kTag, "no texture for picture \"%s\"", name);
    return 0;
  }
  gfx::LockedRect rect{};
  if (gfx::Failed(texture->LockRect(0, &rect, 0))) {
    texture->Release();
    return 0;
  }
  // Copied row by row because the texture's pitch may be wider than pw * 4 bytes.
  for (std::uint32_t y = 0; y < ph; ++y)
    std::memcpy(static_cast<std::uint8_t*>(rect.bits) + static_cast<std::size_t>(y) * rect.pitch,
                pixels.data() + static_cast<std::size_t>(y) * pw * 4, static_cast<std::size_t>(pw) * 4);
  texture->UnlockRect(0);
  auto* box = new (std::nothrow) TextureBox{texture};
  if (!box) {
    texture->Release();
    return 0;
  }
  // The old picture goes only once its replacement is complete, so a failure at any earlier step
  // keeps it.
  ReleaseTextureBox(*out);
  *out = box;
  return 1;
}

int LoadTexPicture(const void* block, std::size_t size, int, TextureBox** out, FaceRenderHost* host) {
  const std::uint8_t* picture = nullptr;
  std::size_t length = 0;
  if (!TexBlockPicture(block, size, &picture, &length)) {
    if (block) LOG_WARN(kTag, "TEX block of %zu bytes refused", size);
    return 0;
  }
  return LoadPictureTexture(picture, length, "TEX", out, host);
}

int LoadLayerTexture(const char* folder, const char* file, int, TextureBox** out, FaceRenderHost* host) {
  std::vector<std::uint8_t> bytes;
  if (!ReadWholeFile(folder, file, &bytes)) return 0;
  return LoadPictureTexture(bytes.data(), bytes.size(), file, out, host);
}

void ReleaseTextureBox(TextureBox* box) {
  if (!box) return;
  if (box->texture) box->texture->Release();
  delete box;
}

int LoadGreyMapBytes(const std::uint8_t* data, std::size_t size, const char* name, GreyMap** out) {
  image::GreyMap grey;
  std::string error;
  if (!image::DecodeGreyMap(data, size, &grey, &error) || grey.width == 0 || grey.height == 0) {
    LOG_WARN(kTag, "illegal file format: \"%s\" must be 8bit gray scale.", name);
    return 0;
  }
  auto* map = new (std::nothrow) GreyMap{static_cast<std::int32_t>(grey.width), static_cast<std::int32_t>(grey.height),
                                         new (std::nothrow) std::uint8_t[grey.bytes.size()]};
  // Either allocation may have failed; FreeGreyMap copes with a null map and with a map whose
  // bytes are null.
  if (!map || !map->bytes) {
    FreeGreyMap(map);
    return 0;
  }
  // The first row of the map is the picture's bottom row.
  const std::size_t w = grey.width;
  // For a height of 4, row 0 is copied from the picture's row 3 and row 3 from its row 0.
  for (std::uint32_t y = 0; y < grey.height; ++y)
    std::memcpy(map->bytes + y * w, grey.bytes.data() + (grey.height - 1 - y) * w, w);
  *out = map;
  return 1;
}

// Unlike the texture loaders, this overwrites *out without freeing an earlier map, so the caller
// must release that first.
int LoadGreyMap(const char* path, GreyMap** out, std::int32_t* width, std::int32_t* height, FaceRenderHost*) {
  std::vector<std::uint8_t> bytes;
  if (!ReadFileBytes(path, &bytes)) return 0;
  if (!LoadGreyMapBytes(bytes.data(), bytes.size(), path, out)) return 0;
  if (width) *width = (*out)->width;
  if (height) *height = (*out)->height;
  return 1;
}

int LoadBaseMap(const char* folder, int id, std::int32_t* width, std::int32_t* height, GreyMap** out,
                FaceRenderHost* host) {
  static constexpr const char* kFiles[3] = {"facez.tga", "torso_factor.tga", "hairz.tga"};
  if (id < 0 || id > 2 || !folder) return 0;
  return LoadGreyMap(Join(folder, kFiles[id]).c_str(), out, width, height, host);
}

void FreeGreyMap(GreyMap* map) {
  if (!map) return;
  delete[] map->bytes;
  delete map;
}

// ---- the whole picture ----

void FreePortraitPicture(FaceRigModel* model, TextureBox** layerTextures, TextureBox** texTexture, GreyMap** baseMaps) {
  // Entries are set to null once released, so a second call with the same arrays and a null model
  // frees nothing twice.
  if (layerTextures)
    for (int i = 0; i < kPictureLayerTextures; ++i) {
      ReleaseTextureBox(layerTextures[i]);
      layerTextures[i] = nullptr;
    }
  if (texTexture) {
    ReleaseTextureBox(*texTexture);
    *texTexture = nullptr;
  }
  if (baseMaps) {
    // Has to be read before the model is freed below. With nonzero flags the third entry is left
    // as it is.
    const int count = model && model->flags != 0 ? 2 : 3;
    for (int i = 0; i < count; ++i) {
      FreeGreyMap(baseMaps[i]);
      baseMaps[i] = nullptr;
    }
  }
  FreeFaceRigModel(model);
}

FaceRigModel* LoadPortraitPicture(const void* data, std::size_t size, const void* tex, std::size_t texSize,
                                  const char* folder, int, TextureBox** layerTextures, TextureBox** texTexture,
                                  GreyMap** baseMaps, int layerMode, FaceRenderHost* host) {
  FaceRigModel* model = LoadFaceRigModel(data, size);
  if (!model) return nullptr;
  const int setCount = FaceRigGetInfo(model, 0) == 0 ? 3 : 2;
  // A TEX block that is absent or refused is not fatal; the model simply goes on without a main
  // texture being set.
  if (tex && LoadTexPicture(tex, texSize, 255, texTexture, host)) FaceRigSetMainTexture(model, *texTexture);
  if (folder) ReadPlacement(model, folder);
  if (baseMaps) {
    int ids[3];
    std::int32_t w = 0, h = 0;
    for (int id = 0; id < setCount; ++id) {
      ids[id] = id;
      std::int32_t mw, mh;
      if (!LoadBaseMap(folder, id, &mw, &mh, &baseMaps[id], host)) {
        // The release also walks entries that have not been loaded yet, so the caller's arrays
        // must hold nulls on entry. A null folder with baseMaps given ends up here too.
        FreePortraitPicture(model, layerTextures, texTexture, baseMaps);
        return nullptr;
      }
      // The size of map 0 is passed on for the whole set; the other sizes are read but not
      // compared.
      if (id == 0) {
        w = mw;
        h = mh;
      }
    }
    FaceRigSetBaseMaps(model, setCount, ids, w, h, baseMaps);
  }
  MapTables tables;
  // texTexture is dereferenced here, so it must not be null when a folder is given.
  if (folder) ApplyLayerList(model, folder, layerTextures, *texTexture, layerMode, host, &tables);
  if (!FaceRigSetup(model)) {
    // The maps go before the model, because Free clears pointers inside it.
    tables.Free(model);
    FreePortraitPicture(model, layerTextures, texTexture, baseMaps);
    return nullptr;
  }
  tables.Free(model);
  return model;
}
