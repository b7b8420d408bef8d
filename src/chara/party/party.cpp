/*
 * Keeps the party of a quest in g_party and runs it from roster to release. Roster record r
 * describes party character r, an entry ties a member to one or two of these records as its forms,
 * and a slot holds the members that one brain drives. Offline a single slot has up to two members,
 * one active and one on standby; online each of the four slots has at most one. The steps depend
 * on each other: reset, build the roster, bind the loaded data, create, place, start, then update
 * each frame and release at the end.
 */
#include "chara/party/party.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/log.h"
#include "chara/brain/brain.h"
#include "chara/chara_resources.h"
#include "chara/combat_words.h"
#include "chara/party/party_member.h"
#include "chara/party/party_accessors.h"
#include "chara/party/party_hooks.h"
#include "chara/party/party_links.h"
#include "chara/party/party_objects.h"
#include "chara/party/party_switch.h"
#include "chara/party/party_voices.h"
#include "chara/party/player_net_state.h"
#include "chara/party/story_playable.h"
#include "core/memory_allocator.h"
#include "gamedata/chara_tables.h"
#include "gamedata/game_record.h"
#include "gamedata/net_member_queries.h"
#include "gamedata/pad_layer.h"
#include "gamedata/system_record.h"
#include "graphics/camera/camera_manager.h"
#include "graphics/model_object.h"
#include "sound/cue_sheets.h"
#include "sound/party_call_timers.h"
#include "stage/event_ctrl.h"
#include "stage/quest_flow.h"
#include "stage/quest_state.h"
#include "stage/stage_scene_hooks.h"

