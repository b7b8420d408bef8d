// The scene's pictures and sounds: the portraits, mobs and backgrounds the
// script names, loaded before it plays; the portrait commands and the timed
// picture changes the interpreter leaves; the background change; the twelve
// sound slots and the message voice with its lip sync.
#include <algorithm>
#include <cstring>

#include "adv/adv_scene.h"
#include "adv/adv_script.h"
#include "base/log.h"
#include "gamedata/system_record.h"
#include "graphics/camera/camera_manager.h"
#include "portrait/portrait_system.h"
#include "sound/sound_layer.h"

namespace {

constexpr int kMusicFadeFrames = 60;  // 30 frames at the doubled rate
// The three ranges split the one sounds array, each end exclusive: 0-1 music, 2-9 effects, 10-11
// voice. ServeVoice walks from kMusicFirst to kEffectEnd in a single loop, so music and effects
// must stay next to each other.
constexpr int kEffectFirst = 2, kEffectEnd = 10;
constexpr int kMusicFirst = 0, kMusicEnd = 2;
constexpr int kVoiceFirst = 10, kVoiceEnd = 12;

// The backgrounds that pan over a tall picture.
bool ScrollsBackground(int number) { return number == 21 || number == 24; }

// A name beginning with "jin" is a jingle, save the plain opening jingle.
bool IsJingle(const char* name) { return std::strncmp(name, "jin", 3) == 0 && std::strcmp(name, "jin01") != 0; }

// A handle of -1 is the mark for "no sound", which the handle < 0 tests look for. Volume counts in
// percent, so 100 is full, and verb -1 matches none of the three verbs ServeDirtySlots runs.
void ResetSlot(AdvSoundSlot& s) {
  s = AdvSoundSlot{};
  s.handle = -1;
  s.volume = 100;
  s.verb = -1;
  s.loops = 1;
}

// For a stop, the slot's time is the length of the fade. The handle stays in the slot, because
// ServeVoice needs it to see when the sound has died away and the slot can be freed.
void StopSlot(const AdvSoundSlot& s) {
  if (s.handle < 0) return;
  if (s.time <= 0)
    StopVoiceIndexNow(s.handle);
  else
    StopVoiceIndex(s.handle, s.time);
}

// Turns percent into a fraction: 80 gives 0.8, and a negative volume counts as 0. There is no
// upper limit here.
void SetSlotVolume(const AdvSoundSlot& s) {
  if (s.handle >= 0) SetVoiceIndexVolume(s.handle, static_cast<float>(std::max(s.volume, 0)) / 100.0f);
}

// Leaves the slots themselves as they are: a faded slot keeps its handle and name until ServeVoice
// finds the sound inactive and resets it.
void FadeGroup(AdvSoundSlot* slots, int first, int end, int frames) {
  for (int i = first; i < end; ++i) {
    if (slots[i].handle < 0) continue;
    if (frames <= 0)
      StopVoiceIndexNow(slots[i].handle);
    else
      StopVoiceIndex(slots[i].handle, frames);
  }
}

// Runs each dirty slot of a group once through its verb: 0 play, 1 stop,
// 2 volume.
template <typename Play, typename Stop, typename Volume>
void ServeDirtySlots(AdvRequests& q, AdvSoundGroup group, int first, int end, Play&& play, Stop&& stop,
                     Volume&& volume) {
  if (q.CountDirtySounds(group) == 0) return;
  for (int i = first; i < end; ++i) {
    AdvSoundSlot& s = q.sounds[i];
    if (!s.dirty) continue;
    // Cleared before the verb runs, so a request is carried out once. A slot with any other verb
    // is dropped here without effect.
    s.dirty = 0;
    if (s.verb == 0)
      play(s);
    else if (s.verb == 1)
      stop(s);
    else if (s.verb == 2)
      volume(s);
  }
}

// The slots one lip-sync target moves: a slot 0-25 alone or a group code.
int LipSyncSlots(int target, int* out) {
  // The row is -10 minus the target, so -10 picks the first row and -17 the last; -12, for
  // example, gives row 2 and the slots 0 and 2. The -1 ends a row and must be there, since the
  // places after it are filled with zeros, which would read as slot 0. The longest row has seven
  // slots, so the caller's array of eight is large enough.
  static constexpr int kGroups[8][8] = {
      {0, 1, 3, 6, 7, 8, 9, -1}, {4, 5, -1}, {0, 2, -1}, {6, 7, 0, -1}, {8, 9, -1}, {6, 7, -1}, {2, 12, -1}, {2, 5, -1},
  };
  if (target >= 0 && target < AdvController::kCharacterSlots) {
    out[0] = target;
    return 1;
  }
  // Any other value, such as the -1 of a line without a speaker, moves no mouth.
  if (target > -10 || target < -17) return 0;
  int n = 0;
  for (const int slot : kGroups[-10 - target]) {
    if (slot < 0) break;
    out[n++] = slot;
  }
  return n;
}

}  // namespace

