// Statuses that hits build up or inflict by chance, and the timed effects
// (items, stage events, skills) that multiply attack or defence, heal or
// refill a gauge and show an effect while they run; with the HUD feed of the
// item buffs.
#include <cmath>
#include <cstring>

#include "chara/character.h"
#include "core/random.h"
#include "core/timer.h"
#include "sound/cue_sheets.h"
#include "graphics/camera/camera_manager.h"
#include "sound/sound_engine.h"

namespace {
constexpr float kSkillCap = 100.0f;
}  // namespace

// Only statuses 2 and 4 build up; RollHitStatuses covers 0, 3 and 5 by chance.
void CCharacter::AddStatusBuildUp(int a, float x) {
  if (a != 2 && a != 4) return;
  // A negative threshold marks a status that can't be built up on this character.
  if (IsDefeated() || TestStatusBit(a) || work_.statusThresholds[a] < 0.0f) return;
  work_.statusBuildUps[a] += x;
  // The threshold must be exceeded: at 100, a total of 100 only marks the status as building, and
  // one more point applies it and resets the total. During immunity the total keeps growing.
  if (work_.statusBuildUps[a] > work_.statusThresholds[a] && work_.statusImmunity[a] <= 0.0f) {
    ApplyStatus(a);
    work_.statusBuildUps[a] = 0.0f;
    work_.buildingUpBits &= ~(1u << a);
  } else if (work_.statusBuildUps[a] > 0.0f) {
    work_.buildingUpBits |= 1u << a;
  }
}

void CCharacter::RollHitStatuses() {
  if (IsDefeated()) return;
  static constexpr int kStatuses[3] = {0, 3, 5};
  for (int i = 0; i < 3; ++i) {
    const int a = kStatuses[i];
    // The chances and durations lie in pairs, so status 5, third in the list, reads elements 4 and
    // 5.
    const float chance = receivedHits_.statusChances[i * 2];
    const float seconds = receivedHits_.statusChances[i * 2 + 1];
    if (work_.statusImmunity[a] > 0.0f || work_.statusThresholds[a] <= 0.0f || chance <= 0.0f) continue;
    const float r = static_cast<float>(GameRand()) / 32767.0f * 100.0f;
    // A roll equal to the chance still succeeds.
    if (chance < r) continue;
    SetStatusBit(a);
    // Durations arrive in seconds and are stored at 30 frames each, so 4 seconds become 120.
    SetStatusTimer(a, seconds * 30.0f);
    if (a == 3 || a == 5) SetStateBit(1);
  }
}

void CCharacter::StartStatus(int a, float t) {
  if (a < 0 || a >= kStatusCount || std::isnan(t)) return;
  statusTimers_[a] = t;
  // A time of zero or less is stored but doesn't set the status.
  if (t > 0.0f) {
    if (a < kStatusKinds) work_.statusImmunity[a] = 0.0f;
    SetStateBit(1);
    SetStatusBit(a);
  }
}

bool CCharacter::SumTimedEffect(int kind, float* factor) const {
  bool found = false;
  float sum = 1.0f;
  for (const TimedEffectRecord& r : combat_.timedEffects) {
    if (r.key == 0 || r.kind != kind) continue;
    found = true;
    // Bonuses are added, not multiplied: 1.2 and 1.5 give 1.7, not 1.8.
    sum += r.value - 1.0f;
  }
  // Only a negative sum is replaced by 0.1, so stacked reductions can't turn the factor negative.
  if (factor) *factor = sum < 0.0f ? 0.1f : sum;
  return found;
}

// Timed effects of this kind make the character's hits heal it by their
// value in percent of the damage dealt.
constexpr int kDrainEffectKind = 8;

float CCharacter::GetDrainPercent() const {
  float percent = 0.0f;
  for (const TimedEffectRecord& r : combat_.timedEffects)
    if (r.key != 0 && r.kind == kDrainEffectKind) percent += r.value;
  // A value the data made no number of drains nothing.
  return percent > 0.0f ? percent : 0.0f;
}

float CCharacter::GetDamageScale() const {
  // A damageScale_ of 0 gives a result of 0.4, and from 0.4 upwards the result is 0.
  const float v = 0.6f + damageScale_;
  return 1.0f - (v < 1.0f ? v : 1.0f);
}

