// Which attack an attack input starts now: the walk over the character's
// attack chain table (ground and air blocks of two button classes, skills and
// the special), following the link entries of the running combo; with the
// chain conditions and the cancel window that the walk asks, and the start of
// the attack it selects (directly or from the queued inputs).
#include <cstring>

#include "base/log.h"
#include "chara/chara_data.h"
#include "chara/character.h"

namespace {

constexpr int kColumns = 13;
constexpr int kRows = kAttackGroupEntries;
// Far above any walk that ends by itself: a restart that comes round again
// stops here.
constexpr int kWalkStepLimit = kColumns * kRows * 4;

// The entry kind an input type looks for.
int EntryKindOf(int k) {
  // Some inputs share a kind: 20 with 2 (kind 4), 42 with 24 (kind 25) and 43 with 10 (kind 12).
  // The answer is never 0 or 1, which the walk treats as an empty entry and a pass-through entry.
  if (k >= 0 && k <= 19) return k + 2;
  if (k == 20) return 4;
  if (k >= 21 && k <= 41) return k + 1;
  if (k == 42) return 25;
  if (k == 43) return 12;
  return -1;
}

// An entry is five 32-bit words, stored row by row: row 2, column 3 is entry 29, at byte 580. The
// words hold the entry kind, the attack entry number, the level needed, the chain condition and
// the link mask for the next row.
const std::int32_t* ChainEntry(const std::uint8_t* block, int row, int column) {
  return reinterpret_cast<const std::int32_t*>(block + (static_cast<std::size_t>(row) * kColumns + column) * 20);
}

// Row counts come from loaded data; the clamp keeps the walk inside the block.
int ClampRows(int n) { return n < 0 ? 0 : (n > kRows ? kRows : n); }

// The two button classes of the attack sub-states.
bool IsClassA(int k) { return k == 0 || k == 10 || k == 12; }
bool IsClassB(int k) { return k == 1 || k == 11 || k == 13; }

}  // namespace

// With `skip` set every condition fails, whatever its type. Otherwise a type not listed here
// holds.
bool CCharacter::TestChainCondition(int type, bool skip) const {
  if (skip) return false;
  if (type == 1) return combat_.attackLanded[0] != 0;
  if (type == 2) return combat_.attackLanded[0] == 0;
  if (type == 3) {
    const int c = combat_.currentChain;
    const int kind = c == 0 || c == 1 ? combat_.chains[c].kind : -1;
    return kind == 2 || kind == 3;
  }
  // The HUD's respawn display is not shown by anything yet.
  if (type == 4) return false;
  if (type >= 5 && type <= 10) return combat_.chargeLevel == type - 5;
  if (type == 11) return specialGauge_ >= 30.0f;
  // Types 12, 13 and 14 ask for exactly level 3, 4 and 5.
  if (type >= 12 && type <= 14) return sm_.releasedChargeLevel == type - 9;
  // The level word is a party character's; every other body has -1.
  if (type >= 15 && type <= 24) return levelWord_ >= type - 14;
  return true;
}

// One open window is enough, and a window has no closing frame. Word 5 of a window is its opening
// frame as a float; a negative one opens only at the action's end frame or when the motion has
// finished.
bool CCharacter::IsInCancelWindow() const {
  if (!HasActionTable() || work_.state != 3) return false;
  int count = 0;
  const std::uint8_t* list = GetActionTableList(kHitDataWindowList, &count);
  float endFrame = 0.0f;
  std::memcpy(&endFrame, &currentAction_.words[2], sizeof endFrame);
  for (int i = 0; i < count; ++i) {
    const auto* w = reinterpret_cast<const std::int32_t*>(list + static_cast<std::size_t>(i) * 36);
    if (!TestWindowConditions(w[2], nullptr)) continue;
    float frame = 0.0f;
    std::memcpy(&frame, &w[5], sizeof frame);
    if (frame < 0.0f) {
      if (IsActionMotionFinished(0.0f) || currentMotionFrame_ >= endFrame) return true;
    } else if (currentMotionFrame_ >= frame || IsActionMotionFinished(0.0f)) {
      return true;
    }
  }
  return false;
}

