#pragma once
// Writer of UI layouts: one readable source per layout compiled into the files
// a UI cat holds for it: the KMD layout model (each picture a quad skinned
// wholly to its own node, one mesh per quad, so a move, a scale of 0 or a mesh
// mask touches exactly that picture), its texture set (one generated picture
// sheet), KMO motions and their material-animation blocks as raw data of the
// same names.
//
// Source lines ('#' starts a comment; words are separated by blanks, a text
// may be quoted):
//   layout NAME                       the layout's name (the model's entry name)
//   models N                          the model and texture set written N times
//   sheet W H                         the picture sheet's size in pixels
//   sheets N                          the texture set holds N copies of the sheet
//   variant SHEET PICTURE KIND ...    copy SHEET (1 to N-1) draws that picture's
//                                     place anew with this kind and its words
//   picture NAME X Y W H KIND ...     a picture in the sheet; KIND is one of
//       panel TOP BOTTOM | solid TOP BOTTOM (opaque) | frame COLOUR |
//       button TOP BOTTOM | arrow COLOUR |
//       cap_top EDGE BODY | cap_bottom EDGE BODY (solid, a band along one edge) |
//       label COLOUR TEXT             (colours RRGGBB; a label's UTF-8 text is
//                                      rendered with the font generator's face)
//   material NAME [SLOT]              a named material showing entry SLOT (0-31) of the
//                                     texture set (0, the sheet, unless given)
//   node NAME PARENT X Y Z [quad CX CY W H PICTURE MATERIAL [flat]]
//                                     PARENT "-" for a root; a parent comes first;
//                                     PICTURE "*" shows the material's whole entry;
//                                     "flat" lays the quad on the ground (x, z)
//   motion occ FRAMES [loop]          the next occurrence of the layout's name
//   motion key KEY FRAMES [loop]      "<layout>_<KEY>_MOT" and "..._MAT"
//   motion name NAME FRAMES [loop]    motion and material block named NAME
//   key NODE FRAME CHANNEL VALUE      a key of the last motion; CHANNEL tx ty tz
//                                     rx ry rz sx sy sz (linear between keys)
//   mat MATERIAL FRAME CHANNEL VALUE  a material key of the last motion; CHANNEL
//                                     u v alpha (linear between keys)
// A source that names a node, picture, material or motion that does not
// exist is refused (std::runtime_error naming the line).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "lib/byte_writer.h"

class CatWriter;

namespace tools {

struct LayoutKey {
  int frame = 0;
  float value = 0.0f;
};

struct LayoutPicture {
  std::string name;
  int x = 0, y = 0, w = 0, h = 0;
  std::string kind;  // panel, solid, frame, button, arrow, label
  std::uint32_t colourA = 0, colourB = 0;
  std::string text;  // label text, UTF-8
  // Labels only: when above 0, the text is set in a box this wide and
  // stretched across the picture, for sheets shown on much narrower quads.
  int fitWidth = 0;
};

struct LayoutVariant {
  int sheet = 1;
  LayoutPicture picture;  // the place of the picture it redraws, the new kind
};

struct LayoutMaterial {
  std::string name;
  int slot = 0;
};

struct LayoutNode {
  std::string name;
  int parent = -1;
  float x = 0, y = 0, z = 0;
  bool hasQuad = false;
  bool flat = false;
  float cx = 0, cy = 0, w = 0, h = 0;
  int picture = -1;  // -1: the material's whole texture
  int material = -1;
};

struct LayoutTrack {
  int node = -1;
  std::vector<LayoutKey> channels[9];
};

struct LayoutMaterialTrack {
  int material = -1;
  std::vector<LayoutKey> channels[3];  // u, v, alpha
};

struct LayoutMotion {
  std::string motionName;    // the motion entry's name
  std::string materialName;  // the raw-data entry's name
  int frames = 1;
  bool loop = false;
  std::vector<LayoutTrack> tracks;
  std::vector<LayoutMaterialTrack> materialTracks;
};

struct LayoutSource {
  std::string name;
  int models = 1;
  int sheetW = 64, sheetH = 64;
  int sheets = 1;
  std::vector<LayoutPicture> pictures;
  std::vector<LayoutVariant> variants;
  std::vector<LayoutMaterial> materials;
  std::vector<LayoutNode> nodes;
  std::vector<LayoutMotion> motions;
};

LayoutSource ParseLayoutSource(const std::string& text, const std::string& origin);

struct LayoutFiles {
  Bytes model;
  Bytes textures;
  std::vector<std::pair<std::string, Bytes>> motions;    // in source order
  std::vector<std::pair<std::string, Bytes>> materials;  // raw data, same order
};
// `facePath` is the outline face of label pictures.
LayoutFiles WriteLayout(const LayoutSource& source, const std::string& facePath);
// Adds the layout's files to a cat: the model and texture set `models` times
// under the layout's name, then the motions and their material blocks.
void AddLayoutToCat(CatWriter& cat, const LayoutFiles& files, const LayoutSource& source);

// The RGBA sheet of a layout's pictures (copy `sheet` with its variants).
std::vector<std::uint8_t> DrawLayoutSheet(const LayoutSource& source, const std::string& facePath, int sheet = 0);

}  // namespace tools

// "ui-layout-model", "ui-layout-texture", "ui-layout-motions" and
// "ui-layout-materials": each takes a layout source (relative to the manifest)
// and adds that part of the layout (named by the layout; "*" for the name).
void RegisterLayoutDemoGenerators();
