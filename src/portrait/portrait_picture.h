#pragma once
// Turning a portrait's model data and pictures into a ready FaceRigModel: the
// model, its TEX picture as the main texture, and, when a picture folder is
// given, its placement file, base maps, layer pictures and 8-bit grey maps;
// then the engine's set-up. Archive portraits have no folder.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "portrait/facerig/facerig.h"
#include "portrait/portrait_host.h"

inline constexpr int kPictureLayerTextures = 131;
inline constexpr int kPictureZMapIds = 34;      // 0 to 33
inline constexpr int kPictureTorsoMapIds = 33;  // 0 to 32

// `folder` may be null. `baseMaps` (3 entries) may be null. The layer
// textures, the TEX texture and the base maps are the caller's; the model is
// returned, null on failure (and then everything loaded is released).
FaceRigModel* LoadPortraitPicture(const void* model, std::size_t modelSize, const void* tex, std::size_t texSize,
                                  const char* folder, int unused, TextureBox** layerTextures, TextureBox** texTexture,
                                  GreyMap** baseMaps, int layerMode, FaceRenderHost* host);
void FreePortraitPicture(FaceRigModel* model, TextureBox** layerTextures, TextureBox** texTexture, GreyMap** baseMaps);

// The first picture of a TEX block {data start, count n, total size, n
// offsets} and its length; false when the block's numbers leave it.
bool TexBlockPicture(const void* block, std::size_t size, const std::uint8_t** picture, std::size_t* length);

// A picture file's bytes as a managed A8R8G8B8 texture at the next power of
// two; an 8-bit grey picture becomes white with alpha = grey.
int LoadTexPicture(const void* block, std::size_t size, int colour, TextureBox** out, FaceRenderHost* host);
int LoadLayerTexture(const char* folder, const char* file, int colour, TextureBox** out, FaceRenderHost* host);
int LoadPictureTexture(const std::uint8_t* data, std::size_t size, const char* name, TextureBox** out,
                       FaceRenderHost* host);
void ReleaseTextureBox(TextureBox* box);

// An 8-bit grey map (first row the picture's bottom row); anything else is
// refused with a log line naming the file.
int LoadGreyMap(const char* path, GreyMap** out, std::int32_t* width, std::int32_t* height, FaceRenderHost* host);
int LoadGreyMapBytes(const std::uint8_t* data, std::size_t size, const char* name, GreyMap** out);
int LoadBaseMap(const char* folder, int id, std::int32_t* width, std::int32_t* height, GreyMap** out,
                FaceRenderHost* host);
void FreeGreyMap(GreyMap* map);
// The file folder + "/" + name; false when it cannot be read.
bool ReadWholeFile(const char* folder, const char* name, std::vector<std::uint8_t>* out);

// One usable line of a "layername.txt" list.
enum class LayerListSection { Draw, ZMap, TorsoMap };
struct LayerListLine {
  LayerListSection section;
  int id;
  std::string file;
};
// Lines that yield too few fields or ids outside the tables (layer pictures
// past the 131st are the caller's to skip) are left out.
std::vector<LayerListLine> ParseLayerList(const char* text, std::size_t size);