// ---------------------------------------------------------------- loading

int AdvController::AllocPortraits() {
  // Scan entries past the tenth get no portrait. The lookups stop at portraitCount_, so commands
  // for such a pose find nothing and are passed over.
  portraitCount_ = std::min(GetAdvScript().Requests().CountPortraitScan(), kMaxPortraits);
  for (int i = 0; i < portraitCount_; ++i) portraits_[i].Init();
  return portraitCount_;
}

int AdvController::AllocBackgrounds() {
  backgroundCount_ = GetAdvScript().Requests().CountBackgroundScan();
  for (int i = 0; i < backgroundCount_; ++i) backgrounds_[i].Init();
  return backgroundCount_;
}

int AdvController::AllocMobs() {
  mobCount_ = GetAdvScript().Requests().CountMobScan();
  for (int i = 0; i < mobCount_; ++i) mobs_[i].Init();
  return mobCount_;
}

bool AdvController::RequestPortrait(int i) {
  if (i < 0 || i >= portraitCount_) return false;
  // Scan entry i and portrait i belong together. FindPortrait relies on this: it searches the scan
  // table and returns the index for portraits_. Backgrounds and mobs are paired with their tables
  // in the same way.
  const AdvPortraitScan& e = GetAdvScript().Requests().portraitScan[i];
  AdvPortrait& p = portraits_[i];
  p.Init();
  p.SetAnimated(IsAnimatedScene());
  if (p.Request(e.chara, e.poseKey, i)) return true;
  LOG_WARN("adv", "no portrait MP%02d POSE%02d", e.chara, e.poseKey);
  return false;
}

void AdvController::BuildPortrait(int i) {
  if (i < 0 || i >= portraitCount_ || portraits_[i].Tag() < 0) return;
  portraits_[i].Build();
}

bool AdvController::RequestBackground(int i) {
  if (i < 0 || i >= backgroundCount_) return false;
  backgrounds_[i].Init();
  const int number = GetAdvScript().Requests().backgroundScan[i].number;
  if (backgrounds_[i].RequestBackground(number)) return true;
  LOG_WARN("adv", "no background picture %04d", number);
  return false;
}

bool AdvController::RequestMob(int i) {
  if (i < 0 || i >= mobCount_) return false;
  mobs_[i].Init();
  const int number = GetAdvScript().Requests().mobScan[i].number;
  if (mobs_[i].RequestMob(number)) return true;
  LOG_WARN("adv", "no mob picture %03d", number);
  return false;
}

void AdvController::ReleasePictures() {
  for (int i = 0; i < backgroundCount_; ++i) backgrounds_[i].Release();
  for (int i = 0; i < mobCount_; ++i) mobs_[i].Release();
  for (int i = 0; i < portraitCount_; ++i) portraits_[i].Release();
  // The counts are the limits of the loops above, so they may be zeroed only after the releases.
  // With them at 0 the lookups return -1 and nothing reaches a released picture.
  backgroundCount_ = mobCount_ = portraitCount_ = 0;
  speakingCount_ = 0;
  currentBg_ = -1;
}

