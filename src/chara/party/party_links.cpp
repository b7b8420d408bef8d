/*
 * Runs one online frame for the four party slots and settles who links with whom.
 * PartyOnlineUpdate moves each slot's character, gathers ranges and charge words into LinkTables
 * and hands them to ResolvePartyLinks, which works on copies and touches no character. The outcome
 * is then put on the characters, the local word is stored and sent, and the support effects run
 * last. Slots are resolved in ascending order on shared bits, so a later slot sees what an earlier
 * one changed.
 */
#include "chara/party/party_links.h"

#include <algorithm>
#include <bit>

#include "chara/combat_words.h"
#include "chara/party/party.h"
#include "chara/party/party_hooks.h"
#include "chara/party/party_member.h"
#include "chara/party/player_net_state.h"
#include "chara/party/story_playable.h"

namespace {

constexpr int kSlots = 4;
constexpr float kNear = 360000.0f;              // 600 units, squared
constexpr float kMiddle = 1000000.0f;           // 1000
constexpr float kFar = 3240000.0f;              // 1800
constexpr float kRevivePromptRange = 90000.0f;  // 300
// A group merge grows the masks; they settle long before this many rounds.
constexpr int kMergeRounds = 64;
constexpr float kReviveGlowFrames = 15.0f;
// The caster's special gauge, in percent, to a share of hit points.
constexpr float kGaugeToShare = 0.02f;

bool Has(std::uint32_t bits, std::uint32_t b) { return (bits & b) != 0; }
std::uint32_t Bit(int k) { return 1u << k; }

// One side's record is enough: the other players' words are read afresh each frame, so an
// exclusion noted here on their slot does not last.
bool Excluded(const std::uint32_t* bits, int j, int k) {
  return Has(bits[j], Bit(kLinkExclusionShift + k)) || Has(bits[k], Bit(kLinkExclusionShift + j));
}

// Joins j's and k's groups; true when that changed anything.
bool Merge(std::uint32_t* group, int j, int k) {
  if (group[j] == group[k]) return false;
  group[j] = group[k] = group[j] | group[k];
  return true;
}

// The local slot already linking: every ready slot of its group joins it.
std::uint32_t MergeIntoLinkingGroup(const LinkTables& t, std::uint32_t* bits, std::uint32_t* group, int j) {
  // A merge can bring in slots already passed, so the scan restarts after each one: k = -1 becomes
  // 0 with the loop's ++k.
  for (int round = 0, k = 0; k < kSlots && round < kMergeRounds; ++k) {
    if (k == j || !t.active[k] || !Has(group[j], Bit(k)) || !Has(bits[k], kLinkReady)) continue;
    if (Merge(group, j, k)) k = -1, ++round;
  }
  return (bits[j] >> kLinkMemberShift) & 0xF;
}

struct ReadyScan {
  std::uint32_t members = 0;
  bool blocked = false;
  int leader = -1;
};

// Collects the ready slots reachable from j, directly or through one another. With 0 near 1 and 1
// near 2, all ready and none excluded, slot 0 ends with members 0b0111: merging with 1 brings in
// 1's mask and with it slot 2.
ReadyScan ScanReadyGroup(const LinkTables& t, const std::uint32_t* bits, std::uint32_t* group, int j) {
  ReadyScan r;
  r.members = Bit(j);
  int leaderIndex = kSlots;
  for (int round = 0, k = 0; k < kSlots && round < kMergeRounds; ++k) {
    if (k == j || !t.active[k] || !Has(group[j], Bit(k))) continue;
    const bool excluded = Excluded(bits, j, k);
    if (Has(bits[k], kLinkReady) && !excluded) {
      r.members |= Bit(k);
      if (Merge(group, j, k)) {
        k = -1, ++round;
        continue;
      }
    }
    // After a merge k's mask holds k's own bit, so this finds a joined slot whose action is
    // already under way: j comes too late for that link.
    if (Has(group[k], Bit(k)) && Has(bits[k], kLinkActing) && Has(bits[k], kLinkReady) &&
        !Has(bits[j], kLinkActing | kLinkDone) && !excluded)
      r.blocked = true;
    if (Has(bits[k], kLinkWaiting) && k < leaderIndex) {
      leaderIndex = k;
      r.leader = k;
    }
  }
  return r;
}

// Levels 1 and 2 are left to the caller, for slots that are close to a ready one or wait alone.
int LevelOfCount(int count) { return count >= 4 ? 5 : (count == 3 ? 4 : (count == 2 ? 3 : 0)); }

}  // namespace

// Each player has three bits, one per range, and gets the nearest that fits. At 700 units q is
// 490000, past 360000 but under 1000000, so player 2 gives bit 6. A distance exactly on a limit
// falls into the next range out.
std::uint32_t NearBitAt(int k, float q) {
  if (k < 0 || k >= kSlots) return 0;
  if (q < kNear) return Bit(k);
  if (q < kMiddle) return Bit(4 + k);
  if (q < kFar) return Bit(8 + k);
  return 0;
}

