#pragma once
// What the party takes from the layers above it: the in-quest HUD's party
// panels, minimap, combo and goal counters and support characters, and the
// enemy manager's lock-ons. Each module fills its entries when it registers.
// Unfilled, every value handed to the HUD is only kept (GetPartyHudFeed), no
// support character is owned, and there are no enemies.
#include <cstdint>

#include "core/math.h"

class CCharacter;

// A character's gauges as the HUD shows them: truncated to whole numbers,
// the special gauge out of 100.
struct PartyHudGauges {
  std::int32_t hitPoints = 0;
  std::int32_t maxHitPoints = 0;
  std::int32_t skillGauge = 0;
  std::int32_t skillGaugeMax = 0;
  std::int32_t specialGauge = 0;
  std::int32_t specialGaugeMax = 0;
};

// A party slot's panel.
struct PartyHudMemberRecord {
  PartyHudGauges gauges;
  const Vec4* position = nullptr;
  std::uint32_t nameKey = 0;
  std::int8_t respawnSeconds = 0;
  std::uint8_t zero = 0;
  std::uint8_t isLocal = 0;
  std::uint8_t hudSlotByte = 0;
};

// Offline: a member of the local slot (active first, then standby).
struct PartyHudPlayerRecord {
  PartyHudGauges gauges;
  std::uint8_t transformActive = 0;
  std::uint32_t nameKey = 0;
  const Vec4* position = nullptr;
};

struct PartyHudHooks {
  void (*setMember)(int slot, const PartyHudMemberRecord& record) = nullptr;
  void (*setPlayer)(int i, const PartyHudPlayerRecord& record) = nullptr;
  void (*setActiveIndex)(int index) = nullptr;
  void (*setLocalSlot)(int slot) = nullptr;
  void (*setEnemyView)(int slot, int view) = nullptr;
  // A slot's minimap arrow, and the local player's place on the map.
  void (*setMapPlayer)(int slot, const Vec4& position, float yaw) = nullptr;
  void (*setMapLocal)(const Vec4& position, float yaw) = nullptr;
  void (*setLockOn)(int on) = nullptr;
  // The quest's combo counter (the HUD's hit count), its damage and the
  // quest goal's done count.
  std::int32_t (*getHitCount)() = nullptr;
  void (*setHitCount)(std::int32_t count) = nullptr;
  void (*setComboDamage)(float damage) = nullptr;
  void (*setTargetDone)(std::int32_t count) = nullptr;
  // The support character type of support slot 0 or 1 (0 none).
  int (*supportCharaType)(int slot) = nullptr;
  int (*slotByte)(int slot) = nullptr;
  // The revive prompt, shown with the respawn display.
  void (*setRespawnFlag)(bool on) = nullptr;
};
void SetPartyHudHooks(const PartyHudHooks& hooks);
const PartyHudHooks& GetPartyHudHooks();

// The last values handed to the HUD.
struct PartyHudFeed {
  PartyHudMemberRecord members[4];
  PartyHudPlayerRecord players[2];
  int activeIndex = 0;
  int localSlot = 0;
  int enemyView[4] = {};
  Vec4 mapPlayers[4];
  float mapYaws[4] = {};
  Vec4 mapLocal{0, 0, 0, 0};
  int lockOn = 0;
  std::int32_t hitCount = 0;
  float comboDamage = 0.0f;
  std::int32_t targetDone = 0;
  bool respawnFlag = false;
};
const PartyHudFeed& GetPartyHudFeed();
void ResetPartyHudFeed();

void HudSetMember(int slot, const PartyHudMemberRecord& record);
void HudSetPlayer(int i, const PartyHudPlayerRecord& record);
void HudSetActiveIndex(int index);
void HudSetLocalSlot(int slot);
void HudSetEnemyView(int slot, int view);
void HudSetMapPlayer(int slot, const Vec4& position, float yaw);
void HudSetMapLocal(const Vec4& position, float yaw);
void HudSetLockOn(int on);
std::int32_t HudGetHitCount();
void HudSetHitCount(std::int32_t count);
void HudSetComboDamage(float damage);
void HudSetTargetDone(std::int32_t count);
int HudSupportCharaType(int slot);
int HudSlotByte(int slot);
void HudSetRespawnFlag(bool on);

// ---- the enemy manager ----

// The enemy manager's answers for the party: every enemy locked on `from`
// locks on `to`; 1 when an enemy of the synchronised set targets the character.
void EnemiesRetargetLockOn(CCharacter* from, CCharacter* to);
int EnemiesTargetingView(const CCharacter* character);