bool AdvController::IsAnimatedScript(const char* name) {
  static constexpr const char* kStill[] = {"adv306",   "adv306_2", "adv308",  "adv308_2",
                                           "adv308_3", "adv308_4", "adv308_5"};
  // A missing name counts as animated. The names are compared whole, so a script that merely
  // begins with a listed name is animated too.
  if (!name) return true;
  for (const char* still : kStill)
    if (std::strcmp(name, still) == 0) return false;
  return true;
}

bool AdvController::IsAnimatedScene() const { return IsAnimatedScript(GetAdvScript().CurrentName()); }

// ---------------------------------------------------------------- lookups

int AdvController::FindPortrait(int slot, int poseKey) const {
  // If the scan table holds the same slot and pose twice, the first entry is the one used.
  const AdvRequests& q = GetAdvScript().Requests();
  for (int i = 0; i < portraitCount_; ++i)
    if (q.portraitScan[i].slot == slot && q.portraitScan[i].poseKey == poseKey) return i;
  return -1;
}

int AdvController::FindSlotPortrait(int slot) const {
  // The slot number comes straight from script requests and indexes slots_, so it must be checked
  // here. The search uses the pose last recorded for the slot, whether or not the slot is active.
  if (slot < 0 || slot >= kCharacterSlots) return -1;
  return FindPortrait(slot, slots_[slot].poseKey);
}

void AdvController::SelectSlotPortrait(int slot, int poseKey) {
  const AdvRequests& q = GetAdvScript().Requests();
  // Keeps one pose per character on screen by hiding the slot's other portraits. A pose that was
  // not loaded would hide them all, which is why the callers look the portrait up first.
  for (int i = 0; i < portraitCount_; ++i) {
    if (q.portraitScan[i].slot != slot) continue;
    const bool chosen = q.portraitScan[i].poseKey == poseKey;
    portraits_[i].SetVisible(chosen);
    // A pose that goes out of use gives up its window, so that it does not keep one attached while
    // another pose is shown.
    if (!chosen) portraits_[i].AttachWindow(nullptr);
  }
}

void AdvController::RefreshPortraits() {
  for (int i = 0; i < portraitCount_; ++i)
    if (portraits_[i].Visible()) portraits_[i].ReapplyPartSet();
}

int AdvController::FindMob(int number) const {
  const AdvRequests& q = GetAdvScript().Requests();
  for (int i = 0; i < mobCount_; ++i)
    if (q.mobScan[i].number == number) return i;
  return -1;
}

int AdvController::FindBackground(int number) const {
  const AdvRequests& q = GetAdvScript().Requests();
  for (int i = 0; i < backgroundCount_; ++i)
    if (q.backgroundScan[i].number == number) return i;
  return -1;
}

// ---------------------------------------------------------------- requests

void AdvController::ServePortraitCommands() {
  AdvRequests& q = GetAdvScript().Requests();
  if (q.CountPortraitCommands() == 0) return;
  for (AdvPortraitCommand& c : q.portraits) {
    if (!c.inUse) continue;
    const bool slotOk = c.slot >= 0 && c.slot < kCharacterSlots;
    if (slotOk && c.kind == kAdvShowPortrait) {
      const int p = FindPortrait(c.slot, c.poseKey);
      if (p >= 0) {
        portraits_[p].PlaceAtSlot(c.placement, c.transition, c.frames);
        SelectSlotPortrait(c.slot, c.poseKey);
        // Recording the pose is what lets later hide, move and queue entries find this portrait,
        // since they name only the slot.
        slots_[c.slot] = {c.poseKey, portraits_[p].CurrentPartSet(), c.placement, 1};
      }
    } else if (slotOk && c.kind == kAdvHidePortrait) {
      const int p = FindSlotPortrait(c.slot);
      if (p >= 0) {
        portraits_[p].StartTransition(c.transition, c.frames);
        // The slot counts as inactive as soon as the transition starts, so ServeVoice gives it no
        // lip sync while it leaves. Its pose stays recorded, and queued changes can still find the
        // portrait.
        slots_[c.slot].active = 0;
      }
    } else if (slotOk && c.kind == kAdvMovePortrait) {
      const int p = FindSlotPortrait(c.slot);
      if (p >= 0) {
        portraits_[p].MoveTo(c.placement, c.frames);
        // Kept so that a pose chosen later by the variant queues appears at the new place.
        slots_[c.slot].placement = c.placement;
      }
    }
  }
  // Clears the whole list, including commands whose portrait was not found; they are not tried
  // again.
  q.ResetPortraitCommands();
}