// Tries the running chain first, then the other. In each, it walks down the rows, and the link
// mask of the entry taken in one row limits the columns of the next. The out pointers may be null.
// They can be written even when the answer is false, and outCost is written only for a skill, so
// callers must go by the return value.
bool CCharacter::FindNextAttack(int k, int* outKind, int* outRow, int* outColumn, int* outChain, float* outCost) const {
  const int current = combat_.currentChain;
  if (IsDefeated() || !charaData_ || (current != 0 && current != 1)) return false;
  const AttackTable& table = charaData_->attack;
  const AttackChainRecord& running = combat_.chains[current];
  const bool attacking = work_.state == 3;
  const bool air = work_.stance == 2;
  // When set, TestChainCondition refuses each entry of the walk. Skills and the special are
  // decided before the walk and are not held back by it.
  const bool blocked = attacking || k == 2 || k == 3 ? false : !CanChangeState(3, -1);
  const int t = EntryKindOf(k);

  int order[2] = {0, 1};
  if (attacking && (running.kind == 2 || running.kind == 3)) {
    order[0] = 1;
    order[1] = 0;
  }
  int kind = 0, ansRow = 0, ansColumn = 0, chain = 0;
  bool found = false;
  for (const int c : order) {
    chain = c;
    const AttackChainRecord& rec = combat_.chains[c];
    std::uint8_t visited[kColumns] = {};
    const std::uint8_t* block;
    const std::int32_t* start;
    int rowCount, startRow;
    if (attacking && rec.block) {
      kind = rec.kind;
      block = rec.block;
      start = rec.entry;
      rowCount = ClampRows(rec.rowCount);
      // A running chain goes on from the row after its last attack; a fresh one starts at row 0.
      startRow = rec.row + 1;
    } else {
      if (rec.active && k != 1) return false;
      // Chain 0 uses kind 0 on the ground and 1 in the air; chain 1 uses 2 and 3.
      kind = c == 0 ? (air ? 1 : 0) : (air ? 3 : 2);
      block = &table.groups[kind][0].records[0][0];
      start = nullptr;
      rowCount = ClampRows(table.groupCounts[kind]);
      startRow = 0;
    }

    if (IsInState(3, 5) || IsInState(3, 4)) {
      if (kind != 4 && kind != 5) return false;
      if (IsInState(3, 4) && k == 22 && IsInCancelWindow()) {
        if (outKind) *outKind = 5;
        if (outRow) *outRow = 0;
        if (outColumn) *outColumn = 0;
        if (outChain) *outChain = 0;
        return specialGauge_ >= 30.0f;
      }
    } else if ((k >= 17 && k <= 20) || k == 22) {
      // In the air neither chain takes these inputs, so the search ends with nothing found.
      if (air) continue;
      if (k == 22) {
        if (outKind) *outKind = 5;
        if (outRow) *outRow = 0;
        if (outColumn) *outColumn = 0;
        if (outChain) *outChain = 0;
        return specialGauge_ >= 30.0f;
      }
      if (outKind) *outKind = 4;
      if (outRow) *outRow = 0;
      if (outChain) *outChain = 0;
      const int s = AttackSkillSlot(k);
      if (s < 0) return false;
      const float cost = GetSpecialCost();
      if (cost > skillGauge_) return false;
      if (outColumn) *outColumn = s;
      if (outCost) *outCost = cost;
      return true;
    }

    // A start row outside the rows ends this chain at once.
    if (startRow < 0 || startRow >= kRows) continue;
    const std::int32_t* link = start;
    int r = startRow;
    bool linked = false, resumed = false;
    int steps = 0;
    bool stopped = false;
    // After a dead end the walk returns to the start row, where `visited` rules out the entries
    // already followed. Only that row offers alternatives; further down, the first fitting entry
    // is final.
    auto goBack = [&] {
      r = startRow;
      linked = false;
      link = start;
    };
    while (!found) {
      if (++steps > kWalkStepLimit) {
        stopped = true;
        break;
      }
      // Bit j of the mask allows column j, so 0x0005 allows columns 0 and 2. Without a link all 13
      // columns are open.
      std::int32_t m = link ? link[4] : 0x1FFF;
      // This bit sends the walk back to the running attack's own row instead of the next.
      // `resumed` limits that to once per chain.
      if (link && (m & 0x4000) && !resumed) {
        resumed = true;
        r = running.row;
      }
      if (m == 0) {
        if (!linked) break;
        goBack();
        continue;
      }
      // This bit restarts at row 0 of the block for the present stance. With the link cleared,
      // every column is open again.
      if (m & 0x2000) {
        if (air)
          kind = kind == 3 ? 3 : 1;
        else
          kind = kind == 2 ? 2 : 0;
        block = &table.groups[kind][0].records[0][0];
        rowCount = ClampRows(table.groupCounts[kind]);
        link = nullptr;
        r = 0;
        continue;
      }
      if (r < 0 || r >= rowCount) {
        if (!linked) break;
        goBack();
        continue;
      }
      int taken = -1;
      // The lowest fitting column wins, so a pass-through entry to the left of the wanted kind is
      // followed first.
      for (int j = 0; j < kColumns; ++j) {
        const std::int32_t* e = ChainEntry(block, r, j);
        if (!(m >> j & 1) || e[0] == 0) continue;
        // The level word comes from the data: compared wide, an extreme one
        // cannot wrap.
        if (static_cast<std::int64_t>(skillLevel_) < static_cast<std::int64_t>(e[2]) - 1 ||
            !TestChainCondition(e[3], blocked))
          continue;
        if (r == startRow && visited[j]) continue;
        if (e[0] == t || e[0] == 1) {
          taken = j;
          break;
        }
      }
      if (taken < 0) {
        if (!linked) break;
        goBack();
        continue;
      }
      const std::int32_t* e = ChainEntry(block, r, taken);
      if (e[0] == t) {
        found = true;
        ansRow = r;
        ansColumn = taken;
        break;
      }
      // A kind 1 entry is no answer itself; it only leads on to the next row through its mask.
      link = e;
      if (r == startRow) {
        visited[taken] = 1;
        linked = true;
      }
      ++r;
    }
    if (stopped) {
      LOG_WARN("chara", "attack chain walk of character %08x stopped after %d steps (input %d, chain %d)",
               work_.nameKey, kWalkStepLimit, k, c);
      // Gives up the whole search, so the other chain is not tried either.
      break;
    }
    if (found) break;
  }
  if (outKind) *outKind = kind;
  if (outRow) *outRow = found ? ansRow : 0;
  if (outColumn) *outColumn = found ? ansColumn : 0;
  if (outChain) *outChain = chain;
  return found;
}

