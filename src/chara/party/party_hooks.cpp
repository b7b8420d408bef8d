/*
 * Passes the party's values to the HUD through a set of optional hooks and keeps a copy of them in
 * a feed. A setter writes the feed first and then calls its hook if one is installed, so the feed
 * stays readable without a HUD. Queries go the other way: they ask the hook and fall back to a
 * stored or zero value. The last two functions put the party's questions to the enemy manager
 * instead.
 */
#include "chara/party/party_hooks.h"

#include "chara/enemy/enemy_manager.h"

namespace {
PartyHudHooks g_hud;
PartyHudFeed g_feed;

// Guards the feed's per-slot arrays; a slot outside 0-3 reaches neither the feed nor the hook.
bool ValidSlot(int slot) { return slot >= 0 && slot < 4; }
}  // namespace

// Replaces the whole set. Values sent earlier are not replayed, so a new hook sees only later
// calls.
void SetPartyHudHooks(const PartyHudHooks& hooks) { g_hud = hooks; }
const PartyHudHooks& GetPartyHudHooks() { return g_hud; }
const PartyHudFeed& GetPartyHudFeed() { return g_feed; }
// Clears the feed alone: the hooks stay installed and are not told.
void ResetPartyHudFeed() { g_feed = PartyHudFeed{}; }

void HudSetMember(int slot, const PartyHudMemberRecord& record) {
  if (!ValidSlot(slot)) return;
  g_feed.members[slot] = record;
  if (g_hud.setMember) g_hud.setMember(slot, record);
}

void HudSetPlayer(int i, const PartyHudPlayerRecord& record) {
  // Narrower than the slot range: index 2 is dropped here but accepted by HudSetMember.
  if (i != 0 && i != 1) return;
  g_feed.players[i] = record;
  if (g_hud.setPlayer) g_hud.setPlayer(i, record);
}

void HudSetActiveIndex(int index) {
  g_feed.activeIndex = index;
  if (g_hud.setActiveIndex) g_hud.setActiveIndex(index);
}

void HudSetLocalSlot(int slot) {
  g_feed.localSlot = slot;
  if (g_hud.setLocalSlot) g_hud.setLocalSlot(slot);
}

void HudSetEnemyView(int slot, int view) {
  if (!ValidSlot(slot)) return;
  g_feed.enemyView[slot] = view;
  if (g_hud.setEnemyView) g_hud.setEnemyView(slot, view);
}

void HudSetMapPlayer(int slot, const Vec4& position, float yaw) {
  if (!ValidSlot(slot)) return;
  g_feed.mapPlayers[slot] = position;
  g_feed.mapYaws[slot] = yaw;
  if (g_hud.setMapPlayer) g_hud.setMapPlayer(slot, position, yaw);
}

void HudSetMapLocal(const Vec4& position, float yaw) {
  // The feed keeps just the position; the yaw goes to the hook alone.
  g_feed.mapLocal = position;
  if (g_hud.setMapLocal) g_hud.setMapLocal(position, yaw);
}

void HudSetLockOn(int on) {
  g_feed.lockOn = on;
  if (g_hud.setLockOn) g_hud.setLockOn(on);
}

// An installed getter wins over the feed: after HudSetHitCount(5) this returns 5 if no getter is
// set, otherwise whatever the getter reports.
std::int32_t HudGetHitCount() { return g_hud.getHitCount ? g_hud.getHitCount() : g_feed.hitCount; }

void HudSetHitCount(std::int32_t count) {
  g_feed.hitCount = count;
  if (g_hud.setHitCount) g_hud.setHitCount(count);
}

void HudSetComboDamage(float damage) {
  g_feed.comboDamage = damage;
  if (g_hud.setComboDamage) g_hud.setComboDamage(damage);
}

void HudSetTargetDone(std::int32_t count) {
  g_feed.targetDone = count;
  if (g_hud.setTargetDone) g_hud.setTargetDone(count);
}

// The feed holds no copy of this answer, so without a hook it is 0.
int HudSupportCharaType(int slot) { return g_hud.supportCharaType ? g_hud.supportCharaType(slot) : 0; }
int HudSlotByte(int slot) { return g_hud.slotByte ? g_hud.slotByte(slot) : 0; }

void HudSetRespawnFlag(bool on) {
  g_feed.respawnFlag = on;
  if (g_hud.setRespawnFlag) g_hud.setRespawnFlag(on);
}

// The enemy manager is in this library: its answers are read directly, and
// without a manager (outside a quest) no enemy is retargeted and none looks.
void EnemiesRetargetLockOn(CCharacter* from, CCharacter* to) {
  if (EnemyManager* enemies = GetEnemyManager()) enemies->RetargetLockOn(from, to);
}

int EnemiesTargetingView(const CCharacter* character) {
  const EnemyManager* enemies = GetEnemyManager();
  // A null character gives 0, the same answer as a character that no synced enemy targets.
  return enemies && character && enemies->IsTargetOfSyncedEnemy(character) ? 1 : 0;
}
