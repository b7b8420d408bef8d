// The effects and sounds of a running action: the charge aura, the timed
// effects and the bone effects of the action record as the main motion passes
// their frames, the sound, voice-set and voice-choice events, and the
// lock-on kept valid from frame to frame. Every effect and voice the action
// starts is tracked in fixed slots that the next action start tidies.
#include <cmath>
#include <cstring>

#include "chara/chara_data.h"
#include "chara/character.h"
#include "chara/chara_world.h"
#include "chara/hit_stop.h"
#include "core/random.h"
#include "graphics/model_object.h"
#include "sound/action_voice.h"
#include "sound/sound_layer.h"

namespace {

// Bone effect entries hold their rotations in degrees, while the spawn request built in
// SpawnBoneEffect is given radians.
constexpr float kDegreesToRadians = 0.017453292f;
// Bone entries whose effect number is 1024 or more are passed over by UpdateMotionEffects.
constexpr int kBoneEffectIds = 1024;

// An end of -4 means start once per action, and -2 means start and forget. Other values keep the
// handle in a slot so that the effect can be stopped later.
struct TimedEffectEntry {
  std::int32_t window;
  float start, end;
  std::int32_t effect;
  std::int32_t condition;
};
// Entries are indexed in place as an array, so this size is the step from one record to the next.
// A field added here would misread the records that follow.
static_assert(sizeof(TimedEffectEntry) == 20);

// With attach set the effect is tied to the bone's node. With attach zero it takes the node's
// position once, at the spawn. An attachMode of -1 uses no bone and leaves the effect at the
// character's position. An end of -3 lets the effect outlive a reset that does not change the
// action.
struct BoneEffectEntry {
  std::int32_t window;
  float start, end;
  std::int32_t effect;
  std::int32_t attachMode, boneKey;
  std::int32_t attach;
  float offset[3], rotation[3], scale[3];
  std::int32_t parameter;
  std::int32_t condition[3];
};
static_assert(sizeof(BoneEffectEntry) == 80);

// A sound event: words 2 to 9 are the references as read, 12 to 15 the
// checked first-list indices of its voice records and 16 to 19 the checked
// second-list indices of its ground-sound tables.
struct SoundEventEntry {
  std::int32_t window;
  float start;
  std::int32_t raw[8];
  std::int32_t condition;
  float end;
  std::int32_t voices[4];
  std::int32_t grounds[4];
};
static_assert(sizeof(SoundEventEntry) == 80);

// Unlike sounds, voice events have a single frame and no end; the list is read before the voice
// choices and can silence them.
struct VoiceSetEntry {
  std::int32_t window;
  float frame;
  std::int32_t condition;
  std::int32_t priority;
  std::int32_t set;
};
static_assert(sizeof(VoiceSetEntry) == 20);

// The options and voices arrays run in parallel: an option of -1 marks an empty choice, and the
// voice at the same index is the one to play.
struct VoiceChoiceEntry {
  std::int32_t window;
  float frame;
  std::int32_t condition;
  std::int32_t priority;
  std::int32_t options[4];
  std::int32_t voices[4];  // checked third-list indices
};
static_assert(sizeof(VoiceChoiceEntry) == 48);

// The frame f is passed when the motion moved over it this frame, or stands
// on it.
bool FramePassed(float previous, float current, float f) {
  // A motion that jumped back, as on a loop, passes no frame in that step.
  if (previous > current) return false;
  // The range includes its start and excludes its end, so neighbouring steps never pass the same
  // frame twice: 9 to 10 does not pass frame 10, but 10 to 11 does. A motion standing on 10 passes
  // it on each call.
  return (previous <= f && f < current) || (previous == current && current == f);
}

// The advancing window: the motion moved over f this frame.
bool InAdvancingWindow(float previous, float current, float f) {
  // A motion standing still gives false here, so a pause on the frame does not start the same
  // voice again and again.
  return previous < current && previous <= f && f < current;
}

// The end values -4, -3 and -2 are whole numbers used as marks, so a small fixed tolerance is
// enough to tell them apart.
bool Near(float a, float b) { return std::fabs(a - b) < 1e-4f; }

// Levels 1 and 2 share one effect, so a rise from 1 to 2 leaves the running aura alone. The -1 for
// other levels makes the caller remove the aura.
int AuraEffectOf(int level) {
  switch (level) {
    case 5: return 51;
    case 4: return 50;
    case 3: return 49;
    case 1:
    case 2: return 48;
    default: return -1;
  }
}

}  // namespace