namespace {

// Offline the party is at most a pair, each member in two forms.
constexpr int kOfflineMembers = 2;
constexpr int kQuestOptionFlags = 6;
// Flag B bit that marks a character whose member may change form.
constexpr int kPartnerBit = 7;
// Ends the search for a camera target when no slot is active.
constexpr int kCameraCycleSteps = 64;

struct PartyState {
  PartySlot slots[kPartySlotCount];
  PartyMember members[kPartySlotCount];
  RosterRecord roster[kPartySlotCount];
  PartyEntry entries[kPartySlotCount];
  int rosterCount = 0;
  int entryCount = 0;
  int localIndex = 0;
  // Null until PartyReset or a roster build sets it. PartyStart, PartyUpdate and PartyPlaceAtStart
  // use it untested, so they must come after one of those.
  PartySlot* localSlot = nullptr;
  // 1 offline and 4 online; the start, animation and program timer passes go no further than this.
  int slotCount = 1;
  PartyMember* activeMembers[kPartySlotCount] = {};
  CStoryPlayable* activeCharacters[kPartySlotCount] = {};
  // The resource set each roster record loads into, released with the party.
  int resourceSets[kPartySlotCount] = {-1, -1, -1, -1};
  int cameraTarget = 0;
  bool cameraTargetBone = false;
  CameraManager* camera = nullptr;
  bool started = false;
  // This and `defeats` gather between updates, are credited by the local slot's update and are
  // cleared at the end of PartyUpdate.
  float resultFloat = 0.0f;
  std::int16_t defeats = 0;
  float animStep = 1.0f;
} g_party;

// Quest option flag k: the system record's switch of cheat k (the player
// turned it on in the options).
bool QuestOptionFlag(int k) { return k >= 0 && k < kQuestOptionFlags && GetCheatSwitch(k) != 0; }

PartySlot* ValidSlot(int i) { return i >= 0 && i < kPartySlotCount ? &g_party.slots[i] : nullptr; }

// Gives null for a null or empty slot, so callers can pass on ValidSlot's result and test just the
// character.
CStoryPlayable* SlotCharacter(const PartySlot* s) {
  return s && s->memberCount > 0 && s->active ? s->active->GetCharacter() : nullptr;
}

void ClearTables() {
  std::fill(std::begin(g_party.activeMembers), std::end(g_party.activeMembers), nullptr);
  std::fill(std::begin(g_party.activeCharacters), std::end(g_party.activeCharacters), nullptr);
}

void ClearAccumulators() {
  g_party.resultFloat = 0.0f;
  g_party.defeats = 0;
}

void ReleaseResourceSets() {
  for (int& set : g_party.resourceSets) {
    // The -1 written afterwards keeps a second call from releasing the same set again.
    if (set >= 0) ReleasePlayerSet(set);
    set = -1;
  }
}

// Does not test for room, so callers must stay within the four records: two members with two forms
// offline, one per slot online.
void AddRoster(const CharaBuildRecord& build) {
  RosterRecord& r = g_party.roster[g_party.rosterCount++];
  r = RosterRecord{};
  r.build = build;
  r.loaded = 1;
}

void BuildOfflineRoster() {
  g_party.localIndex = 0;
  g_party.slotCount = 1;
  g_party.localSlot = &g_party.slots[0];
  // The save data's count is clamped to the pair the offline party holds, so
  // that the roster never passes its four records.
  const int n = std::clamp(GetPartyCount(), 0, kOfflineMembers);
  for (int j = 0; j < n; ++j) {
    PartyEntry& e = g_party.entries[j];
    e = PartyEntry{};
    // Such a member joins in its transformed build and gets no second form.
    const bool oneForm = GetPartySlotFormByte(j) != 0;
    CharaBuildRecord build;
    if (oneForm)
      MakePartySlotBuildTransformed(&build, j);
    else
      MakePartySlotBuildNormal(&build, j);
    // The entry still counts, so that entry j goes on matching save slot j; later steps recognise
    // it by its missing form A.
    if (build.key == 0) continue;
    e.formA = g_party.rosterCount;
    AddRoster(build);
    if (oneForm) continue;
    MakePartySlotBuildTransformed(&build, j);
    if (build.key == 0) continue;
    // Two members with two forms each take records 0 and 1 for the first and 2 and 3 for the
    // second.
    e.formB = g_party.rosterCount;
    AddRoster(build);
    // The two forms know each other.
    g_party.roster[e.formA].partner = GetPartyCharacter(e.formB);
    g_party.roster[e.formB].partner = GetPartyCharacter(e.formA);
  }
  g_party.entryCount = n;
  // Requested once the whole roster stands. Set r belongs to record r, which is how
  // ReleaseResourceSets later finds them all.
  for (int r = 0; r < g_party.rosterCount; ++r) {
    const CharaBuildRecord& build = g_party.roster[r].build;
    if (g_party.roster[r].loaded) RequestCueSheet(static_cast<NameKey>(build.key));
    g_party.resourceSets[r] = RequestCharaResources(build);
  }
}

void BuildOnlineRoster() {
  g_party.localIndex = std::clamp(GetLocalPartySlot(), 0, kPartySlotCount - 1);
  g_party.localSlot = &g_party.slots[g_party.localIndex];
  g_party.slotCount = kPartySlotCount;
  int count = 0;
  for (int i = 0; i < kPartySlotCount; ++i) {
    CharaBuildRecord build;
    MakePartyCharaBuild(&build, i);
    if (build.key == 0) continue;
    // Entries are packed while memberIndex keeps the room slot: players in room slots 0 and 2
    // become entries 0 and 1 with memberIndex 0 and 2.
    g_party.entries[count] = PartyEntry{count, -1, i};
    AddRoster(build);
    RequestCueSheet(static_cast<NameKey>(build.key));
    g_party.resourceSets[count] = RequestCharaResourcesAt(i, build);
    ++count;
  }
  g_party.entryCount = count;
}

// Builds roster character r. Without loaded data (its set failed) the
// character still joins the party but has no body: it is neither drawn nor
// hit, and the quest goes on with it.
void CreateCharacter(int r) {
  CStoryPlayable* c = GetPartyCharacter(r);
  const RosterRecord& record = g_party.roster[r];
  // A partner record exists only when the member brought both forms.
  if (record.partner)
    c->SetFlagB(kPartnerBit);
  else
    c->ClearFlagB(kPartnerBit);
  const CharaData* data = c->GetCharaData();
  // Without this first motion no setup is tried, as the body has nothing to play.
  CKmo* idle = data ? const_cast<CKmo*>(data->motionLookup.motions[0][0]) : nullptr;
  if (data && idle) {
    c->BindParts();
    c->SetUp(static_cast<NameKey>(record.build.key), nullptr, nullptr);
    if (ModelObject* body = c->LoadedModel(c->GetMainModelSlot())) {
      body->PlayMotion(idle, true);
      c->CreateAccessoryModels();
    } else {
      LOG_ERROR("chara", "party character %d could not be set up; it has no body", r);
    }
  } else {
    LOG_ERROR("chara", "party character %d has no character data; it has no body", r);
    // SetUp is given this key in the other branch. Here it is set by hand, because the progress
    // write-back and the character index look the character up by its hash.
    c->SetCharaHash(static_cast<std::uint32_t>(record.build.key));
  }
  // From here on a character without a body is treated like the others, so later steps need no
  // special case for it.
  c->SetKind(0);
  c->SetCameraManager(g_party.camera);
  c->ResetStats(0);
  c->Reset();
  c->ClearStateBit(8);
  c->SetCommonAttackTable(GetCommonAttackTables());
}

// Brain i drives slot i. Needs the slots filled, since it hands the brain to as many members as
// memberCount says.
void AssignBrains() {
  const bool online = GetOnlineFlag();
  const int b = online ? g_party.localIndex : 0;
  // Online every brain but the local player's is remote; offline none is.
  for (int i = 0; i < kPartySlotCount; ++i) GetPartyBrain(i)->SetRemote(online && i != b ? 1 : 0);
  for (int i = 0; i < kPartySlotCount; ++i) {
    PartySlot& s = g_party.slots[i];
    CBrainPad* brain = GetPartyBrain(i);
    brain->SetMode(kPadNormal);
    s.brain = brain;
    // Both members share the slot's brain; PartySlotUpdate points it at the active one in each
    // frame.
    for (int k = 0; k < s.memberCount && k < 2; ++k)
      if (s.members[k]) s.members[k]->SetBrain(brain);
  }
}

}  // namespace

