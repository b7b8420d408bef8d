/*
 * Keeps each member's character in step with its party setup. Sync compares the setup with the
 * remembered one and starts a rebuild through the port, LoadFinished has the character built, and
 * Update then steps and animates it each frame. The flags in the member's state mark how far it
 * has come and hold back the calls that need a later stage.
 */
#include "net/lounge_members.h"

#include <cstring>

namespace net {

void LoungeMembers::Reset() {
  for (int i = 0; i < kLoungeMembers; ++i) Release(i);
}

void LoungeMembers::Release(int slot) {
  port_->ReleaseCharacter(slot);
  members_[slot] = LoungeMemberState{};
}

// Only the remembered setup goes; with shown false, the next Sync counts a build with a nonzero
// key as changed, even an identical one.
void LoungeMembers::ForgetSetup(int slot) {
  if (!Valid(slot)) return;
  members_[slot].build = CharaBuildRecord{};
  members_[slot].form = FormHalf{};
  members_[slot].shown = false;
}

void LoungeMembers::Sync(int slot, const CharaBuildRecord& build, const FormHalf& form) {
  if (!Valid(slot)) return;
  LoungeMemberState& m = members_[slot];
  // A rebuild under way finishes before the next change is looked at.
  if (m.reload || m.loading) return;
  if (build.key == 0) {
    // The slot emptied: the character goes, nothing is loaded.
    if (m.shown) Release(slot);
    return;
  }
  // Of the build only the key is compared, while the form is compared byte by byte.
  const bool changed = !m.shown || m.build.key != build.key || std::memcmp(&m.form, &form, sizeof form) != 0;
  if (!changed) return;
  // The character lets go of its models before the resources they came from.
  Release(slot);
  port_->ReleaseResources(slot);
  m.shown = true;
  m.reload = true;
  m.loading = true;
  m.build = build;
  m.form = form;
  port_->RequestResources(slot, build);
}

void LoungeMembers::LoadFinished(int slot) {
  if (!Valid(slot) || !members_[slot].loading) return;
  LoungeMemberState& m = members_[slot];
  m.loading = false;
  m.reload = false;
  port_->CreateCharacter(slot);
  m.stepped = true;
}

void LoungeMembers::Update(float step) {
  for (int i = 0; i < kLoungeMembers; ++i) {
    LoungeMemberState& m = members_[i];
    if (!m.shown || m.loading || m.reload || !m.stepped) continue;
    // The first update after a build only animates, because CreateCharacter has already stepped
    // the model once; from the second update on it does both.
    if (m.placed) port_->StepCharacter(i, step);
    port_->AnimateCharacter(i);
    m.placed = true;
  }
}

bool LoungeMembers::ReadyToDraw(int slot) const {
  if (!Valid(slot)) return false;
  const LoungeMemberState& m = members_[slot];
  return m.shown && !m.loading && !m.reload && m.stepped && m.placed;
}

void LoungeMembers::Follow(int slot, float yaw, const Vec4& position) {
  if (!Valid(slot) || !members_[slot].stepped || Busy(slot)) return;
  port_->MoveCharacter(slot, yaw, position);
}

void LoungeMembers::PutOn(int slot, float yaw, const Vec4& position, float) {
  // Testing stepped also covers a rebuild under way, since Release clears it and LoadFinished sets
  // it again.
  if (!Valid(slot) || !members_[slot].stepped) return;
  port_->PlaceCharacter(slot, yaw, position);
}

}  // namespace net