// ---- action effects ----

void CCharacter::UpdateMotionEffects() {
  CVo3Ctrl* effects = GetVo3Ctrl();
  const int wanted = AuraEffectOf(sm_.requestedChargeLevel);
  if (wanted >= 0) {
    if (wanted != auraKind_) {
      if (stateAuraEffect_ >= 0) StopEffect(stateAuraEffect_, 0);
      EffectSpawnRequest request;
      request.owner = this;
      request.effect = wanted;
      request.position = *GetPosition();
      request.rotation = *GetRotation();
      stateAuraEffect_ = effects ? effects->Spawn(request) : -1;
      // The kind is stored only after a successful spawn. A failed one leaves it different from
      // the wanted kind, and the next call tries again.
      if (stateAuraEffect_ != -1) auraKind_ = wanted;
    }
  } else {
    if (auraKind_ != -1) StopEffect(stateAuraEffect_, 0);
    stateAuraEffect_ = -1;
    auraKind_ = -1;
  }
  // The aura above depends on the charge level alone, so it is handled before this return and also
  // works with no action running.
  if (!actionRecord_ || actionRecord_->dataFlag == 0) return;
  const float p = previousMotionFrame_, c = currentMotionFrame_;

  int count = 0;
  const TimedEffectEntry* timed = ActionListEntries<TimedEffectEntry>(actionRecord_, actionImage_,
                                                                      kActionTimedEffectList, &count);
  // Records past the 96 slots have no slot and are not run.
  for (int i = 0; i < count && i < kTimedEffects; ++i) {
    const TimedEffectEntry& e = timed[i];
    // These tests gate the stop as well as the start. While one of them fails, a running effect
    // stays in its slot, where ResetMotionEffects can still find and stop it.
    if (!TestWindowConditionsAlt(actionRecord_, e.window) || !EvalConditionCode(e.condition, -1)) continue;
    if (timedEffects_[i] == -1) {
      if (!FramePassed(p, c, e.start)) continue;
      const bool once = Near(e.end, -4.0f);
      if (once && timedFlags_[i]) continue;
      EffectSpawnRequest request;
      request.owner = this;
      request.effect = e.effect;
      request.position = *GetPosition();
      request.rotation = *GetRotation();
      const EffectHandle h = effects ? effects->Spawn(request) : -1;
      if (once) {
        // The flag is set even when the spawn failed, so a once-only effect gets a single try
        // until the flags are cleared. Its handle is not kept.
        timedFlags_[i] = 1;
      } else if (!Near(e.end, -2.0f) && h != -1) {
        // The handle marks the slot as taken, which turns the next passes from looking for the
        // start frame to looking for the end.
        timedEffects_[i] = h;
        ++timedCount_;
      }
    } else if (FramePassed(p, c, e.end + 1.0f) || (e.end < 0.0f && FramePassed(p, c, 0.0f))) {
      // The end frame itself is still shown: an end of 20 stops the effect when the motion moves
      // over 21. A negative end stops it when the motion passes frame 0 again.
      StopEffect(timedEffects_[i], 0);
      timedEffects_[i] = -1;
      --timedCount_;
    }
  }

  const BoneEffectEntry* bone = ActionListEntries<BoneEffectEntry>(actionRecord_, actionImage_, kActionBoneEffectList,
                                                                   &count);
  for (int j = 0; j < count && j < kTimedEffects; ++j) {
    const BoneEffectEntry& e = bone[j];
    if (!TestWindowConditionsAlt(actionRecord_, e.window)) continue;
    // Effects with these two ends ignore the end frame. One with -4 stops when its condition
    // fails, and one with -3 may even survive a reset.
    const bool keptToEnd = Near(e.end, -4.0f) || Near(e.end, -3.0f);
    if (EvalConditionCode(e.condition[0], e.condition[1])) {
      if (attachedEffects_[j] != -1) {
        if (!keptToEnd && FramePassed(p, c, e.end + 1.0f)) StopBoneEffect(j, 0);
        // The age starts at zero in SpawnBoneEffect and first grows on a later update, which is
        // how ResetMotionEffects recognises an effect that has just started.
        attachedLife_[j] += effectiveStep_;
      } else if (!(Near(e.end, -4.0f) && attachedFlags_[j])) {
        // A -4 effect may start late: with start 10 and a condition that turns true at frame 25,
        // it starts at 25. The others must have their condition true in the very step that passes
        // the start frame.
        const bool due = Near(e.end, -4.0f) ? c >= e.start : FramePassed(p, c, e.start);
        if (due && e.effect < kBoneEffectIds) SpawnBoneEffect(j, &e);
      }
    } else if (attachedEffects_[j] != -1 && Near(e.end, -4.0f)) {
      // StopBoneEffect also clears the once flag, so the effect can start again within the same
      // action when its condition returns.
      StopBoneEffect(j, 0);
    }
  }
}