void PartySlotUpdate(PartySlot& s, bool local) {
  if (!s.active) return;
  const float step = GetStageFrameTime();
  if (local) {
    // The switch goes first so that the rest of the update works on the member who is active after
    // it.
    if (s.switching)
      PartySlotSwitchStep(s, step);
    else
      PartySlotCheckSwitch(s);
  }
  // The switch may have changed the active member.
  PartyMember* active = s.active;
  if (s.brain && active->GetCharacter()) s.brain->SetOwner(active->GetCharacter());
  active->UpdateActive(step);
  if (s.memberCount > 1 && s.standby) s.standby->UpdateStandby(step);
  // The switch or the member's own update may have changed the character in use, so the table is
  // refreshed before other code reads it.
  PartyRefreshActiveCharacters(s);
  // A slot that is not local stops here: timers, experience, defeats, pad blocks and the brain's
  // mode belong to this machine's player.
  if (!local) return;
  active->TimerStep();
  AddExperience(g_party.resultFloat);
  if (CStoryPlayable* c = active->GetCharacter()) c->CreditDefeats(g_party.defeats);
  // The blocks are cleared in the update that brings the count from 1 to 0; a count already at 0
  // means no countdown is running and leaves them alone.
  if (s.inputBlockCountdown > 0 && --s.inputBlockCountdown == 0) ClearPadBlocks();
  if (s.brain) s.brain->UpdateMode();
}

namespace {

void AnimateCharacter(CStoryPlayable* c, float step) {
  c->UpdateModels(step);
  c->ApplyPoses();
  c->Slot7();
}

}  // namespace

void PartyReset() {
  ClearTables();
  ClearAccumulators();
  ReleaseResourceSets();
  // Turns off the update, animation and program timer passes until PartyStart.
  g_party.started = false;
  for (int i = 0; i < kPartySlotCount; ++i) {
    CBrainPad* brain = GetPartyBrain(i);
    brain->Init();
    brain->SetMode(kPadNormal);
    PartySlot& s = g_party.slots[i];
    // Replaces the whole slot, so its index has to be written again.
    s = PartySlot{};
    s.slotIndex = i;
    CStoryPlayable* c = GetPartyCharacter(i);
    c->Init();
    c->SetKind(0);
    g_party.members[i].Clear(true);
    g_party.entries[i] = PartyEntry{};
  }
  // Only a first link from slot i to member i. PartyCreate links the packed members to their room
  // slots, and a slot nobody uses keeps this one.
  if (GetOnlineFlag())
    for (int i = 0; i < kPartySlotCount; ++i) g_party.slots[i].members[0] = &g_party.members[i];
  g_party.rosterCount = 0;
  g_party.entryCount = 0;
  g_party.localIndex = 0;
  g_party.localSlot = &g_party.slots[0];
  g_party.cameraTarget = 0;
  ResetPartyCallTimers();
  CBrainPad::ClearRightStickLatch();
  PartyResetVoiceState();
  PartyNetStateReset();
  ResetPartyHudFeed();
}

void PartySetCameraManager(CameraManager* camera) { g_party.camera = camera; }
CCamera* PartyGetActiveCamera() { return g_party.camera ? g_party.camera->GetActiveCamera() : nullptr; }

void PartyBuildRoster() {
  // The old sets must go before their numbers are overwritten by the new requests.
  ReleaseResourceSets();
  g_party.rosterCount = 0;
  g_party.entryCount = 0;
  if (GetOnlineFlag())
    BuildOnlineRoster();
  else
    BuildOfflineRoster();
}