LinkOutcome ResolvePartyLinks(const LinkTables& t) {
  LinkOutcome out;
  std::uint32_t bits[kSlots], group[kSlots];
  for (int i = 0; i < kSlots; ++i) {
    bits[i] = t.bits[i];
    group[i] = t.near[i];
  }
  for (int j = 0; j < kSlots; ++j) {
    if (!t.active[j]) continue;
    const bool local = j == t.local;
    std::uint32_t reported = 0;
    bool waiting = false;
    int level = 0;
    if (Has(bits[j], kLinkDone)) {
      level = 0;
    } else if (Has(bits[j], kLinkActing)) {
      if (local) reported = MergeIntoLinkingGroup(t, bits, group, j);
      // Of two ready slots of a group that both act, the one with the higher index gives way;
      // looking just at k below j settles each pair once.
      for (int k = 0; k < j; ++k) {
        if (!t.active[k] || !Has(group[j], Bit(k))) continue;
        if (Has(bits[k], kLinkActing) && Has(bits[j], kLinkReady) && !Excluded(bits, j, k)) {
          out.forced[j] = true;
          bits[j] |= kLinkDone;
        }
      }
      level = 0;
    } else if (Has(bits[j], kLinkReady)) {
      // Groups start again from the measured ranges, so merges made for an earlier slot do not
      // widen this one's.
      for (int i = 0; i < kSlots; ++i) group[i] = t.near[i];
      const ReadyScan scan = ScanReadyGroup(t, bits, group, j);
      reported = scan.members;
      int count = std::popcount(scan.members);
      float bonus = 0.0f;
      for (int k = 0; k < kSlots; ++k)
        if (Has(scan.members, Bit(k))) bonus += t.charge[k];
      if (scan.blocked) {
        count = 0;
        if (local) {
          out.forced[j] = true;
          bits[j] |= kLinkDone;
        }
      }
      // The bonus counts j's own gauge too: charges of 10, 20 and 5 make three members, level 4
      // and a bonus of 35.
      if (count >= 2) {
        level = LevelOfCount(count);
        out.keep[j] = true;
        out.bonus[j] = bonus;
        out.leader[j] = scan.leader;
      } else if (scan.blocked || Has(bits[j], kLinkActing)) {
        level = 0;
      } else {
        waiting = true;
        level = 2;
      }
    } else {
      for (int k = 0; k < kSlots; ++k) {
        if (k == j || !t.active[k]) continue;
        // An attempt made while k already acts shuts the pair out of linking with each other,
        // marked on both sides.
        if (Has(bits[j], kLinkAttempt) && Has(bits[k], kLinkActing)) {
          bits[j] |= Bit(kLinkExclusionShift + k);
          bits[k] |= Bit(kLinkExclusionShift + j);
        }
        const bool readyOnly = Has(bits[k], kLinkReady) && !Has(bits[k], kLinkActing);
        if (Has(t.near[j], Bit(k)) && readyOnly) {
          level = 2;
          break;
        }
        if (Has(t.near[j], Bit(4 + k)) && readyOnly) level = 1;
      }
    }
    // The other players report these bits themselves. For local slot 0 joined with slot 2 the
    // members 0b0101 become 0x500 in the word.
    if (local) {
      bits[j] |= reported << kLinkMemberShift;
      if (waiting) bits[j] |= kLinkWaiting;
    }
    out.level[j] = level;
  }
  std::copy(bits, bits + kSlots, out.bits);
  return out;
}

namespace {

float DistanceSquared(const Vec4& a, const Vec4& b) {
  const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
  return x * x + y * y + z * z;
}

// The kind of character effect shown for the effect: the first that applies.
int EffectKind(const ItemEffectRecord& e) {
  if (e.healRate > 0.0f) return 0;
  if (e.gaugeGain != 0.0f) return 6;
  static const int kBuffKinds[4] = {7, 8, 9, 11};
  for (int n = 0; n < 4; ++n)
    if (e.buffs[n][1] > 0.0f) return kBuffKinds[n];
  if (e.guardTime > 0.0f) return 10;
  return -1;
}

void HealAndBuff(CCharacter* c, const ItemEffectRecord& e) {
  c->AddPartGaugeFraction(0, e.healRate);
  c->AddSpecialGauge(e.gaugeGain * 100.0f);
  CCharacter::BuffRecord buffs;
  std::copy(&e.buffs[0][0], &e.buffs[0][0] + 8, &buffs.buffs[0][0]);
  buffs.guardTime = e.guardTime;
  c->ApplyBuffs(buffs);
  if (const int kind = EffectKind(e); kind >= 0) c->SpawnCharacterEffect(kind);
}

}  // namespace

