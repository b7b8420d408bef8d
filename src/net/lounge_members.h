#pragma once
// The four room members' characters on their stands. Each follows the party
// setup of its member slot: a member whose character or form changed is
// rebuilt (its slot's player resources released and requested anew, then a
// load job of kind 7 says when they are in), the same setup again changes
// nothing, and a slot that empties hides its character without a load.
#include <cstdint>

#include "core/math.h"
#include "gamedata/game_record.h"
#include "gamedata/play_state.h"
#include "net/room_stage.h"

namespace net {

constexpr int kLoungeMembers = 4;

// One member's character as the room keeps it.
struct LoungeMemberState {
  bool shown = false;    // a character is set for the slot
  bool reload = false;   // a rebuild was asked for
  bool loading = false;  // its resources are loading
  bool stepped = false;  // the model was stepped at least once
  bool placed = false;   // the late update ran at least once
  CharaBuildRecord build{};
  FormHalf form{};
};

// What the members do to their characters and the character resources.
class LoungeMemberPort {
 public:
  virtual ~LoungeMemberPort() = default;
  // The character drops its models and motions.
  virtual void ReleaseCharacter(int slot) = 0;
  // The slot's player resources are let go.
  virtual void ReleaseResources(int slot) = 0;
  // The slot's player resources for the build, and the job that says when
  // they are in.
  virtual void RequestResources(int slot, const CharaBuildRecord& build) = 0;
  // Builds the character from the loaded resources and steps it once.
  virtual void CreateCharacter(int slot) = 0;
  // Stands the character at the yaw and place and steps it once.
  virtual void PlaceCharacter(int slot, float yaw, const Vec4& position) = 0;
  // Moves it with its stand as the stage turns.
  virtual void MoveCharacter(int slot, float yaw, const Vec4& position) = 0;
  // The per-frame model step and the late update of a built character.
  virtual void StepCharacter(int slot, float step) = 0;
  virtual void AnimateCharacter(int slot) = 0;
};

class LoungeMembers final : public RoomStandCharas {
 public:
  explicit LoungeMembers(LoungeMemberPort* port) : port_(port) {}

  // Every member hidden, nothing loading, no setup remembered.
  void Reset();
  // Forgets member i's setup so that the next sync rebuilds it.
  void ForgetSetup(int slot);
  // Follows member i's party setup (its build and form): see the header.
  void Sync(int slot, const CharaBuildRecord& build, const FormHalf& form);
  // The kind-7 job of the slot finished and the load queue is empty: the
  // character is built.
  void LoadFinished(int slot);
  // The per-frame update (model step, then late update) of the built members.
  void Update(float step);

  bool Loading(int slot) const { return Valid(slot) && members_[slot].loading; }
  // Shown, not loading, no rebuild waiting, stepped and placed.
  bool ReadyToDraw(int slot) const;
  const LoungeMemberState& state(int slot) const { return members_[slot]; }

  // The stands' view.
  bool Present(int slot) const override { return Valid(slot) && members_[slot].shown; }
  bool Busy(int slot) const override { return Valid(slot) && (members_[slot].loading || members_[slot].reload); }
  void PutOn(int slot, float yaw, const Vec4& position, float appear_frames) override;
  // A built member follows its stand every frame.
  void Follow(int slot, float yaw, const Vec4& position);

 private:
  static bool Valid(int slot) { return slot >= 0 && slot < kLoungeMembers; }
  void Release(int slot);

  LoungeMemberPort* port_;
  LoungeMemberState members_[kLoungeMembers];
};

}  // namespace net