// Belongs between the loading of the requested sets and PartyCreate, which reads each character's
// data to decide whether it gets a body.
void PartyBindResources() {
  for (int r = 0; r < g_party.rosterCount; ++r)
    GetPartyCharacter(r)->SetCharaData(FindCharaSetData(g_party.roster[r].build));
  for (int m = 0; m < g_party.entryCount; ++m) {
    const PartyEntry& e = g_party.entries[m];
    PartyMember& member = g_party.members[m];
    // A member skipped for an empty build has nothing to bind.
    if (e.formA < 0) continue;
    member.SetForm(0, GetPartyCharacter(e.formA));
    member.SelectForm(0);
    if (e.formB >= 0) member.SetForm(1, GetPartyCharacter(e.formB));
  }
}

void PartyCreate() {
  for (int i = 0; i < kPartySlotCount; ++i) GetPartyBrain(i)->SetCameraManager(g_party.camera);
  for (int r = 0; r < g_party.rosterCount; ++r) CreateCharacter(r);
  // A member skipped for an empty build has no forms.
  auto usable = [](const PartyEntry& e) { return e.formA >= 0; };
  // All counts go to zero first, so a slot that gets no member below stays empty for the queries.
  for (int i = 0; i < kPartySlotCount; ++i) {
    g_party.slots[i].slotIndex = i;
    g_party.slots[i].memberCount = 0;
  }
  if (!GetOnlineFlag()) {
    PartySlot& s = g_party.slots[0];
    s.activeIndex = 0;
    int count = 0;
    for (int m = 0; m < g_party.entryCount; ++m) {
      PartyMember& member = g_party.members[m];
      if (!usable(g_party.entries[m])) {
        member.Clear(true);
        continue;
      }
      member.SetPartner(nullptr);
      // The save record is chosen by m and the place in the slot by `count`. If the first party
      // slot is empty, member 1 still reads record 1 but becomes members[0] and starts active.
      CharaSaveRecord record{};
      GetPartySlotRecord(m, &record);
      member.SetupFromSave(record);
      member.ApplyStart();
      member.SetupVoice(m);
      s.members[count] = &member;
      ++count;
    }
    s.memberCount = count;
    s.active = s.members[0];
    s.standby = s.members[1];
    if (count > 1) {
      // Both links are set before either side refreshes, so each refresh runs on a complete pair.
      s.members[0]->SetPartner(s.members[1]);
      s.members[1]->SetPartner(s.members[0]);
      s.members[0]->RefreshPartner();
      s.members[1]->RefreshPartner();
    }
  } else {
    for (int m = 0; m < g_party.entryCount; ++m) {
      const PartyEntry& e = g_party.entries[m];
      PartyMember& member = g_party.members[m];
      if (!usable(e)) continue;
      member.SetPartner(nullptr);
      CharaSetupRecord setup{};
      GetPartySetup(&setup, e.memberIndex);
      member.SetRoomFlag(setup.charaId != 0);
      FormLevel level;
      level.level = setup.level;
      level.experience = setup.experience;
      // The length is that of the target, so setup.abilities must hold at least as many bytes.
      std::memcpy(level.bytes, setup.abilities, sizeof level.bytes);
      member.SetupFromRoom(setup.form, level, setup.programSlots);
      member.ApplyStart();
      member.SetupVoice(m);
      // The member is the packed number m, the slot the player's place in the room; with room
      // slots 0 and 2 in use, member 1 goes into slot 2.
      PartySlot& s = g_party.slots[e.memberIndex];
      s.memberCount = 1;
      s.activeIndex = 0;
      s.members[0] = s.active = &member;
      s.members[1] = s.standby = nullptr;
    }
  }
  AssignBrains();
  // The tables start in entry order. Switches change them later through PartySetActiveEntry and
  // PartyRefreshActiveCharacters.
  for (int m = 0; m < g_party.entryCount; ++m) {
    g_party.activeMembers[m] = &g_party.members[m];
    g_party.activeCharacters[m] = g_party.members[m].GetCharacter();
  }
  // Online the quest options are not applied at creation.
  if (!GetOnlineFlag()) PartyApplyQuestFlags();
}