// True only during an attack from which none of the inputs 0 to 3 could start another.
bool CCharacter::IsComboAtEnd() const {
  if (work_.state != 3) return false;
  for (int k = 0; k < 4; ++k)
    if (FindNextAttack(k, nullptr, nullptr, nullptr, nullptr, nullptr)) return false;
  return true;
}

// With no block in the records, the next search starts again from row 0.
void CCharacter::ClearAttackRecords() {
  combat_.chains[0] = combat_.chains[1] = AttackChainRecord{};
  currentAttack_ = nullptr;
  hitData_ = nullptr;
}

// Checks the walk's answer, then records the attack and enters its state. All refusals come before
// the first change, so a false answer leaves the character as it was.
bool CCharacter::StartAttack(int input, int finishCurrent) {
  if (!charaData_ || charaData_->attack.hitCount <= 0) return false;
  const AttackTable& table = charaData_->attack;
  int kind = 0, row = 0, step = 0, chain = 0;
  float cost = 0.0f;
  if (!FindNextAttack(input, &kind, &row, &step, &chain, &cost)) return false;
  const bool air = work_.stance == 2;
  if (kind == 3 && sm_.airSpecialCount >= 2) return false;
  // A chain begun in the air can still be the running one after landing; its attacks are refused
  // on the ground.
  if (kind == 1 && !air) return false;
  if (kind < 0 || kind >= kAttackKinds || row < 0 || row >= kRows || step < 0 || step >= kColumns ||
      (chain != 0 && chain != 1))
    return false;
  const std::uint8_t* block = &table.groups[kind][0].records[0][0];
  const std::int32_t* entry = ChainEntry(block, row, step);
  // The chain entry names the attack entry it plays; one outside the loaded
  // entries would run unknown hit data.
  const int hit = entry[1];
  if (hit < 0 || hit >= table.hitCount || hit >= kAttackHitEntries) {
    LOG_ERROR("chara", "attack chain entry %d/%d/%d of character %08x names attack entry %d of %d", kind, row, step,
              work_.nameKey, hit, table.hitCount);
    return false;
  }

  // Since this comes before the next lines, previousAttackEntry_ is null after a switch of chains
  // and holds the old entry only when the same chain goes on.
  combat_.chains[chain ^ 1] = AttackChainRecord{};
  const int current = combat_.currentChain;
  previousAttackEntry_ = current == 0 || current == 1 ? combat_.chains[current].entry : nullptr;
  if (finishCurrent && work_.state == 3) {
    // The blow being cut short still gets this frame's events.
    StartHitStopEvents();
    SpawnMeleeAttacks();
    FollowMeleeAttacks();
    FireDueShots();
    ApplyImpulseEvents();
  }

  // Written only after the events above, which run while currentAttack_ and hitData_ still belong
  // to the old attack.
  AttackChainRecord& rec = combat_.chains[chain];
  rec.kind = kind;
  rec.block = block;
  rec.entry = entry;
  rec.rowCount = table.groupCounts[kind];
  rec.row = row;
  rec.step = step;
  rec.active = 1;
  combat_.currentChain = chain;
  if (kind == 3) ++sm_.airSpecialCount;
  currentAttack_ = entry;
  hitData_ = &table.hits[hit];

  int sub;
  if (input == 2 || input == 3) {
    sub = work_.subState;
  } else if (kind == 4 || kind == 5) {
    sub = kind;
  } else {
    // The first queued input decides if it belongs to a class, otherwise the second. In the air
    // with 11 queued the sub-state is 2 + 1 = 3.
    const int q1 = work_.queuedAttack1, q2 = work_.queuedAttack2;
    const int queued = IsClassA(q1) || IsClassB(q1) ? q1 : q2;
    const int base = air ? 2 : 0;
    sub = base + (IsClassB(queued) ? 1 : 0);
  }
  // The gauge is charged only on a skill's first row; later rows of the same skill cost nothing.
  if (kind == 4 && row == 0 && !TestFlagB(5)) AddSkillGauge(-cost);
  ChangeState(3, sub, work_.cameraManager, input, 0);
  return true;
}

// Tries the second queued input first and falls back to the first; -1 marks an empty slot. The
// cancel window matters only while an attack is running.
bool CCharacter::ContinueCombo(int finishCurrent) {
  const int q1 = work_.queuedAttack1, q2 = work_.queuedAttack2;
  if (q1 == -1 && q2 == -1) return false;
  if (work_.state == 3 && !IsInCancelWindow()) return false;
  if (q2 != -1 && StartAttack(q2, finishCurrent)) return true;
  return q1 != -1 && StartAttack(q1, finishCurrent);
}