// Fills slot j from a bone effect entry. The entry comes as an untyped pointer because its type is
// local to this source, so it must point to a BoneEffectEntry. Returns without a spawn when the
// model is hidden or the bone is not found.
void CCharacter::SpawnBoneEffect(int j, const void* entry) {
  if (j < 0 || j >= kTimedEffects || !entry) return;
  const BoneEffectEntry& e = *static_cast<const BoneEffectEntry*>(entry);
  CVo3Ctrl* effects = GetVo3Ctrl();
  if (!effects) return;
  // A slot that already runs this same effect with end -3 keeps it, so a carried-over effect goes
  // on without a visible restart.
  if (Near(e.end, -3.0f) && attachedEffects_[j] != -1 && effects->GetEffectKey(attachedEffects_[j]) == e.effect) return;
  EffectSpawnRequest request;
  request.owner = this;
  request.effect = e.effect;
  if (IsHitStopExcluded(this) || IsInState(3, 5)) request.follow_time_scale = 0;
  request.scale = Vec4(e.scale[0], e.scale[1], e.scale[2], 1.0f);
  request.offset = Vec4(e.offset[0], e.offset[1], e.offset[2], 1.0f);
  request.rotation_offset = Vec4(e.rotation[0] * kDegreesToRadians, e.rotation[1] * kDegreesToRadians,
                                 e.rotation[2] * kDegreesToRadians, 1.0f);
  request.position = *GetPosition();
  request.rotation = *GetRotation();
  if (e.attachMode != -1) {
    // Modes 1 to 4 and 6 to 8 name an attached model, one above its slot index: mode 6 asks for
    // index 5. Other modes use the main model.
    const int first = (e.attachMode >= 1 && e.attachMode <= 4) || (e.attachMode >= 6 && e.attachMode <= 8)
                          ? GetAttachedModelSlot(e.attachMode - 1)
                          : GetMainModelSlot();
    // A hidden model shows no effect on its bones.
    if (const ModelObject* m = first >= 0 ? CCast::GetModel(first, -1) : nullptr; m && !m->IsVisible()) return;
    BoneRef ref;
    ref.type = e.attachMode;
    ref.bone = static_cast<std::uint32_t>(e.boneKey);
    ResolveBoneRef(&ref);
    const int slot = ref.slot, node = ref.index;
    // ResolveBoneRef fills in the slot and node; a negative node means there is nothing to attach
    // to, so no effect is started.
    if (node < 0) return;
    if (e.attach) {
      request.model = slot;
      request.node = node;
    } else {
      Mat44 m;
      // Without attachment the node is sampled once. Row 3 of the matrix holds the translation,
      // and the character's own rotation stays in the request.
      GetModelNodeMatrix(m, slot, node);
      request.position = Vec4(m(3, 0), m(3, 1), m(3, 2), 1.0f);
    }
  }
  if (e.effect < 0) return;
  // Position and colour are passed as both input and output, so the filter must cope with the two
  // being the same object.
  request.effect = FilterEffectPlacement(e.effect, &request.position, &request.position, &request.colour,
                                         &request.colour);
  const bool once = Near(e.end, -4.0f);
  if (once && attachedFlags_[j]) return;
  const EffectHandle h = effects->Spawn(request);
  // An effect with end -2 runs on without a slot, and a failed spawn leaves the slot as it was.
  if (Near(e.end, -2.0f) || h == -1) return;
  // The count is of occupied slots, and ResetMotionEffects ends its scan when it reaches zero, so
  // refilling a taken slot must not count twice.
  if (attachedEffects_[j] == -1) ++attachedCount_;
  attachedEffects_[j] = h;
  attachedLife_[j] = 0.0f;
  // The 1 marks an effect that ResetMotionEffects leaves running when the action did not change.
  timedValues_[j] = Near(e.end, -3.0f) ? 1 : 0;
  if (once) attachedFlags_[j] = 1;
}