void PartyPlaceAtStart(const Vec4& position, const Vec4& rotation) {
  if (!GetOnlineFlag()) {
    PartySlotPlace(g_party.localSlot->slotIndex, position, rotation);
    return;
  }
  // Online the four start points lie 300 units away, 30 and 90 degrees to
  // either side of the start's facing.
  const float c = 3.14159265f / 3.0f;
  // With c at 60 degrees these are +30, -30, +90 and -90 degrees. For a start facing 0, slot 0
  // lands at about x +150, z +260 and slot 2 at x +300, z 0.
  const float turns[kPartySlotCount] = {c / 2, -c / 2, c / 2 + c, -c / 2 - c};
  for (int i = 0; i < kPartySlotCount; ++i) {
    const float a = rotation.y + turns[i];
    const Vec4 p(position.x + 300.0f * std::sin(a), position.y, position.z + 300.0f * std::cos(a), position.w);
    PartySlotPlace(i, p, rotation);
  }
  PartySlotPlace(g_party.localSlot->slotIndex, g_party.localSlot->startPosition, rotation);
}

void PartyStart() {
  ClearPadBlocks();
  g_party.started = true;
  for (int i = 0; i < g_party.slotCount; ++i) {
    PartySlot& s = g_party.slots[i];
    if (s.memberCount <= 0) continue;
    // Drops a switch that was still under way, so PartySlotUpdate begins by checking for a new
    // one.
    s.switching = 0;
    // Only the active character is spawned here, not the standby member.
    if (CStoryPlayable* c = SlotCharacter(&s)) c->Spawn();
  }
  // An unused online slot may still point, from the reset, to a member that a later slot uses:
  // with room slots 0 and 2 filled, slot 1 points to member 1, which plays in slot 2. A packed
  // number never exceeds its room slot, so going upwards the empty slot's clear comes before the
  // real slot's build. Reversing the loop would wipe those timers.
  for (int i = 0; i < g_party.slotCount; ++i) {
    PartySlot& s = g_party.slots[i];
    for (PartyMember* m : s.members) {
      if (!m) continue;
      if (s.memberCount > 0)
        m->BuildProgramTimers();
      else
        m->ClearProgramTimers();
    }
  }
  if (!g_party.camera) return;
  TurnCameraBehind(g_party.camera, g_party.localSlot->startRotation);
  g_party.camera->SetFollowTarget(SlotCharacter(g_party.localSlot), 0);
}

// Kept for the PartyAnimateSlot calls that follow, which take no step of their own.
void PartySetAnimStep(float step) { g_party.animStep = step; }

void PartyAnimateSlot(int i) {
  if (!g_party.started || i < 0 || i >= g_party.slotCount) return;
  PartySlot& s = g_party.slots[i];
  if (s.memberCount <= 0) return;
  if (CStoryPlayable* c = SlotCharacter(&s)) AnimateCharacter(c, g_party.animStep);
  for (int k = 0; k < s.memberCount && k < 2; ++k) {
    PartyMember* m = s.members[k];
    // The active member was animated above; a second pass would advance it twice in one frame.
    if (!m || m == s.active) continue;
    CStoryPlayable* c = m->GetCharacter();
    // A standby character is animated only in state 8 or in its alternative update; otherwise its
    // models stand still.
    if (c && (c->IsInState(8, -1) || c->IsAltUpdate())) AnimateCharacter(c, g_party.animStep);
  }
}

void PartyUpdate() {
  if (!g_party.started) return;
  // The damage step counts the enemies this frame's hits defeated.
  for (int n = GetFrameEnemyDefeats(); n > 0; --n) PartyCountDefeat();
  // Cleared at once so that the next update does not count the same defeats again.
  ResetFrameEnemyDefeats();
  if (GetOnlineFlag()) {
    PartyOnlineUpdate();
  } else {
    // Fetched before the slot update, which may switch members: the snapshot is taken from, and
    // its effect applied to, the character who was active when the frame began.
    CStoryPlayable* caster = SlotCharacter(g_party.localSlot);
    if (caster) caster->TakeGaugeSnapshot();
    PartySlotUpdate(*g_party.localSlot, true);
    const void* snapshot = caster ? caster->GetGaugeSnapshot(nullptr) : nullptr;
    if (snapshot) ApplyOfflineSupportEffect(caster, *static_cast<const ItemEffectRecord*>(snapshot));
  }
  // Looked up again because the update may have made another character active.
  if (CStoryPlayable* c = SlotCharacter(g_party.localSlot))
    PartyWatchLocal(static_cast<std::int32_t>(c->GetAtkCtrl().GetComboCount()), c->GetHitPointRatio());
  // Comes after the slot updates that credited the values; what is added from here on goes to the
  // next frame.
  ClearAccumulators();
}

