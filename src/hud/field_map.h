#pragma once
// The small map in the top right corner of the quest screen: the field's
// picture cut to a mask inside a square frame, icons for enemies, items,
// barriers and events, an arrow per party member and a line of targets
// left. The stage and the characters add markers and arrows every frame;
// the map draw consumes and empties the lists.
#include <cstdint>

#include "core/math.h"
#include "graphics/draw2d.h"
#include "hud/hud_glue.h"

struct DeviceTexture;

inline constexpr int kHudMarkerCapacity = 64;
inline constexpr int kPartyArrowCapacity = 4;
inline constexpr int kMarkerKinds = 8;
inline constexpr int kFieldMapPictures = 13;

struct PartyMapArrow {
  float x = 0, z = 0;
  float direction = 0;    // radians about the vertical axis
  std::int32_t kind = 0;  // party slot 0-3
};

struct HudMarker {
  float x = 0, z = 0;
  std::int32_t kind = 0;  // 1-7
};

// The field's map bounds as the field pack's "mapbin" holds them: five
// little-endian floats.
struct MapBinRecord {
  float minX, minZ, maxX, maxZ;
  float zoomScale;  // screen pixels per map pixel in the zoomed view
};
static_assert(sizeof(MapBinRecord) == 20);
// False (nothing written) for data shorter than 20 bytes, values or sizes
// that are not finite, or a minimum not below its maximum.
bool ReadMapBin(const void* data, std::int32_t size, MapBinRecord* out);

// ---- marker input ----
void ResetHudMarkers();
void AddHudMarker(std::int32_t kind, const Vec4& position);
void AddPartyMapArrow(std::int32_t kind, const Vec4& position, float direction);
void SetMapReference(const Vec4& position);
void GetMapReference(Vec4* out);
int GetHudMarkerCount();
// Entries at or past the count read as empty.
HudMarker GetHudMarker(int i);
int GetPartyMapArrowCount();
PartyMapArrow GetPartyMapArrow(int i);

struct MapPicture {
  const DeviceTexture* texture = nullptr;
  float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
};

class FieldMap {
 public:
  void Reset();
  void Load();
  // Takes the map picture and bounds of the stage's field pack.
  void LoadFieldMap();
  void Update();
  void Draw();
  void Release();
  void SetRemain(bool shown, std::int32_t number);

  // Screen point of a world point; false while no map is loaded.
  bool WorldToScreen(float x, float z, float* sx, float* sy) const;

  bool Loaded() const { return loaded_ != 0; }
  float Scale() const { return scale_; }
  Vec2 ViewCentre() const { return viewCentre_; }
  const char* RemainText() const { return remainText_; }
  bool RemainShown() const { return remainShown_; }
  const CGame2DUi_Cat& Picture() const { return picture_; }
  // The quads of the last draw's markers and arrows (tests).
  int DrawnMarkers() const { return drawnMarkers_; }
  int DrawnArrows() const { return drawnArrows_; }
  const Vertex36* MarkerQuad(int i) const { return &markerQuads_[i * 4]; }
  const Vertex36* ArrowQuad(int i) const { return &arrowQuads_[i * 4]; }

  // Tests: a map of this picture size and these bounds, as a field pack
  // would give it (no picture to draw).
  void LoadBoundsForTest(std::int32_t width, std::int32_t height, const MapBinRecord& bounds);

 private:
  bool TakeBounds(std::int32_t width, std::int32_t height, const MapBinRecord& bounds);

  Vec2 viewCentre_{0, 0};
  Vec2 worldMin_{0, 0}, worldMax_{0, 0};
  float worldWidth_ = 0, worldDepth_ = 0;
  float dataZoomScale_ = 0;
  CGame2DUi_Cat picture_;
  std::int32_t width_ = 0, height_ = 0;
  MapPicture pictures_[kFieldMapPictures];
  float frameRects_[2][4] = {};
  float arrowHalf_[4][4] = {};
  float markerHalf_[7][4] = {};
  std::int32_t loaded_ = 0;
  std::int32_t zoomed_ = 0;
  float scale_ = 0;
  std::int32_t remainNumber_ = 0;
  bool remainShown_ = false;
  char remainText_[64] = {};
  // The draw's copy of the count, taken in Update: the quest sets the count in
  // the update pass, which runs beside the draw.
  bool drawnRemainShown_ = false;
  char drawnRemainText_[64] = {};
  Vertex36 markerQuads_[kHudMarkerCapacity * 4] = {};
  Vertex36 arrowQuads_[kPartyArrowCapacity * 4] = {};
  int drawnMarkers_ = 0, drawnArrows_ = 0;
};
FieldMap& GetFieldMap();
