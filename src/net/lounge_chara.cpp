/*
 * Carries out the room members' requests on real story players, one player per member slot. A
 * rebuild starts in RequestResources, which clears the slot's loaded flag and queues a job; once
 * the flag is set and the loader is idle, LoadDone answers true and CreateCharacter can build from
 * the slot's resource set. The flags are atomic because the job marks them on the load thread
 * while the main update reads them. BuildLoungeCharacter does the actual build and also works on a
 * player outside the member slots.
 */
#include "net/lounge_chara.h"

#include <atomic>

#include "asset/load_queue.h"
#include "base/log.h"
#include "chara/chara_resources.h"
#include "chara/party/story_playable.h"
#include "net/net_play.h"

namespace net {

namespace {

CStoryPlayable g_charas[kLoungeMembers];
// Set by the load thread's kind-7 job, read on the main update.
std::atomic<bool> g_loaded[kLoungeMembers];

bool ValidSlot(int slot) { return slot >= 0 && slot < kLoungeMembers; }

class GameLoungePort final : public LoungeMemberPort, public RoomSceneCharas {
 public:
  // A character holds its tables from the character's set-up to its release.
  void ReleaseCharacter(int slot) override {
    if (!ValidSlot(slot) || !set_up_[slot]) return;
    CStoryPlayable& c = g_charas[slot];
    c.Release();
    c.SetCharaData(nullptr);
    set_up_[slot] = bodies_[slot] = false;
  }
  void ReleaseResources(int slot) override { ReleasePlayerSet(slot); }
  void RequestResources(int slot, const CharaBuildRecord& build) override {
    // Cleared before the job is queued: clearing it afterwards could wipe out a mark the load
    // thread had already made, and LoadDone would stay false.
    g_loaded[slot] = false;
    if (RequestCharaResourcesAt(slot, build) < 0)
      LOG_ERROR("net", "room member %d: no resource set for its character", slot);
    if (!QueueLoungeMemberSetup(slot)) {
      LOG_ERROR("net", "room member %d: its load job could not be queued", slot);
      // With no job queued nothing else would set the flag for this request, and the member would
      // stay loading; set here, the member goes on to be built.
      g_loaded[slot] = true;
    }
  }
  void CreateCharacter(int slot) override {
    ReleaseCharacter(slot);
    // Set even when the build gives no body, because the player was initialised all the same and
    // ReleaseCharacter goes by this flag.
    set_up_[slot] = true;
    bodies_[slot] = BuildLoungeCharacter(g_charas[slot], GetCharaSet(slot));
    // A member whose resources did not load still stands, without a body.
    if (!bodies_[slot]) LOG_ERROR("net", "room member %d's character has no body", slot);
    StepCharacter(slot, 1.0f);
  }
  void PlaceCharacter(int slot, float yaw, const Vec4& position) override {
    MoveCharacter(slot, yaw, position);
    StepCharacter(slot, 1.0f);
  }
  void MoveCharacter(int slot, float yaw, const Vec4& position) override {
    CStoryPlayable& c = g_charas[slot];
    c.SetRotation(Vec4(0.0f, yaw, 0.0f, 0.0f));
    c.SetPosition(position);
    // Outside a stage nothing else builds its world matrix.
    c.UpdateWorldMatrix();
  }
  void StepCharacter(int slot, float step) override {
    if (bodies_[slot]) g_charas[slot].UpdateModels(step);
  }
  void AnimateCharacter(int slot) override {
    if (!bodies_[slot]) return;
    g_charas[slot].ApplyPoses();
    g_charas[slot].Slot7();
    // The head, the weapons and the accessories ride on the posed bones, as
    // in a quest.
    g_charas[slot].Slot11();
  }

  bool LoadDone(int slot) const override { return ValidSlot(slot) && g_loaded[slot] && ::LoaderIdle(); }
  void PartySetup(int slot, CharaBuildRecord* build, FormHalf* form) const override {
    MakePartyCharaBuild(build, slot);
    GetPartySetupForm(form, slot);
  }
  void Draw(int slot, const Mat44& view, const Mat44& proj) override {
    if (bodies_[slot]) g_charas[slot].Draw(view, proj);
  }

 private:
  bool set_up_[kLoungeMembers] = {};
  bool bodies_[kLoungeMembers] = {};
};

GameLoungePort& Port() {
  static GameLoungePort port;
  return port;
}

}  // namespace

bool BuildLoungeCharacter(CStoryPlayable& c, const CharaResourceSet* set) {
  const CharaData* data = set ? &set->data : nullptr;
  // The first motion is required: a set without it is treated like no set at all, and only Init
  // and the resets at the end run.
  CKmo* idle = data ? const_cast<CKmo*>(data->motionLookup.motions[0][0]) : nullptr;
  bool body = false;
  c.Init();
  if (data && idle) {
    c.SetCharaData(data);
    c.BindParts();
    c.SetUp(static_cast<std::uint32_t>(set->request.key), nullptr, nullptr);
    if (ModelObject* model = c.LoadedModel(c.GetMainModelSlot())) {
      model->PlayMotion(idle, true);
      c.CreateAccessoryModels();
      body = true;
    }
  }
  c.SetKind(0);
  c.ResetStats(0);
  c.Reset();
  c.ClearStateBit(8);
  return body;
}

LoungeMembers& GameLoungeMembers() {
  static LoungeMembers members(&Port());
  return members;
}

RoomSceneCharas& GameRoomSceneCharas() { return Port(); }

// An invalid slot answers with slot 0's character, since a reference has to refer to something.
const CStoryPlayable& LoungeMemberCharacter(int slot) { return g_charas[ValidSlot(slot) ? slot : 0]; }

void MarkLoungeMemberLoaded(int slot) {
  if (ValidSlot(slot)) g_loaded[slot] = true;
}

}  // namespace net