// An empty slot returns at once, so callers may loop over the whole array without driving
// attachedCount_ below the number of slots in use.
void CCharacter::StopBoneEffect(int j, int kill) {
  if (j < 0 || j >= kTimedEffects || attachedEffects_[j] == -1) return;
  StopEffect(attachedEffects_[j], kill);
  attachedEffects_[j] = -1;
  timedValues_[j] = 0;
  attachedFlags_[j] = 0;
  attachedLife_[j] = 0.0f;
  --attachedCount_;
}

// Tidies the slots for an action start. With actionChanged zero, the once flags stay set and
// effects and voices marked to be kept go on; with it nonzero, the flags are cleared and the
// marked ones stop too.
void CCharacter::ResetMotionEffects(int actionChanged) {
  links_.triggered[0] = links_.triggered[1] = links_.triggered[2] = links_.triggered[3] = 0;
  cameraStreamData_ = nullptr;
  if (actionChanged) {
    std::memset(timedFlags_, 0, sizeof timedFlags_);
    std::memset(attachedFlags_, 0, sizeof attachedFlags_);
    for (VoiceRecord& v : voices_) v.flag = 0;
    // The size is kept and the flags are zeroed; RunMotionEvents enlarges the array when an action
    // has more sound events.
    soundOnce_.assign(soundOnce_.size(), 0);
  }
  for (EffectHandle& h : timedEffects_) {
    if (h == -1) continue;
    StopEffect(h, 0);
    h = -1;
  }
  timedCount_ = 0;
  for (int j = 0; j < kTimedEffects && attachedCount_ > 0; ++j) {
    if (attachedEffects_[j] == -1 || (timedValues_[j] != 0 && !actionChanged)) continue;
    // An effect started in this very frame is killed: a stopped one would
    // still show its first frame.
    StopBoneEffect(j, attachedLife_[j] <= 1e-4f ? 1 : 0);
  }
  int kept = 0;
  for (int i = 0; i < voiceCount_ && i < kVoiceRecords; ++i) {
    // The record is copied because the kept ones are packed to the front of the same array. If
    // only the second of three voices is kept, it moves to slot 0 and the count becomes 1.
    const VoiceRecord v = voices_[i];
    if (v.handle != -1 && (v.value == 0 || actionChanged)) {
      StopVoiceIndexNow(v.handle);
      continue;
    }
    voices_[kept++] = v;
  }
  // The freed records keep their flag but lose their handle, so no old voice can be stopped
  // through them.
  for (int i = kept; i < kVoiceRecords; ++i) voices_[i] = VoiceRecord{voices_[i].flag, -1, 0, 0};
  voiceCount_ = kept;
}

