// The field map's reader and the quest chat display over hostile input. The
// first byte picks the target. 0: the rest is a "mapbin"; accepted bounds are
// taken with a picture size from the next 4 bytes, and the following floats
// are placed on the map, which must give finite points for points inside the
// bounds. 1: steps of 5 bytes (member, phrase set and phrase as signed bytes
// and words) handed to the display's two message operations; the balloons
// shown stay within their count.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/log.h"
#include "hud/field_map.h"
#include "hud/hud_neighbours.h"
#include "net/chat_balloons.h"

namespace {

void Trap(bool ok) {
  if (!ok) __builtin_trap();
}

void MapInput(const std::uint8_t* data, std::size_t size) {
  MapBinRecord r{};
  if (!ReadMapBin(data, static_cast<std::int32_t>(size), &r)) return;
  Trap(r.minX < r.maxX && r.minZ < r.maxZ);
  if (size < 24) return;
  std::uint16_t w = 0, h = 0;
  std::memcpy(&w, data + 20, 2);
  std::memcpy(&h, data + 22, 2);
  FieldMap& map = GetFieldMap();
  map.Reset();
  map.LoadBoundsForTest(w, h, r);
  Trap(map.Loaded() == (w > 0 && h > 0));
  map.Update();
  for (std::size_t at = 24; at + 8 <= size; at += 8) {
    float t[2];
    std::memcpy(t, data + at, 8);
    if (!std::isfinite(t[0]) || !std::isfinite(t[1])) continue;
    // A point inside the bounds, by fractions of the sizes.
    const float fx = std::fabs(std::fmod(t[0], 1.0f)), fz = std::fabs(std::fmod(t[1], 1.0f));
    const float x = r.minX + (r.maxX - r.minX) * fx, z = r.minZ + (r.maxZ - r.minZ) * fz;
    float sx = 0, sy = 0;
    if (map.WorldToScreen(x, z, &sx, &sy)) Trap(std::isfinite(sx) && std::isfinite(sy));
    AddHudMarker(static_cast<std::int32_t>(data[at]) - 2, Vec4(x, 0, z, 1));
    Trap(GetHudMarkerCount() <= kHudMarkerCapacity);
  }
  ClearHudMarkers();
  map.Release();
}

void ChatInput(const std::uint8_t* data, std::size_t size) {
  static ChatBalloonSet set;
  set.Init();
  ActChat::CActUI_ChatMulti display;
  display.SetBalloons(&set);
  for (std::size_t at = 0; at + 5 <= size; at += 5) {
    const int member = static_cast<std::int8_t>(data[at]);
    const int speaker = static_cast<std::int8_t>(data[at + 1]);
    std::int16_t phrase = 0;
    std::memcpy(&phrase, data + at + 2, 2);
    if (data[at + 4] & 1)
      display.Show("member", "text", member, speaker, 0, phrase, 60);
    else
      display.ShowLine("member", "text", speaker, 0, phrase, 60);
    if (data[at + 4] & 2) display.Step();
    Trap(display.GetActiveCount() >= 0 && display.GetActiveCount() <= ChatBalloonSet::kBalloons);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool quiet = (LogSetLevel(LogLevel::Off), true);
  (void)quiet;
  if (size < 1) return 0;
  if (data[0] == 0)
    MapInput(data + 1, size - 1);
  else
    ChatInput(data + 1, size - 1);
  return 0;
}