// The members whose own save data the quest belongs to: every entry
// offline, this machine's player online.
template <typename F>
void ForOwnMembers(F f) {
  if (GetOnlineFlag()) {
    if (PartyMember* m = PartyGetLocalMember()) f(*m);
    return;
  }
  for (int m = 0; m < g_party.entryCount; ++m) f(g_party.members[m]);
}

void PartyWriteBackProgress() {
  auto writeBack = [](const PartyMember& m) {
    // Form 0 names the save record even while the member is in its other form.
    const CStoryPlayable* c = m.GetForm(0);
    if (!c) return;
    const int id = FindCharaId(static_cast<NameKey>(c->GetCharaHash()));
    if (id < 0) return;
    // The remainder folds an id at or past kCharaCount onto the record of the id that many places
    // below.
    m.WriteBack(GetCharaSaveRecord(id % kCharaCount));
  };
  ForOwnMembers(writeBack);
}

void PartyRunProgramTimers() {
  if (!g_party.started) return;
  for (int i = 0; i < g_party.slotCount; ++i) {
    const PartySlot& s = g_party.slots[i];
    if (s.memberCount <= 0) continue;
    // Goes through the standby member as well, so its programs run down while it is not playing.
    for (PartyMember* m : s.members)
      if (m) m->RunProgramTimers();
  }
}

void PartyFinishPrograms() {
  ForOwnMembers([](PartyMember& m) { m.FinishPrograms(); });
}

std::int32_t PartyMaxCombo() {
  std::uint32_t best = 0;
  // Goes through all roster characters, so a combo made in the other form or by the standby member
  // counts too. An empty roster gives 0.
  for (int r = 0; r < g_party.rosterCount; ++r) best = std::max(best, GetPartyCharacter(r)->GetAtkCtrl().GetMaxCombo());
  return static_cast<std::int32_t>(best);
}

void PartyRelease() {
  // Done first, so that the camera is not left following a character that is about to be released.
  if (g_party.camera && g_party.camera->GetFollowTarget()) {
    for (int r = 0; r < kPartySlotCount; ++r)
      if (g_party.camera->GetFollowTarget() == GetPartyCharacter(r)) g_party.camera->SetFollowTarget(nullptr, 0);
  }
  for (int i = 0; i < kPartySlotCount; ++i) {
    CStoryPlayable* c = GetPartyCharacter(i);
    c->SetBrain(nullptr);
    c->Release();
    GetPartyBrain(i)->Release();
    GetPartyBrain(i)->SetOwner(nullptr);
    g_party.members[i].Clear(false);
    // localSlot stays set after the release; the empty count is what makes the queries through it
    // return null.
    g_party.slots[i].memberCount = 0;
    g_party.slots[i].active = g_party.slots[i].standby = nullptr;
  }
  // Comes after the characters have been released, since these sets hold the data they were built
  // from.
  ReleaseResourceSets();
  ClearTables();
  g_party.rosterCount = 0;
  g_party.entryCount = 0;
  g_party.started = false;
  // The next party needs PartySetCameraManager again before it is created.
  g_party.camera = nullptr;
}

// ---- queries ----

bool PartySlotIsActive(int i) {
  const PartySlot* s = ValidSlot(i);
  return s && s->memberCount > 0;
}

CCharacter* PartySlotGetCast(int i) { return SlotCharacter(ValidSlot(i)); }

int PartySlotIndexOfCast(const CCharacter* cast) {
  if (!cast) return -1;
  // Only active characters are compared, so a standby member's character gives -1.
  for (const PartySlot& s : g_party.slots)
    if (SlotCharacter(&s) == cast) return s.slotIndex;
  return -1;
}

CCharacter* PartyCastOfSlotIndex(int i) {
  if (i < 0) return nullptr;
  for (const PartySlot& s : g_party.slots)
    if (s.slotIndex == i && s.memberCount > 0) return SlotCharacter(&s);
  return nullptr;
}

CStoryPlayable* GetPlayerCharacterArray() { return GetPartyCharacter(0); }
CStoryPlayable* GetLocalStoryPlayer() { return SlotCharacter(g_party.localSlot); }
CCharacter* GetLocalPlayerCast() { return GetLocalStoryPlayer(); }

int GetLocalPlayerCharaIndex(bool fold) {
  const CStoryPlayable* c = GetLocalStoryPlayer();
  if (!c) return -1;
  const int id = FindCharaId(static_cast<NameKey>(c->GetCharaHash()));
  // Folding maps 14 to 0 and 15 to 1 and leaves 0-13, and the -1 of an unknown hash, as they are.
  return fold && id > 13 ? id - 14 : id;
}