void AdvController::ServeMobCommands() {
  AdvRequests& q = GetAdvScript().Requests();
  if (q.CountMobCommands() == 0) return;
  for (const AdvMobCommand& c : q.mobs)
    if (c.inUse && FindMob(c.mob) >= 0 && c.kind == kAdvShowMob) ShowWindows();
  q.ResetMobCommands();
}

void AdvController::ServeBackground() {
  AdvRequests& q = GetAdvScript().Requests();
  if (!q.background.requested) return;
  switch (q.background.mode) {
    case 0:
      // A picture that was not loaded gives -1, and the background is then hidden rather than left
      // showing the previous one.
      currentBg_ = FindBackground(q.background.number);
      if (currentBg_ >= 0) {
        ShowWindows();
        windows_.ShowBackground(backgrounds_[currentBg_], ScrollsBackground(q.background.number));
        windows_.SetBackgroundVisible(true);
      } else {
        windows_.SetBackgroundVisible(false);
      }
      q.ClearBackgroundRequest();
      break;
    case 1:
      std::memcpy(bgColour_, q.background.colour, sizeof bgColour_);
      // A plain colour replaces the picture, so no loaded background is current any more.
      currentBg_ = -1;
      windows_.SetBackgroundVisible(false);
      q.ClearBackgroundRequest();
      break;
    case 2: state_ = 6; break;  // the interpreter clears it when it next runs
    default: q.ClearBackgroundRequest(); break;
  }
}

// ---------------------------------------------------------------- queued changes

void AdvController::ApplyPartSetQueue(int t) {
  AdvTimedQueue& queue = GetAdvScript().Requests().partSets;
  const int k = queue.DueIndex(t);
  if (k < 0) return;
  // Entries 0 to k are due and are applied from k down. When two of them name the same slot, the
  // lower index is applied last and wins: with entries 0 and 2 both for slot 3, entry 0's part set
  // remains.
  for (int i = k; i >= 0; --i) {
    const AdvQueuedChange& e = queue.entries[i];
    const int p = FindSlotPortrait(e.slot);
    if (p < 0) continue;
    portraits_[p].ApplyPartSet(e.value, false);
    // The slot remembers the part set so that a change of pose can carry it over to the new
    // portrait.
    slots_[e.slot].partSet = e.value;
  }
  queue.RemoveDue(k);
}

void AdvController::ApplyVariantQueue(int t) {
  AdvTimedQueue& queue = GetAdvScript().Requests().variants;
  const int k = queue.DueIndex(t);
  if (k < 0) return;
  for (int i = k; i >= 0; --i) {
    const AdvQueuedChange& e = queue.entries[i];
    // The portrait is looked up by the entry's pose, not the slot's current one, because this
    // queue changes the pose. FindPortrait does not check the slot's range, so it is checked here
    // before slots_ is indexed.
    const int p = e.slot >= 0 && e.slot < kCharacterSlots ? FindPortrait(e.slot, e.poseKey) : -1;
    if (p < 0) continue;
    AdvSlotEntry& slot = slots_[e.slot];
    // The new pose takes over the old one's place, with a move of zero frames, and its part set
    // before it is made visible.
    portraits_[p].MoveTo(slot.placement, 0);
    portraits_[p].ApplyPartSet(slot.partSet, false);
    SelectSlotPortrait(e.slot, e.poseKey);
    slot.poseKey = e.poseKey;
  }
  queue.RemoveDue(k);
}