// Unlike ResetMotionEffects, this ignores the marks for keeping: status, bone and timed effects,
// voices and once flags are all cleared, along with the stage tint and focus blur.
void CCharacter::StopAllCharacterEffects(int kill) {
  CVo3Ctrl* effects = GetVo3Ctrl();
  for (EffectHandle& h : statusEffects_) {
    if (h == -1) continue;
    StopEffect(h, kill);
    h = -1;
  }
  for (int j = 0; j < kTimedEffects; ++j) StopBoneEffect(j, kill);
  for (EffectHandle& h : timedEffects_) {
    if (h == -1) continue;
    StopEffect(h, kill);
    h = -1;
  }
  timedCount_ = 0;
  std::memset(timedFlags_, 0, sizeof timedFlags_);
  std::memset(attachedFlags_, 0, sizeof attachedFlags_);
  for (int i = 0; i < voiceCount_ && i < kVoiceRecords; ++i)
    if (voices_[i].handle != -1) StopVoiceIndexNow(voices_[i].handle);
  for (VoiceRecord& v : voices_) v = VoiceRecord{0, -1, 0, 0};
  voiceCount_ = 0;
  soundOnce_.assign(soundOnce_.size(), 0);
  // The state effect is stopped with kill set to 1 whatever the caller asked for.
  if (stateEffect_ != -1 && effects) StopEffect(stateEffect_, 1);
  stateEffect_ = -1;
  if (IsStageTinted()) RestoreStageTint();
  if (IsFocusBlurOn()) EndFocusBlur();
}

// Returns the effect number unchanged and copies the placement through. Null outputs are skipped,
// and a missing input colour becomes white.
int CCharacter::FilterEffectPlacement(int effect, const Vec4* positionIn, Vec4* positionOut, const Vec4* colourIn,
                                      Vec4* colourOut) const {
  if (positionOut && positionIn) *positionOut = *positionIn;
  // A character is itself a cast of the stage, so the stage has casts here.
  if (colourOut) *colourOut = colourIn ? *colourIn : Vec4(1, 1, 1, 1);
  return effect;
}

// ---- lock-on upkeep ----

void CCharacter::UpdateLockOn() {
  if (!work_.lockOnFlag) return;
  // A defeated character drops its lock-on here, and the marker is removed only if the camera
  // follows this character.
  if (IsDefeated()) {
    work_.lockOnFlag = 0;
    work_.lockOnTarget = nullptr;
    work_.lockOnPoint = 0;
    if (IsCameraTarget()) {
      if (CVo3Ctrl* effects = GetVo3Ctrl(); effects && lockOnMarkerEffect_ != -1)
        effects->Kill(lockOnMarkerEffect_, true);
      lockOnMarkerEffect_ = -1;
    }
    return;
  }
  const CCharacter* target = FilterCharacterCast(work_.lockOnTarget);
  // A stored target that FilterCharacterCast turns into null no longer counts as a character, so
  // it is released like one that is defeated or not spawned.
  if (work_.lockOnTarget && (!target || target->GetSpawnedFlag() == 0 || target->IsDefeated())) {
    ReleaseLockOn();
  } else if (target && IsCameraTarget()) {
    const Vec4 a = *GetPosition(), b = *target->GetPosition();
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    // The squared limit stands for a distance of 5000, which spares a square root. Offsets of 3000
    // and 4000 give exactly the limit and still hold the lock.
    if (dx * dx + dy * dy + dz * dz > 25000000.0f) {
      ReleaseLockOn();
      return;
    }
  }
  const bool faces = (work_.state == 1 && work_.subState >= 1 && work_.subState <= 3) ||
                     ((work_.state == 3 || work_.state == 4) && !TestRequestBits(0x1));
  // The target is read again because ReleaseLockOn may have been called above.
  target = FilterCharacterCast(work_.lockOnTarget);
  if (!faces || !target || !CanTurn(nullptr, nullptr)) return;
  Vec4 point(0, 0, 0, 0);
  target->GetTargetPoint(work_.lockOnPoint, point);
  const Vec4& own = *GetPosition();
  // With x before z, the angle is zero towards +z and a quarter turn towards +x. This sets only
  // the wanted facing.
  work_.desiredFacing = Vec4(0.0f, std::atan2(point.x - own.x, point.z - own.z), 0.0f, 0.0f);
}

