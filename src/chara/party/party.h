#pragma once
// The player side of a quest: up to four party slots, the members in them
// (each with up to two forms, Part of party_member), a pad brain per slot,
// and the tables through which the stage, camera, HUD and enemies reach the
// local player or player n. Offline one slot holds one or two members of the
// save data's party; online each room member has a slot with one form. The
// stage drives it in order: reset, roster, bind, create, place and start,
// per-frame animate and update, results, release.
#include <cstdint>

#include "core/math.h"
#include "gamedata/play_state.h"

class CameraManager;
class CCamera;
class CBrainPad;
class CCharacter;
class CStoryPlayable;
class PartyMember;
struct StagePartyHooks;

constexpr std::int32_t kPartyDefeatCap = 9999;

struct PartySlot {
  PartyMember* members[2] = {};
  PartyMember* active = nullptr;
  PartyMember* standby = nullptr;
  CBrainPad* brain = nullptr;
  std::int32_t activeIndex = 0;
  std::int32_t memberCount = 0;
  std::int32_t slotIndex = 0;
  std::int32_t inputBlockCountdown = 0;
  Vec4 startPosition{0, 0, 0, 0};
  Vec4 startRotation{0, 0, 0, 0};
  // The partner switch: running, its clock and the clock of the frame
  // before (frames).
  std::int32_t switching = 0;
  float switchClock = 0.0f;
  float switchPrevious = 0.0f;
  // The enemy manager's view of the active character, from the HUD feed.
  std::uint8_t enemyView = 0;
};

struct RosterRecord {
  CStoryPlayable* partner = nullptr;
  CharaBuildRecord build{};
  std::uint8_t loaded = 0;
};

// Form A's roster index, form B's (-1 none) and, online, the room member.
struct PartyEntry {
  std::int32_t formA = -1;
  std::int32_t formB = -1;
  std::int32_t memberIndex = 0;
};

// ---- the stage's sequence ----
void PartyReset();
void PartySetCameraManager(CameraManager* camera);
void PartyBuildRoster();
void PartyBindResources();
void PartyCreate();
void PartyPlaceAtStart(const Vec4& position, const Vec4& rotation);
void PartyStart();
void PartySetAnimStep(float step);
void PartyAnimateSlot(int i);
void PartyUpdate();
void PartyWriteBackProgress();
// Update pass 2: the members' upgrade programs that come due.
void PartyRunProgramTimers();
// The end of the quest: the consumable programs of the own members' weapons
// are used up.
void PartyFinishPrograms();
std::int32_t PartyMaxCombo();
void PartyRelease();
// The party's entries of the stage's hook set.
void FillPartyStageHooks(StagePartyHooks* hooks);

// ---- queries ----
bool PartySlotIsActive(int i);
CCharacter* PartySlotGetCast(int i);
int PartySlotIndexOfCast(const CCharacter* cast);
CCharacter* PartyCastOfSlotIndex(int i);
CStoryPlayable* GetPlayerCharacterArray();
CStoryPlayable* GetLocalStoryPlayer();
CCharacter* GetLocalPlayerCast();
int GetLocalPlayerCharaIndex(bool fold);
CStoryPlayable* PartyMember0Character();
CStoryPlayable* PartyMember1Character();
PartyMember* PartyGetLocalMember();
PartyMember* PartyGetMember(int m);
const PartySlot* PartyGetSlot(int i);
int PartyRosterCount();
const RosterRecord* PartyRosterRecord(int r);
int PartyEntryCount();
const PartyEntry* PartyGetEntry(int m);
CBrainPad* PartyGetBrain(int i);
// The active camera of the party's camera manager; null without one.
CCamera* PartyGetActiveCamera();
bool PartyIsStarted();
bool PartyIsWiped();
void PartyApplyQuestFlags();
void PartyGrantFormChange();
void PartySetBrainMode7();
void PartySetBrainMode0();

// ---- the party's own tables, for its parts in other files ----
PartySlot* PartyEditSlot(int i);
PartySlot* PartyLocalSlot();
int PartyLocalSlotIndex();
CameraManager* PartyGetCameraManager();
// Entry m of the active-member and active-character tables (null outside
// 0-3); the partner switch rewrites entries 0 and 1.
PartyMember* PartyActiveMemberEntry(int m);
CStoryPlayable* PartyActiveCharacterEntry(int m);
void PartySetActiveEntry(int m, PartyMember* member);
// The slot's characters into the active-character table (offline entries 0
// and 1, online the entry of the slot's member).
void PartyRefreshActiveCharacters(const PartySlot& s);
// A slot's frame: the partner switch (local), its brain, its members; the
// local slot also credits the frame's defeats and counts its input block.
void PartySlotUpdate(PartySlot& s, bool local);

// ---- per-frame accumulators (item drops, the damage step) ----
void PartyAddResultFloat(float x);
void PartyCountDefeat();

// ---- the camera's party target ----
void PartyResetCameraTarget();
void PartyCycleCameraTarget(bool forward);
void PartySetCameraTargetMode(bool bone);
int PartyGetCameraTargetIndex();
// The target's position, or with `bone` its "thorax" bone; false when no
// slot has a character.
bool PartyGetCameraTargetPoint(Vec4* out);
bool PartyGetCameraTargetPoint(Vec4* out, bool bone);