void AdvController::ApplyPoseVariantQueue(int t) {
  AdvTimedQueue& queue = GetAdvScript().Requests().poseVariants;
  const int k = queue.DueIndex(t);
  if (k < 0) return;
  for (int i = k; i >= 0; --i) {
    const AdvQueuedChange& e = queue.entries[i];
    const int p = e.slot >= 0 && e.slot < kCharacterSlots ? FindPortrait(e.slot, e.poseKey) : -1;
    if (p < 0) continue;
    AdvSlotEntry& slot = slots_[e.slot];
    AdvPortrait& portrait = portraits_[p];
    portrait.ApplyPartSet(slot.partSet, false);
    portrait.PlayMotion(e.value);
    portrait.MoveTo(slot.placement, 0);
    SelectSlotPortrait(e.slot, e.poseKey);
    slot.poseKey = e.poseKey;
    // Read back from the portrait after the motion was started, so the slot holds what the
    // portrait now reports and not the value applied above.
    slot.partSet = portrait.CurrentPartSet();
  }
  queue.RemoveDue(k);
}

void AdvController::ApplyAttachQueue(int t) {
  AdvTimedQueue& queue = GetAdvScript().Requests().attachments;
  const int k = queue.DueIndex(t);
  if (k < 0) return;
  for (int i = k; i >= 0; --i) {
    const AdvQueuedChange& e = queue.entries[i];
    const int p = FindSlotPortrait(e.slot);
    if (p < 0) continue;
    portraits_[p].AttachWindow(windows_.FindIdleEffectWindow(e.value));
  }
  queue.RemoveDue(k);
}

// The order matters when several changes for a slot fall due together. Part sets go first, so a
// pose change carries the new one along: part set 5 and pose 12 due at once end as pose 12 with
// part set 5. Windows go last, so they are attached to the pose just chosen; attached earlier,
// they would be taken away again by SelectSlotPortrait.
void AdvController::ApplyQueues(int t) {
  ApplyPartSetQueue(t);
  ApplyVariantQueue(t);
  ApplyPoseVariantQueue(t);
  ApplyAttachQueue(t);
}

bool AdvController::AnyPictureChangePending() const {
  // Voice slots and mob commands are not counted here.
  const AdvRequests& q = GetAdvScript().Requests();
  return q.CountPortraitCommands() > 0 || q.partSets.Count() > 0 || q.variants.Count() > 0 ||
         q.poseVariants.Count() > 0 || q.attachments.Count() > 0 ||
         // A held background stays requested until the interpreter runs
         // again, which it does only once nothing is pending: it is served.
         (q.background.requested && q.background.mode != 2) || q.CountDirtySounds(AdvSoundGroup::kEffects) > 0 ||
         q.CountDirtySounds(AdvSoundGroup::kMusic) > 0;
}

// ---------------------------------------------------------------- sounds

void AdvController::StopSpeaking() {
  // The list holds portrait indexes, not character slots, and they are checked against the present
  // count before use.
  for (int i = 0; i < speakingCount_; ++i)
    if (speaking_[i] >= 0 && speaking_[i] < portraitCount_) portraits_[speaking_[i]].StopMotion();
  speakingCount_ = 0;
  for (int& s : speaking_) s = -1;
}

bool AdvController::CurrentMessageRead() { return windows_.Talk().IsLineRead(); }