CStoryPlayable* PartyMember0Character() { return g_party.members[0].GetCharacter(); }
CStoryPlayable* PartyMember1Character() {
  return g_party.entryCount >= 2 ? g_party.members[1].GetCharacter() : nullptr;
}

PartyMember* PartyGetLocalMember() {
  return g_party.localSlot && g_party.localSlot->memberCount > 0 ? g_party.localSlot->active : nullptr;
}
PartyMember* PartyGetMember(int m) { return m >= 0 && m < kPartySlotCount ? &g_party.members[m] : nullptr; }
const PartySlot* PartyGetSlot(int i) { return ValidSlot(i); }
int PartyRosterCount() { return g_party.rosterCount; }
const RosterRecord* PartyRosterRecord(int r) {
  return r >= 0 && r < g_party.rosterCount ? &g_party.roster[r] : nullptr;
}
int PartyEntryCount() { return g_party.entryCount; }
const PartyEntry* PartyGetEntry(int m) { return m >= 0 && m < g_party.entryCount ? &g_party.entries[m] : nullptr; }
CBrainPad* PartyGetBrain(int i) { return GetPartyBrain(i); }
bool PartyIsStarted() { return g_party.started; }

bool PartyIsWiped() {
  // While the local slot stands nobody else matters, and offline its state is the whole answer
  // because that slot holds the entire party.
  if (!PartySlotIsWiped(g_party.localSlot->slotIndex)) return false;
  if (!GetOnlineFlag()) return true;
  // This machine's player is always in its own quest, whatever the room's
  // member table says (it may not list anyone yet); the others count by
  // their presence and the down byte of their last record of this quest.
  for (int i = 0; i < kPartySlotCount; ++i) {
    if (&g_party.slots[i] == g_party.localSlot || !IsNetMemberPresent(i)) continue;
    // One remote member still up is enough to keep the quest going.
    if (!PartyRemoteMemberDown(i)) return false;
  }
  return true;
}

void PartyApplyQuestFlags() {
  // Starts at 1, so flag 0 is not passed on here. Switches that are off are passed too, which lets
  // a repeated call take an option back.
  for (int k = 1; k < kQuestOptionFlags; ++k)
    for (PartyMember& m : g_party.members) m.ApplyQuestFlag(k, QuestOptionFlag(k));
}

void PartyGrantFormChange() {
  if (GetOnlineFlag()) return;
  for (int m = 0; m < g_party.entryCount; ++m) {
    PartyMember& member = g_party.members[m];
    CStoryPlayable* first = member.GetForm(0);
    // A member who can already change form is skipped, so calling this again does not add the
    // gauge a second time.
    if (!first || first->TestFlagB(kPartnerBit)) continue;
    for (int f = 0; f < 2; ++f)
      if (CStoryPlayable* form = member.GetForm(f)) {
        form->SetFlagB(kPartnerBit);
        form->AddSpecialGauge(100.0f);
      }
  }
}

void PartySetBrainMode7() { GetPartyBrain(0)->SetMode(kPadMenuOpen); }
void PartySetBrainMode0() { GetPartyBrain(0)->SetMode(kPadNormal); }

void PartyAddResultFloat(float x) { g_party.resultFloat += x; }
void PartyCountDefeat() {
  // Stops counting at the cap and does not wrap round; further defeats in the same frame are
  // dropped.
  if (g_party.defeats < kPartyDefeatCap) ++g_party.defeats;
}

// ---- the party's own tables ----

PartySlot* PartyEditSlot(int i) { return ValidSlot(i); }
PartySlot* PartyLocalSlot() { return g_party.localSlot; }
int PartyLocalSlotIndex() { return g_party.localSlot ? g_party.localSlot->slotIndex : 0; }
CameraManager* PartyGetCameraManager() { return g_party.camera; }

PartyMember* PartyActiveMemberEntry(int m) {
  return m >= 0 && m < kPartySlotCount ? g_party.activeMembers[m] : nullptr;
}
CStoryPlayable* PartyActiveCharacterEntry(int m) {
  return m >= 0 && m < kPartySlotCount ? g_party.activeCharacters[m] : nullptr;
}

// Member and character are set together so that the two tables agree; a null member clears both.
void PartySetActiveEntry(int m, PartyMember* member) {
  if (m < 0 || m >= kPartySlotCount) return;
  g_party.activeMembers[m] = member;
  g_party.activeCharacters[m] = member ? member->GetCharacter() : nullptr;
}