void ApplySupportEffect(CCharacter* caster, const ItemEffectRecord& e, float snapshotGauge,
                        CStoryPlayable* const* targets, int count) {
  if (!caster) return;
  const float radius = static_cast<float>(e.radius);
  bool spent = false;
  for (int k = 0; k < count; ++k) {
    CStoryPlayable* c = targets[k];
    if (!c || DistanceSquared(*caster->GetPosition(), *c->GetPosition()) > radius * radius) continue;
    if (e.areaFlag == 1) {
      // A gauge of 50 gives 50 * 0.02 = 1.0, the whole bar, and 25 gives half; for a revival
      // anything above 50 is capped at full.
      const float share = snapshotGauge * kGaugeToShare;
      if (c->IsOutOfPlay()) {
        c->FadeOutGlow(kReviveGlowFrames, 0.0f, 5, 0);
        // The revival comes first, so that the share set next has the last word on the hit points.
        c->ReviveFull();
        c->SetPartGaugeFraction(0, std::min(1.0f, share));
      } else {
        c->AddPartGaugeFraction(0, share);
      }
      spent = true;
      continue;
    }
    if (c->IsDefeated()) continue;
    HealAndBuff(c, e);
  }
  // Emptied once, after the loop, and just when the area effect reached somebody.
  if (spent) caster->SetSpecialGauge(0.0f);
}

void ApplyOfflineSupportEffect(CCharacter* caster, const ItemEffectRecord& e) {
  if (caster) HealAndBuff(caster, e);
}

void PartyOnlineUpdate() {
  const int local = PartyLocalSlotIndex();
  LinkTables t;
  t.local = local;
  CStoryPlayable* chars[kSlots] = {};
  Vec4 positions[kSlots];
  std::uint32_t downMask = 0;
  float localSpecial = 0.0f;
  for (int i = 0; i < kSlots; ++i) {
    PartySlot* s = PartyEditSlot(i);
    if (s->memberCount <= 0 || !s->active || !s->active->GetCharacter()) continue;
    s->active->GetCharacter()->TakeGaugeSnapshot();
    if (i == local)
      PartySlotUpdate(*s, true);
    else
      PartySlotReplay(i);
    // A member who left this frame is out from here on.
    CStoryPlayable* c = s->memberCount > 0 && s->active ? s->active->GetCharacter() : nullptr;
    if (!c) continue;
    chars[i] = c;
    t.active[i] = true;
    if (i == local)
      localSpecial = c->GetSpecialGauge();
    else if (c->GetGauge(0) <= 0.0f)
      downMask |= Bit(i);
    positions[i] = *c->GetPosition();
  }
  CStoryPlayable* me = chars[local];
  // Without a local character nothing is resolved or sent and no support effect runs, though the
  // slots above have been updated.
  if (!me) return;
  bool revivePrompt = false;
  for (int i = 0; i < kSlots; ++i) {
    if (i == local || !t.active[i]) continue;
    const float q = DistanceSquared(positions[local], positions[i]);
    if (q < kRevivePromptRange && localSpecial >= 1.0f && Has(downMask, Bit(i))) revivePrompt = true;
    t.near[local] |= NearBitAt(i, q);
    // A slot with no received state keeps zero bits, so it counts as neither ready nor acting.
    if (const PlayerNetState* r = PartyReceivedNetState(i)) {
      t.bits[i] = r->linkWord & 0xFFFF;
      t.near[i] = r->linkWord >> 16;
      t.charge[i] = r->chargeGauge;
    }
  }
  t.bits[local] = me->GetChargeWord() & 0xFFFF;
  t.charge[local] = me->GetChargeGauge();

  const LinkOutcome o = ResolvePartyLinks(t);
  for (int j = 0; j < kSlots; ++j) {
    CStoryPlayable* c = chars[j];
    if (!c) continue;
    if (o.forced[j]) c->ChangeState(8, 10, nullptr, -1, 0);
    if (o.keep[j]) {
      c->SetRequestedChargeLevel(o.level[j]);
      c->KeepChargeValue(o.bonus[j]);
      if (o.leader[j] >= 0 && chars[o.leader[j]]) c->SetRotation(*chars[o.leader[j]]->GetRotation());
    }
    c->SetRequestedChargeLevel(o.level[j]);
  }
  me->SetChargeWord(o.bits[local]);
  // Ranges go in the upper half and category bits in the lower, matching how received words are
  // taken apart above: ranges 0x012 and bits 0x0502 travel as 0x00120502.
  PartySendLocalState((t.near[local] << 16) | (o.bits[local] & 0xFFFF));
  HudSetRespawnFlag(revivePrompt);

  for (int i = 0; i < kSlots; ++i) {
    float gauge = 0.0f;
    const void* snapshot = chars[i] ? chars[i]->GetGaugeSnapshot(&gauge) : nullptr;
    if (snapshot) ApplySupportEffect(chars[i], *static_cast<const ItemEffectRecord*>(snapshot), gauge, chars, kSlots);
  }
}