bool AdvController::ServeVoice() {
  AdvRequests& q = GetAdvScript().Requests();
  bool busy = false;
  for (int i = kMusicFirst; i < kEffectEnd; ++i) {
    AdvSoundSlot& s = q.sounds[i];
    if (s.handle < 0) {
      // Served without starting a sound (skipped, or no such cue): nothing
      // will end to free it, and a kept name would hold the slot for the
      // rest of the scene.
      if (!s.dirty && s.name[0]) ResetSlot(s);
      continue;
    }
    // An ended sound frees its slot. A sound that still plays makes the result true only if its
    // verb is 1, which means a stop that is fading or a jingle; ordinary music and effects do not
    // count.
    if (!IsVoiceIndexActive(s.handle)) {
      ResetSlot(s);
    } else if (s.verb == 1) {
      busy = true;
    }
  }
  // A voice slot has no sound of its own: its line goes to the message voice.
  // Served, it is free again once its line no longer sounds (played out,
  // skipped or replaced by a later line).
  for (int i = kVoiceFirst; i < kVoiceEnd; ++i) {
    AdvSoundSlot& s = q.sounds[i];
    if (s.dirty || !s.name[0]) continue;
    if (i == voiceSlot_ && IsVoiceBusy()) continue;
    if (i == voiceSlot_) voiceSlot_ = -1;
    ResetSlot(s);
  }
  SoundHandle* handle = GetAdvVoiceHandle();
  if (pendingVoiceSet_) {
    // While the handle is still sounding, the new line stays pending and is tried again on the
    // next call.
    if (!IsSoundHandlePlaying(handle)) {
      if (pendingVoice_[0]) {
        PlayAdvVoice(pendingVoice_, handle);
        windows_.Talk().SetVoiceHandle(handle);
      } else {
        windows_.Talk().SetVoiceHandle(nullptr);
      }
      if (IsSoundHandlePlaying(handle)) {
        const void* data = lipSync_.FindData(pendingVoice_);
        int slots[8];
        // The group may name characters who are not on screen, so inactive slots and slots without
        // a loaded portrait are passed over below.
        const int n = data ? LipSyncSlots(speakerIds_[1], slots) : 0;
        for (int k = 0; k < n; ++k) {
          if (!slots_[slots[k]].active) continue;
          const int p = FindSlotPortrait(slots[k]);
          if (p < 0 || speakingCount_ >= kSpeakingMax) continue;
          portraits_[p].StartLipSync(data);
          speaking_[speakingCount_++] = p;
        }
        voiceStarting_ = true;
      }
      // Cleared only now, since the lip-sync lookup needed the name. It is cleared even if nothing
      // started to play, otherwise a voice that cannot be played would be requested on every call
      // and IsVoiceBusy would stay true.
      pendingVoice_[0] = '\0';
      pendingVoiceSet_ = false;
    }
  }
  if (voiceStarting_ && (IsSoundHandleStarted(handle) || IsSoundHandlePlaying(handle))) voiceStarting_ = false;
  soundsBusy_ = busy;
  return busy;
}

void AdvController::ServeSoundSlots() {
  AdvRequests& q = GetAdvScript().Requests();
  // While skipping, or in skip-read on a line already read, effects and voice lines are not
  // started. Music starts regardless.
  const bool quiet = skip_ || (skipRead_ && CurrentMessageRead());
  const auto stopSlot = [](AdvSoundSlot& s) { StopSlot(s); };
  const auto slotVolume = [](AdvSoundSlot& s) { SetSlotVolume(s); };
  ServeDirtySlots(
      q, AdvSoundGroup::kEffects, kEffectFirst, kEffectEnd,
      [&](AdvSoundSlot& s) {
        // When quiet, the slot gets no handle but keeps its name; ServeVoice recognises that state
        // and frees it.
        if (!quiet) s.handle = PlayAdvSe(s.name, s.time);
        SetSlotVolume(s);
      },
      stopSlot, slotVolume);
  ServeDirtySlots(
      q, AdvSoundGroup::kMusic, kMusicFirst, kMusicEnd,
      [&](AdvSoundSlot& s) {
        // Both music slots are faded before the new piece starts, so the fade catches the old
        // music and not the new, and the two overlap for up to 60 frames.
        FadeGroup(q.sounds, kMusicFirst, kMusicEnd, kMusicFadeFrames);
        s.handle = PlayBgm(s.name, s.time);
        SetSlotVolume(s);
        // A jingle holds the scene's end until it has played.
        if (IsJingle(s.name)) s.verb = 1;
      },
      stopSlot, slotVolume);
  ServeDirtySlots(
      q, AdvSoundGroup::kVoice, kVoiceFirst, kVoiceEnd,
      [&](AdvSoundSlot& s) {
        // A new line replaces the old one completely: the mouths stop, then the sound, and the
        // speaker is forgotten so that the former speaker's mouth does not move to the new line.
        StopSpeaking();
        StopMessageVoice();
        speakerIds_[0] = speakerIds_[1] = -1;
        // In state 11 the line is taken even while skipping, and the state moves on to 12 below.
        if (state_ != 11 && quiet) {
          pendingVoice_[0] = '\0';
          pendingVoiceSet_ = false;
        } else {
          // Copies at most 31 characters. strncpy writes no end mark when the name fills that
          // space, so the last byte is set by hand.
          std::strncpy(pendingVoice_, s.name, sizeof pendingVoice_ - 1);
          pendingVoice_[sizeof pendingVoice_ - 1] = '\0';
          pendingVoiceSet_ = true;
          // The distance from the start of the array is the slot's index, 10 or 11. ServeVoice
          // uses it to hold this slot for as long as its line is pending or sounding.
          voiceSlot_ = static_cast<int>(&s - q.sounds);
          NextAdvVoiceHandle();
        }
        if (state_ == 11) state_ = 12;
      },
      [this](AdvSoundSlot&) { StopMessageVoice(); },
      [](AdvSoundSlot& s) {
        // A voice slot has no handle of its own, so the volume goes to the message voice, and is
        // dropped if none is playing.
        SoundHandle* h = GetAdvVoiceHandle();
        if (IsSoundHandlePlaying(h)) SetVoiceIndexVolume(h->voice, static_cast<float>(std::max(s.volume, 0)) / 100.0f);
      });
}