// ---- motion sound events ----

void CCharacter::UpdateMotionEvents() {
  // The events run first, so that a line started in this frame gets its position from
  // UpdateLastVoice at once.
  RunMotionEvents();
  UpdateLastVoice();
}

// The line the character last started follows its voice bone; once the
// player has no line playing the mouth closes.
void CCharacter::UpdateLastVoice() {
  if (!voicePlayer_ || lastVoiceHandle_ == -1) return;
  VoiceSource source{};
  GetVoiceEmitter(&source);
  // A true result means that the line is still playing; otherwise the handle is dropped, so the
  // mouth is closed once.
  if (voicePlayer_->UpdatePosition(&source)) return;
  lastVoiceHandle_ = -1;
  CloseMouth();
}

void CCharacter::RunMotionEvents() {
  if (!actionRecord_ || lastActionIndex_ < 0 || actionRecord_->dataFlag == 0 || !charaData_) return;
  const ActionRefLists& refs = charaData_->action.refs;
  const float p = previousMotionFrame_, c = currentMotionFrame_;
  // With no model this stays -1, so a motion standing on an ordinary frame is never taken to be at
  // its end.
  float endFrame = -1.0f;
  if (const ModelObject* m = CCast::GetModel(GetMainModelSlot(), -1)) endFrame = m->GetEndFrame();

  int count = 0;
  const SoundEventEntry* sounds = ActionListEntries<SoundEventEntry>(actionRecord_, actionImage_, kActionSoundList,
                                                                     &count);
  if (soundOnce_.size() < static_cast<std::size_t>(count)) soundOnce_.resize(static_cast<std::size_t>(count), 0);
  for (int i = 0; i < count; ++i) {
    const SoundEventEntry& e = sounds[i];
    if (!TestWindowConditionsAlt(actionRecord_, e.window) || !EvalConditionCode(e.condition, -1)) continue;
    // A standing motion would pass its frame on each call. The end frame is let through because a
    // step from 59 to 60 does not pass 60, so an event there needs the motion to stand on it.
    if (p == c && p != endFrame) continue;
    if (FramePassed(p, c, e.start)) {
      // A voice kept over a reset still belongs to this event number, so starting the event again
      // would double it.
      bool kept = false;
      for (int s = 0; s < voiceCount_; ++s)
        if (voices_[s].event == i && voices_[s].value != 0) kept = true;
      if (kept) continue;
      int cue = -1;
      int tables = 0, records = 0;
      for (int k = 0; k < 4; ++k) {
        tables += e.grounds[k] >= 0 && RefListS2(refs, e.grounds[k]);
        records += e.voices[k] >= 0 && RefListS1(refs, e.voices[k]);
      }
      // Finds the r-th valid reference, counted from zero. With {-1, 7, -1, 9}, both 7 and 9 valid
      // and r = 1, it passes 7 and returns 9.
      auto nth = [](const std::int32_t* set, int r, auto valid) {
        for (int k = 0; k < 4; ++k)
          if (valid(set[k]) && r-- == 0) return set[k];
        return -1;
      };
      // Ground tables take precedence: the voice records are considered only when no table is
      // valid.
      if (tables > 0) {
        // Masking the top bit keeps the number from turning negative in the cast, so the remainder
        // is a valid index.
        const int r = static_cast<int>(GetRandomGen().Next32() & 0x7fffffffu) % tables;
        const SoundSetRecord* set = RefListS2(
            refs, nth(e.grounds, r, [&](std::int32_t v) { return v >= 0 && RefListS2(refs, v); }));
        // The material of the ground under the character picks among the
        // table's eight sounds; an empty entry sounds nothing.
        const CharaWorldQueries& world = GetCharaWorldQueries();
        const int material = world.groundMaterialAt ? world.groundMaterialAt(*GetPosition()) : 0;
        if (const SoundNameRecord* n = SoundSetEntry(refs, set, material)) cue = n->cue;
      } else if (records > 0) {
        const int r = static_cast<int>(GetRandomGen().Next32() & 0x7fffffffu) % records;
        if (const SoundNameRecord* n = RefListS1(
                refs, nth(e.voices, r, [&](std::int32_t v) { return v >= 0 && RefListS1(refs, v); })))
          cue = n->cue;
      }
      if (cue < 0) continue;
      if (Near(e.end, -4.0f)) {
        if (!soundOnce_[static_cast<std::size_t>(i)]) {
          PlaySound3D(cue, 0, GetPosition(), nullptr);
          soundOnce_[static_cast<std::size_t>(i)] = 1;
        }
      } else if (Near(e.end, -2.0f)) {
        PlaySound3D(cue, 0, GetPosition(), nullptr);
      } else if (voiceCount_ < kVoiceRecords) {
        const int keep = Near(e.end, -3.0f) ? 1 : 0;
        // Sounds with an end need a record to be stopped by, so with the records full they are not
        // played.
        const int h = PlaySound3DAlt(cue, keep, GetPosition(), nullptr);
        VoiceRecord& slot = voices_[voiceCount_];
        slot.handle = h;
        slot.value = keep;
        // A failed start does not raise the count, so the next sound uses the same record.
        if (h >= 0) {
          slot.event = static_cast<std::int16_t>(i);
          ++voiceCount_;
        }
      }
    }
    if (!Near(e.end, -2.0f) && FramePassed(p, c, e.end))
      for (int s = 0; s < voiceCount_; ++s)
        if (voices_[s].event == i && voices_[s].handle >= 0) StopVoiceIndexNow(voices_[s].handle);
  }

  bool voiceSet = false;
  const VoiceSetEntry* sets = ActionListEntries<VoiceSetEntry>(actionRecord_, actionImage_, kActionVoiceSetList,
                                                               &count);
  for (int i = 0; i < count; ++i) {
    const VoiceSetEntry& e = sets[i];
    if (!TestWindowConditionsAlt(actionRecord_, e.window) || !EvalConditionCode(e.condition, -1)) continue;
    if (!InAdvancingWindow(p, c, e.frame)) continue;
    PlayVoiceOfSet(e.set, e.priority);
    voiceSet = true;
  }
  // A voice set that came due this frame takes the place of the single choices.
  if (voiceSet) return;
  const VoiceChoiceEntry* choices = ActionListEntries<VoiceChoiceEntry>(actionRecord_, actionImage_, kActionVoiceList,
                                                                        &count);
  for (int i = 0; i < count; ++i) {
    const VoiceChoiceEntry& e = choices[i];
    if (!TestWindowConditionsAlt(actionRecord_, e.window) || !EvalConditionCode(e.condition, -1)) continue;
    if (!InAdvancingWindow(p, c, e.frame)) continue;
    int options[4], n = 0;
    // Gathers the indices of the filled options: {5, -1, -1, 8} gives 0 and 3, and the draw then
    // picks voice 0 or voice 3.
    for (int k = 0; k < 4; ++k)
      if (e.options[k] != -1) options[n++] = k;
    if (n > 0) {
      const int k = options[n > 1 ? RandBelow(n) : 0];
      if (const SoundNameRecord* v = RefListS3(refs, e.voices[k])) PlayVoiceWithCaption(v->cue, e.priority, v->name);
    }
    // The first choice event that is due ends the search, even if it had no voice to play.
    break;
  }
}