void PartyRefreshActiveCharacters(const PartySlot& s) {
  // Offline entry 0 is the active character and entry 1 the standby one, whichever party members
  // they are, so a switch swaps the two.
  if (!GetOnlineFlag()) {
    g_party.activeCharacters[0] = s.active ? s.active->GetCharacter() : nullptr;
    if (s.memberCount > 1 && s.standby) g_party.activeCharacters[1] = s.standby->GetCharacter();
    return;
  }
  // Online the entries are packed, so the slot's entry is found by its active member and not by
  // the slot's number.
  for (int m = 0; m < kPartySlotCount; ++m)
    if (g_party.activeMembers[m] && g_party.activeMembers[m] == s.active)
      g_party.activeCharacters[m] = s.active->GetCharacter();
}

// ---- camera target ----

void PartyResetCameraTarget() { g_party.cameraTarget = 0; }

void PartyCycleCameraTarget(bool forward) {
  int i = g_party.cameraTarget;
  for (int step = 0; step <= kCameraCycleSteps; ++step) {
    // Going back adds 3 and not -1, which keeps the remainder from turning negative: from 0 the
    // next is 3. If only the current slot is active, the search comes round to it again.
    i = forward ? (i + 1) % kPartySlotCount : (i + kPartySlotCount - 1) % kPartySlotCount;
    if (PartySlotIsActive(i)) break;
  }
  g_party.cameraTarget = i;
}

void PartySetCameraTargetMode(bool bone) { g_party.cameraTargetBone = bone; }
int PartyGetCameraTargetIndex() { return g_party.cameraTarget; }

bool PartyGetCameraTargetPoint(Vec4* out) { return PartyGetCameraTargetPoint(out, g_party.cameraTargetBone); }

bool PartyGetCameraTargetPoint(Vec4* out, bool bone) {
  if (!out) return false;
  // Offline the party stands in slot 0, so the chosen target counts only online.
  const PartySlot* s = &g_party.slots[GetOnlineFlag() ? g_party.cameraTarget : 0];
  // The chosen player may have left since the last cycle; the view then falls back to the local
  // slot.
  if (s->memberCount <= 0) s = g_party.localSlot;
  CStoryPlayable* c = SlotCharacter(s);
  if (!c) return false;
  if (bone) {
    // A model without this bone falls through to the character's position.
    const int node = c->FindBoneByName(2, "thorax");
    if (node >= 0) {
      Mat44 m;
      c->GetModelNodeMatrix(m, 2, node);
      *out = Vec4(m.r[3].x, m.r[3].y, m.r[3].z, 1.0f);
      return true;
    }
  }
  *out = *c->GetPosition();
  return true;
}

// ---- the stage's hooks ----

namespace {
void HookCreate(CameraManager* camera) {
  // Set first because PartyCreate hands the camera manager to every brain and character.
  PartySetCameraManager(camera);
  PartyCreate();
}
// A paused stage holds its party where it is.
void HookAnimateSlot(int slot) {
  if (!IsStageFrozen()) PartyAnimateSlot(slot);
}
void HookPlaceAndStart() {
  Vec4 position(0, 0, 0, 0), rotation(0, 0, 0, 0);
  // A stage without a "Start" event starts the party at the origin.
  GetEventCtrl().FindStartTransform(&position, &rotation);
  // Placing comes before starting: PartyStart turns the camera by the local slot's start rotation
  // and spawns the characters.
  PartyPlaceAtStart(position, rotation);
  PartyStart();
}
}  // namespace

// Connects the stage to the party. Hooks that need a camera, a freeze test or the start event go
// through the small wrappers above; fields of `hooks` not named here keep their values.
void FillPartyStageHooks(StagePartyHooks* hooks) {
  hooks->reset = PartyReset;
  hooks->buildRoster = PartyBuildRoster;
  hooks->attachData = PartyBindResources;
  hooks->create = HookCreate;
  hooks->placeAndStart = HookPlaceAndStart;
  hooks->storeStep = PartySetAnimStep;
  hooks->slotPass1 = HookAnimateSlot;
  hooks->sharedUpdate = PartyUpdate;
  hooks->endQuest = PartyFinishPrograms;
  hooks->release = PartyRelease;
  hooks->isAllDown = PartyIsWiped;
  hooks->writeRecords = PartyWriteBackProgress;
  hooks->reapplyOptions = PartyApplyQuestFlags;
  hooks->bestCombo = PartyMaxCombo;
  hooks->slotIsActive = PartySlotIsActive;
  hooks->lateUpdate = PartyFeedHud;
  hooks->playLocalActionVoice = PartyPlayLocalActionVoice;
  hooks->copyState = PartyLoadLocalNetState;
  hooks->applyState = PartyStoreRemoteNetState;
}
