/*
 * Plays one looping motion and draws zero to two short texts below it, chosen by the kind in the
 * request it was built with. The request is held by reference and read afresh on every tick and
 * draw, so its owner shows, hides or switches the icon without calling this class. Init clears the
 * motion entry that Load fills, so it has to come before the load.
 */
#include "net/net_status_icon.h"

#include "core/timer.h"
#include "graphics/bitmap_font.h"
#include "ui/ui_asset_groups.h"
#include "ui/ui_camera.h"
#include "ui/ui_text.h"
#include "ui/ui_text_utils.h"

namespace net {

namespace {
constexpr MemoryRegionId kIconRegion = 2;
constexpr float kTextScale = 0.65f;
constexpr std::uint32_t kTextAlign = 0x80000000u;  // left, top
}  // namespace

void NetStatusIcon::Init() {
  CMenuBaseUi::Init();
  loop_ = LayoutMotionEntry{};
}

void NetStatusIcon::Load(const CatSlot* cat, const char* name) {
  if (!cat || !name) return;
  SetMemRegion(kIconRegion);
  CMenuBaseUi::Load(cat, name);
  const bool loops[1] = {true};
  const std::int32_t follow_ups[1] = {-1};
  // GetMotionEntry hands out loop_ for motion 0, so the entry is filled before PlayMotion starts
  // that motion.
  FillMotionTableByOccurrence(&loop_, 1, cat, name, loops, follow_ups);
  SetPositionXYZ(kUiX, kUiY, 0.0f);
  PlayMotion(0, 0, 1.0f, -1);
}

void NetStatusIcon::LoadDefault() { Load(GetCommonUiAssetAlt(), "NETICON"); }

void NetStatusIcon::Tick() {
  if (!request_.shown) return;
  CMenuBaseUi::Tick(GetFrameStep());
}

// Kind 3 is kinds 1 and 2 together: text 0 at (836, 504) and text 1 at (901, 526). For an unknown
// kind nothing is written to places, so only the returned count tells which elements may be read.
int NetStatusIcon::TextsOfKind(int kind, TextPlace (&places)[2]) {
  // The texts sit 40 below the icon's point; the first 65 to its left, the
  // second 22 lower when both show.
  switch (kind) {
    case 1: places[0] = {0, kPointX - 65.0f, kPointY + 40.0f}; return 1;
    case 2: places[0] = {1, kPointX, kPointY + 40.0f}; return 1;
    case 3:
      places[0] = {0, kPointX - 65.0f, kPointY + 40.0f};
      places[1] = {1, kPointX, kPointY + 62.0f};
      return 2;
    default: return 0;
  }
}

void NetStatusIcon::DrawIcon() {
  if (!request_.shown) return;
  DrawWithUiCamera();
  TextPlace places[2];
  const int count = TextsOfKind(request_.kind, places);
  if (count == 0) return;
  BeginFontText(0);
  for (int i = 0; i < count; ++i)
    DrawUiText(TextByKey("NET_ICON_TEXT", places[i].occurrence), places[i].x, places[i].y, 1.0f, 1.0f, 1.0f, 1.0f,
               kTextScale, kTextScale, kTextAlign, 0.0f, kKeepSpacing, kKeepSpacing);
}

}  // namespace net