// A key that is already running is refreshed in its own record; a new one takes the first free
// record, and with none free nothing happens.
void CCharacter::ApplyTimedEffect(std::uint32_t key) {
  const CharaCombatHooks& hooks = GetCharaCombatHooks();
  const TimedEffectDef* def = hooks.findTimedEffectDef && key != 0 ? hooks.findTimedEffectDef(key) : nullptr;
  if (!def) return;
  TimedEffectRecord* record = nullptr;
  for (TimedEffectRecord& r : combat_.timedEffects)
    if (r.key == key) {
      record = &r;
      break;
    }
  const bool wasFree = record == nullptr;
  if (!record)
    for (TimedEffectRecord& r : combat_.timedEffects)
      if (r.key == 0) {
        record = &r;
        break;
      }
  if (!record) return;

  EffectSpawnRequest request;
  request.owner = this;
  request.effect = def->effect;
  request.model = GetMainModelSlot();
  request.node = def->bone ? FindBone(GetMainModelSlot(), def->bone) : -1;
  request.position = *GetPosition();
  // The name is inline in the record; one without its terminator names no cue.
  if (std::memchr(def->cue, 0, sizeof def->cue) && def->cue[0]) {
    const SoundCueId cue = FindCueId(def->cue, ActionSeSlot());
    if (cue >= 0) PlaySound3D(cue, 0, GetPosition(), nullptr);
  }
  // Zero seconds means an instant effect, which leaves the record table untouched. A kind 5 value
  // of 20 heals 100 of 500 maximum hit points.
  if (def->seconds == 0) {
    if (def->effect >= 0)
      if (CVo3Ctrl* effects = GetVo3Ctrl()) effects->Spawn(request);
    if (def->kind == 5) SetHitPoints(GetHitPoints() + maxHitPoints_ * 0.01f * def->value);
    if (def->kind == 6) SetSkillGauge(skillGauge_ + kSkillCap * 0.01f * def->value);
    return;
  }
  // A refreshed record keeps its handle, so its running effect goes on and only the time restarts.
  if (wasFree) {
    record->handle = -1;
    record->effect = def->effect;
  }
  // Seconds become frames at the target rate: 10 seconds at 30 frames per second store 300.
  record->time = static_cast<float>(GetTargetFps()) * static_cast<float>(def->seconds);
  record->key = key;
  record->kind = def->kind;
  record->value = def->value;
  if (def->effect >= 0 && wasFree) {
    // Records of one effect number share its running effect.
    for (const TimedEffectRecord& r : combat_.timedEffects)
      if (&r != record && r.key != 0 && r.effect == def->effect && r.handle != -1) record->handle = r.handle;
    if (record->handle == -1)
      if (CVo3Ctrl* effects = GetVo3Ctrl()) record->handle = effects->Spawn(request);
  }
}

void CCharacter::UpdateTimedEffects(float step) {
  // Timers, healing and refills all stand still while the camera plays a stream.
  if (work_.cameraManager && work_.cameraManager->IsStreamMode()) return;
  for (TimedEffectRecord& r : combat_.timedEffects) {
    if (r.key == 0) continue;
    // Runs before the time check, so the call that ends a record still applies its heal or refill.
    if (r.kind == 5) SetHitPoints(GetHitPoints() + maxHitPoints_ * 0.01f * r.value);
    if (r.kind == 6) SetSkillGauge(skillGauge_ + kSkillCap * 0.01f * r.value);
    r.time -= step;
    if (r.time > 0.0f) continue;
    bool shared = false;
    // Records may share one running effect, so only the last one holding the handle kills it.
    for (const TimedEffectRecord& o : combat_.timedEffects)
      if (&o != &r && o.key != 0 && o.handle == r.handle) shared = true;
    if (!shared && r.handle >= 0)
      if (CVo3Ctrl* effects = GetVo3Ctrl()) effects->Kill(r.handle, true);
    // Key 0 marks the record as free for ApplyTimedEffect.
    r = TimedEffectRecord{0, 0, 0.0f, 0.0f, -1, -1};
  }
}

void CCharacter::ShowBuffIcons() const {
  const CharaCombatHooks& hooks = GetCharaCombatHooks();
  if (hooks.setChargeValue) hooks.setChargeValue(1, static_cast<int>(combat_.chargeGauge));
  // Clearing first lets expired buffs disappear, since only running ones are shown again below.
  if (hooks.clearBuffIcons) hooks.clearBuffIcons();
  if (!hooks.showBuffIcon) return;
  const float fps = GetTargetFpsF();
  struct Icon {
    float time;
    int icon;
    float seconds;
  };
  // Each entry holds the remaining frames, the icon number and the seconds below which the icon is
  // flagged. Icon numbers don't follow the array order: buffs_[3] uses icon 4 and the guard uses
  // 3. At 30 frames per second the first is flagged below 300 frames.
  const Icon icons[5] = {{buffs_[0].time, 0, 10.0f},
                         {buffs_[1].time, 1, 10.0f},
                         {buffs_[2].time, 2, 7.0f},
                         {buffs_[3].time, 4, 7.0f},
                         {guard_.time, 3, 5.0f}};
  for (const Icon& i : icons)
    if (i.time > 0.0f) hooks.showBuffIcon(i.icon, i.time < i.seconds * fps ? 1 : 0);
}