// A line that is requested but not yet started counts as busy, so the wait between request and
// playback does not look like the end of the voice.
bool AdvController::IsVoiceBusy() const { return pendingVoiceSet_ || IsSoundHandlePlaying(GetAdvVoiceHandle()); }

// The verbs are not changed, so a fade begun here does not by itself make ServeVoice report busy,
// unlike a stop the script asked for.
void AdvController::FadeOutEffectSlots(int frames) {
  FadeGroup(GetAdvScript().Requests().sounds, kEffectFirst, kEffectEnd, frames);
}
void AdvController::FadeOutMusicSlots(int frames) {
  FadeGroup(GetAdvScript().Requests().sounds, kMusicFirst, kMusicEnd, frames);
}
void AdvController::FadeOutVoiceSlots(int frames) {
  FadeGroup(GetAdvScript().Requests().sounds, kVoiceFirst, kVoiceEnd, frames);
}

// ---------------------------------------------------------------- draw

void AdvController::DrawPortraits() {
  if (portraitCount_ == 0) return;
  // Bands are painted in this order, later ones over earlier ones, with both ends included:
  // position 20 is drawn before 2, and 2 before 12, while 31-33 end up in front. The numbers are
  // the portraits' current positions, not the 26 character slots. Positions 28-30 are in no band
  // and are not drawn.
  static constexpr int kBands[7][2] = {{19, 23}, {0, 4}, {24, 27}, {15, 18}, {5, 9}, {10, 14}, {31, 33}};
  const CCamera* camera = GetLayoutCamera();
  for (const auto& band : kBands) {
    // Cannot overflow, because AllocPortraits caps the portrait count at the same limit.
    AdvPortrait* drawn[kMaxPortraits];
    int n = 0;
    for (int i = 0; i < portraitCount_; ++i) {
      const int slot = portraits_[i].CurrentSlot();
      if (portraits_[i].Visible() && slot >= band[0] && slot <= band[1]) drawn[n++] = &portraits_[i];
    }
    if (n >= 2)
      std::stable_sort(drawn, drawn + n, [](const AdvPortrait* a, const AdvPortrait* b) {
        // The smaller depth is drawn first and so lies behind. Equal depths go by position, and if
        // that is equal too, the stable sort keeps the loading order, so the portraits do not swap
        // from frame to frame.
        if (a->Depth() != b->Depth()) return a->Depth() < b->Depth();
        return a->CurrentSlot() < b->CurrentSlot();
      });
    for (int i = 0; i < n; ++i) {
      // Each window is drawn right after its own portrait, so a portrait further forward can cover
      // it.
      drawn[i]->Draw();
      drawn[i]->DrawAttachedWindow(camera);
    }
  }
}
