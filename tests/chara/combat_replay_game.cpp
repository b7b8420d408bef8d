// The first demo quest's fights reached from the title by a recorded player
// and replayed with its per-frame state hashes: on the stage "n00" locks on to
// the first enemy and runs its ground combo into it from the attack button,
// jumps into its air chain; once the group that the first defeat calls has
// come, it faces the group's first enemy from a few steps away and strikes
// with its first skill (which costs skill gauge), whose shot flies off
// ahead; then it lands a few hits on the group. Every landed hit adds half
// a point to the special gauge. On the way the state area gives the leader
// "ATKUP" (its blows hurt by half as much again), a grunt's claw heals it
// through "DRAIN", and the blows that reach a grunt's head break its horn.
// Its second skill then fills 30 points of the special gauge at once, enough
// for L1 and cross to change it into "g00", who dashes on the stick and is
// changed back by the same buttons; the second skill once more, and L1 with
// square starts the special, whose camera motion takes the view.
// Last the down arrow pauses in the view mode, whose camera the right stick
// turns, and circle returns to play. On every pass the follow, lock-on and
// view cameras keep the leader in the picture (its target point, feet or
// head) and their eye out of the harbour's walls, ceilings and floors; while
// locked on, the HUD's marker stands on the enemy's locked point.
// The picture of the second blow shows the quest HUD's damage counter, which
// plain play never shows; the picture mid-special shows the camera motion's
// view without the HUD.
//
// To record the road again after an intended change of the title, the story
// menu, the quest or the characters:
//   GAME_UPDATE_RECORDING=1 ctest --test-dir build/asan -R CombatReplayGame
// The recorder reads the game's state to steer its keys, as a player watches
// the screen; the replay feeds only the recorded input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "chara/character.h"
#include "chara/enemy/enemy_manager.h"
#include "chara/party/party_hooks.h"
#include "graphics/camera/camera_manager.h"
#include "core/name_hash.h"
#include "gfx/golden_support.h"
#include "graphics/game_shader_constants.h"
#include "hud/lock_on_marker.h"
#include "stage/cast_list.h"
#include "stage/shot.h"
#include "stage/field_ctrl.h"
#include "stage/quest_state.h"
#include "input/input_recording.h"
#include "platform/input/key_codes.h"
#include "platform/input/scripted_input.h"
#include "support/game_harness.h"
#include "support/quest_road.h"
#include "support/story_menu_script.h"

namespace {

using namespace quest_road;

constexpr int kWidth = 640, kHeight = 360;
// Where the first enemy's scene waits for the leader (along z).
constexpr float kFirstEnemyArea = 600.0f;
// Close enough for the blows to reach a grunt.
constexpr float kReach = 110.0f;
// The actions of the ground combo's blows and of the first skill (131 plus
// their attack entries).
constexpr int kFirstBlow = 131, kSecondBlow = 132, kThirdBlow = 133, kFirstSkill = 136, kSecondSkill = 137;
// The special (attack entry 9).
constexpr int kSpecial = 140;
// The special gauge the second skill's support event fills, and what the
// form change and the special ask for.
constexpr float kSecondSkillGain = 30.0f;
constexpr float kSpecialNeeded = 30.0f;
// The special gauge each landed hit on an enemy adds.
constexpr float kGaugePerHit = 0.5f;
// The HUD's damage counter and field map (left, top, right, bottom).
constexpr int kDamageBox[4] = {560, 160, 640, 210};
constexpr int kFieldMapBox[4] = {540, 0, 640, 100};
// Hits landed on the group before the recording ends.
constexpr int kGroupHits = 3;
// Passes the recording runs on after the last hit.
constexpr int kTail = 30;
// Passes the right stick is held each way in the view mode.
constexpr int kViewTurn = 90;

const std::uint32_t kLeader = NameHash("n00");
const std::uint32_t kGrunt = NameHash("en01_00");
const std::uint32_t kTransformed = NameHash("g00");

int ControlledAction() {
  CCharacter* c = Controlled();
  return c && c->GetState() == 3 ? c->GetActionNumber() : -1;
}

// The view mode's camera has the view.
bool InViewMode() {
  CameraMode mode{};
  return GetGameCameraManager().GetActiveCamera(&mode) && mode == kCameraView;
}

bool ViewStreamed() {
  CCharacter* c = Controlled();
  return c && c->GetCameraManager() && c->GetCameraManager()->IsStreamMode();
}

// The standing grunt nearest to the controlled character.
CPlayableCharacter* NearestGrunt() {
  CCharacter* c = Controlled();
  CPlayableCharacter* best = nullptr;
  float bestDistance = 0.0f;
  if (!c) return nullptr;
  for (CPlayableCharacter* e : Standing(kGrunt)) {
    const float d = Horizontal(*e->GetPosition(), *c->GetPosition());
    if (!best || d < bestDistance) best = e, bestDistance = d;
  }
  return best;
}

float YawTo(const Vec4& at) {
  const Vec4& from = *Controlled()->GetPosition();
  return std::atan2(at.x - from.x, at.z - from.z);
}

bool WithinReach(const CCharacter* e) {
  return e && Horizontal(*e->GetPosition(), *Controlled()->GetPosition()) < kReach;
}

// One pass of a fighter: toward the nearest grunt, and within reach the
// attack button tapped (down two passes of six).
void Fight(Bot& p, int frame) {
  CPlayableCharacter* e = NearestGrunt();
  if (e && !WithinReach(e) && Controlled()->GetState() != 3) {
    p.StickToward(YawTo(*e->GetPosition()));
    p.Key(kKeyI, false);
    return;
  }
  p.StickFree();
  p.Key(kKeyI, e && frame % 6 < 2);
}

void ReleaseAll(Bot& p) {
  p.StickFree();
  for (int k : {kKeyI, kKeyO, kKeyK, kKeyQ, kKeyR}) p.Key(k, false);
}

// The group fought until the skill gauge is full again, then R1 with
// triangle until the second skill runs, and its end.
::testing::AssertionResult SecondSkill(Bot& p) {
  auto r = p.Until(
      "the skill gauge full",
      [] { return Controlled() && Controlled()->GetSkillGauge() >= CCharacter::kSkillGaugeCap; },
      [&](int f) { Fight(p, f); });
  ReleaseAll(p);
  if (!r) return r;
  r = p.Until(
      "the second skill", [] { return ControlledAction() == kSecondSkill; },
      [&](int f) {
        p.Key(kKeyR, f % 6 < 2);
        p.Key(kKeyO, f % 6 < 2);
      });
  ReleaseAll(p);
  if (!r) return r;
  return p.Until("the second skill over", [] { return ControlledAction() != kSecondSkill; });
}

// L1 held with cross tapped until the form changes into `into`.
::testing::AssertionResult ChangeForm(Bot& p, std::uint32_t into) {
  auto r = p.Until(
      "the form change under way", [] { return PartyGetLocalMember()->IsChangingForm(); },
      [&](int f) {
        p.Key(kKeyQ, true);
        p.Key(kKeyK, f % 6 >= 3);
      });
  ReleaseAll(p);
  if (!r) return r;
  return p.Until("the form changed", [into] { return LeaderIs(into); });
}

void RecordTheRoad(const std::string& path) {
  ScopedScriptedInput in;
  GameHarness game;
  ASSERT_TRUE(RecordIntoTheFirstQuest(game, *in, path));

  Bot p(game, *in);
  // Into the first enemy's area until it stands; L1 held locks on to it.
  ASSERT_TRUE(p.Until(
      "the first enemy", [] { return NearestGrunt() != nullptr; },
      [&](int) { p.StickToward(YawTo(Vec4(0.0f, 0.0f, kFirstEnemyArea, 1.0f))); }));
  p.StickFree();
  p.Key(kKeyQ, true);
  ASSERT_TRUE(p.Until("locked on", [] {
    CCast* target = nullptr;
    return Controlled()->GetLockOn(&target, nullptr) && target;
  }));
  // Up to it once it has come onto the stage (its entrance is (0, 6)), L1
  // held: the lock-on camera frames both.
  ASSERT_TRUE(p.Until(
      "within reach", [] { return WithinReach(NearestGrunt()) && !NearestGrunt()->IsInState(0, 6); },
      [&](int) {
        if (WithinReach(NearestGrunt()))
          p.StickFree();
        else
          p.StickToward(YawTo(*NearestGrunt()->GetPosition()));
      }));
  p.Key(kKeyQ, false);
  p.StickFree();
  ASSERT_TRUE(p.Until("standing", Neutral));
  // The ground combo: the attack button tapped until the third blow runs.
  ASSERT_TRUE(p.Until(
      "the third blow", [] { return Controlled()->GetActionNumber() == kThirdBlow; },
      [&](int frame) { p.Key(kKeyI, frame % 6 < 2); }));
  p.Key(kKeyI, false);
  ASSERT_TRUE(p.Until("the combo over", Neutral));

  // The air chain: a jump, then the attack button in the air.
  ASSERT_TRUE(p.Tap(kKeyK));
  ASSERT_TRUE(p.Until("in the air", [] { return Controlled()->GetStance() != 1; }));
  ASSERT_TRUE(p.Until(
      "an air blow", [] { return Controlled()->GetState() == 3 && Controlled()->GetStance() == 2; },
      [&](int frame) { p.Key(kKeyI, frame % 6 < 2); }));
  p.Key(kKeyI, false);
  ASSERT_TRUE(p.Until("landed", Neutral));

  // The first skill, R1 with square, once the group that the first defeat
  // calls has come: its first enemy faced from 300 to 450 units away (the
  // leader backs off past 500 when it stands nearer), so that the skill's
  // shot has room to fly.
  auto faced = [] {
    const CPlayableCharacter* e = NearestGrunt();
    if (!e || e->IsInState(0, 6)) return false;
    const float off = std::remainder(YawTo(*e->GetPosition()) - Controlled()->GetRotation()->y, 6.2831853f);
    const float d = Horizontal(*e->GetPosition(), *Controlled()->GetPosition());
    return d > 300.0f && d < 450.0f && std::fabs(off) < 0.1f;
  };
  bool backing = false;
  ASSERT_TRUE(p.Until("a grunt of the group faced", faced, [&](int) {
    const CPlayableCharacter* e = NearestGrunt();
    if (!e || e->IsInState(0, 6)) {
      p.StickFree();
      return;
    }
    const float d = Horizontal(*e->GetPosition(), *Controlled()->GetPosition());
    if (d < 300.0f) backing = true;
    if (d > 500.0f) backing = false;
    p.StickToward(YawTo(*e->GetPosition()) + (backing ? 3.1415927f : 0.0f));
  }));
  p.StickFree();
  ASSERT_TRUE(p.With(kKeyR, kKeyI));
  ASSERT_TRUE(p.Until("the skill", [] { return Controlled()->GetActionNumber() == kFirstSkill; }));
  ASSERT_TRUE(p.Until("the skill over", Neutral));

  // The group that the first defeat calls, fought for a few hits.
  const int before = Controlled()->GetAttackResult().hitCount;
  ASSERT_TRUE(p.Until(
      "hits on the group", [&] { return Controlled()->GetAttackResult().hitCount >= before + kGroupHits; },
      [&](int f) { Fight(p, f); }));
  p.StickFree();
  p.Key(kKeyI, false);
  ASSERT_TRUE(p.Frames(kTail));

  // The second skill fills the special gauge for the form change.
  ASSERT_TRUE(SecondSkill(p));
  ASSERT_GE(Controlled()->GetSpecialGauge(), kSpecialNeeded);
  ASSERT_TRUE(ChangeForm(p, kTransformed));
  // The stick sets the transformed leader off in a dash.
  ASSERT_TRUE(p.Until(
      "the transformed leader dashing", [] { return Controlled() && Controlled()->IsInState(2, 1); },
      [&](int) { p.StickToward(ViewYaw()); }));
  ASSERT_TRUE(p.Frames(20, [&](int) { p.StickToward(ViewYaw()); }));
  p.StickFree();
  ASSERT_TRUE(p.Until("the dash stopped", [] { return Controlled() && Controlled()->GetState() == 0; }));
  ASSERT_TRUE(ChangeForm(p, kLeader));

  // The second skill again, and L1 with square for the special.
  ASSERT_TRUE(SecondSkill(p));
  ASSERT_GE(Controlled()->GetSpecialGauge(), kSpecialNeeded);
  ASSERT_TRUE(p.Until(
      "the special", [] { return ControlledAction() == kSpecial; },
      [&](int f) {
        p.Key(kKeyQ, true);
        p.Key(kKeyI, f % 6 >= 4);
      }));
  ReleaseAll(p);
  ASSERT_TRUE(p.Until("the special over",
                      [] { return LeaderIs(kLeader) && ControlledAction() != kSpecial && !ViewStreamed(); }));
  ASSERT_TRUE(p.Frames(kTail));

  // The down arrow pauses in the view mode; the right stick turns the view
  // camera round the leader and down, and circle returns to play.
  ASSERT_TRUE(p.Until("the view mode", InViewMode, [&](int f) { p.Key(kKeyDown, f % 6 < 2); }));
  p.Key(kKeyDown, false);
  ASSERT_TRUE(p.Frames(kViewTurn, [&](int) { p.Key(kKeyPad6, true); }));
  p.Key(kKeyPad6, false);
  ASSERT_TRUE(p.Frames(kViewTurn, [&](int) { p.Key(kKeyPad2, true); }));
  p.Key(kKeyPad2, false);
  ASSERT_TRUE(p.Until(
      "back in play", [] { return Controlled() != nullptr; }, [&](int f) { p.Key(kKeyL, f % 6 < 2); }));
  p.Key(kKeyL, false);
  ASSERT_TRUE(p.Frames(kTail));
  ASSERT_EQ(game.Finish(), 0);
}

// What the replay saw, frame by frame.
struct Seen {
  int playFrame = -1;
  std::vector<int> blows;
  bool leftBetween = false;
  float firstEnemyHp = -1.0f;
  CCharacter* firstEnemy = nullptr;
  bool firstEnemyHurt = false;
  bool airBlow = false;
  float skillGaugeBefore = -1.0f, skillGaugeAtSkill = -1.0f;
  int skillHits = -1;
  int hits = 0;
  float special = 0.0f;
  // Per run of the second skill, the largest rise of the special gauge from
  // one pass to the next.
  std::vector<float> secondSkillRises;
  float lastSpecial = 0.0f;
  int lastAction = -1;
  bool transformed = false, transformedOnHud = false, transformedDashed = false, normalAgain = false;
  bool specialRan = false, specialStreamed = false;
  // The harbour's colour (red of its first part) at its darkest while the
  // special ran, and after it.
  float specialTint = 1.0f, tintAfterSpecial = 0.0f;
  // The leader's rim ramp at its highest during the special.
  float specialRim = 0.0f;
  // Passes of the special's camera cut with the quest timer running, and
  // whether it ran again after the cut.
  int streamedTimedPasses = 0;
  bool timerAfterSpecial = false;
  // Drawn passes with the lock-on marker up, and the largest distance (in
  // fractions of the picture) between the marker and the locked point as the
  // drawn camera projects it.
  int markerPasses = 0, lockedPasses = 0;
  // The play cameras' view of the controlled character on every pass: the
  // camera modes seen, and the passes that lost it or put the eye inside
  // the stage (the first one described). The special's camera motion plays
  // as it was made and is not swept against the stage.
  unsigned modesSeen = 0;
  int lastMode = -1;
  int cameraFaults = 0;
  std::string firstCameraFault, modeEntries;
  float markerError = 0.0f;
  Vec4 lastLockPoint;
  Mat44 lastViewProjection = Mat44Identity();
  std::string markerErrors;
  // The demo data's combat rules in play: the leader's hits landing while
  // the state area's "ATKUP" runs, with the attack power it raised; a grunt
  // healing while its claw's "DRAIN" runs; a grunt's horn broken.
  int atkUpHits = 0;
  float atkUpPower = 0.0f, plainPower = 0.0f;
  int lastHitCount = 0;
  bool drainHealed = false, hornBroken = false;
  std::vector<std::pair<const CCharacter*, float>> gruntHp;
  std::vector<std::uint32_t> playShot, comboShot, specialShot, lockShot;
  // Passes whose picture was wanted but not drawn.
  int undrawnShots = 0;
  // The first skill's shot: passes with one of the leader's shots in the
  // pool, and the farthest one flew.
  int shotPasses = 0;
  float shotTravel = 0.0f;
};

// The leader's shots in the stage's pool.
void WatchTheShots(const CCharacter* leader, Seen* s) {
  const ShotRecord* pool = GetShotPool();
  if (!pool) return;
  bool any = false;
  for (int i = 0; i < kShotPoolSize; ++i) {
    const ShotRecord& r = pool[i];
    if (!r.active || r.owner != leader) continue;
    any = true;
    if (r.phase == 0) {
      const float speed = std::sqrt(Vec3LengthSq(r.velocity));
      s->shotTravel = std::max(s->shotTravel, (r.initialLife - r.life) * speed);
    }
  }
  if (any) ++s->shotPasses;
}

// A drawn pass while locked on: the HUD's marker stands where the drawn
// camera shows the locked point; once it has been up for a while the
// picture is kept.
void MarkerOnTarget(const CCharacter* target, int point, Seen* s) {
  ++s->lockedPasses;
  Vec4 now;
  target->GetTargetPoint(point, now);
  const Vec4 last = s->lastLockPoint;
  s->lastLockPoint = now;
  Mat44 live;
  {
    Mat44 view, projection;
    const CCamera* camera = GetGameCameraManager().GetActiveCamera();
    camera->GetViewMatrix(view);
    camera->GetProjectionMatrix(projection);
    Mat44Multiply(live, view, projection);
  }
  const Mat44 before = s->lastViewProjection;
  s->lastViewProjection = live;
  const LockOnMarker& marker = GetLockOnMarker();
  // The first locked pass drawn has no pass before it to compare with.
  if (!marker.Shown() || s->lockedPasses == 1) return;
  // The HUD projects with the camera as its own step found it, which may be
  // the camera of the pass before (the camera moves beside it); the lock-on
  // camera reports the point as it places itself, before the characters of
  // the pass move. The marker stands on the point by one of those.
  float error = 1e9f;
  for (const Mat44& viewProjection : {live, before}) {
    for (Vec4 at : {now, last}) {
      Vec4 uv;
      at.w = 1.0f;
      ProjectPointToScreenUV(uv, viewProjection, at);
      error = std::fmin(error, std::hypot(marker.ScreenX() / 960.0f - uv.x, marker.ScreenY() / 544.0f - uv.y));
    }
  }
  ++s->markerPasses;
  s->markerErrors += std::to_string(error).substr(0, 6) + " ";
  s->markerError = std::fmax(s->markerError, error);
  if (s->markerPasses == 20) s->lockShot = PresentedFrame();
}

bool RunsTimedEffect(const CCharacter* c, const char* name) {
  for (int i = 0; i < 32; ++i)
    if (c->GetTimedEffectRecord(i).key == NameHash(name)) return true;
  return false;
}

// The leader's hits under "ATKUP", the grunts' hit points against their
// last pass while their "DRAIN" runs, and their horns.
void WatchTheCombatRules(const CCharacter* c, Seen* s) {
  const int hits = c->GetAttackResult().hitCount;
  if (RunsTimedEffect(c, "ATKUP")) {
    if (hits > s->lastHitCount) ++s->atkUpHits;
    s->atkUpPower = c->GetAttackPower(1);
  } else {
    s->plainPower = c->GetAttackPower(1);
  }
  s->lastHitCount = hits;
  EnemyManager* m = GetEnemyManager();
  for (int i = 0; m && i < EnemyManager::kSlots; ++i) {
    const CCharacter* e = m->LiveBody(i);
    if (!e || e->GetCharaHash() != kGrunt) continue;
    s->hornBroken = s->hornBroken || e->GetPartOption(1) == 1;
    auto it = std::find_if(s->gruntHp.begin(), s->gruntHp.end(), [e](const auto& p) { return p.first == e; });
    if (it == s->gruntHp.end()) {
      s->gruntHp.emplace_back(e, e->GetHitPoints());
      continue;
    }
    if (!e->IsDefeated() && e->GetHitPoints() > it->second && RunsTimedEffect(e, "DRAIN")) s->drainHealed = true;
    it->second = e->GetHitPoints();
  }
}

void WatchTheCamera(int frame, Seen* s) {
  LeaderView view;
  if (!LookAtTheLeader(&view)) return;
  // A camera that takes over builds its matrices in its first update: the
  // pass that switched is looked at from the next one on.
  const bool switched = view.mode != s->lastMode;
  s->lastMode = view.mode;
  if (!(s->modesSeen & (1u << view.mode)))
    s->modeEntries += " mode " + std::to_string(view.mode) + " from pass " + std::to_string(frame) + ";";
  s->modesSeen |= 1u << view.mode;
  if (view.mode == kCameraStream || switched) return;
  const char* fault = !view.onScreen         ? "the controlled character off the picture"
                      : view.eyeBehindWall   ? "the eye behind a wall"
                      : view.eyeAboveCeiling ? "the eye above a ceiling"
                      : view.eyeUnderFloor   ? "the eye under the floor"
                                             : nullptr;
  if (!fault) return;
  if (s->cameraFaults++ == 0)
    s->firstCameraFault = std::string(fault) + " at pass " + std::to_string(frame) + " in camera mode " +
                          std::to_string(view.mode) + " (" + std::to_string(view.u) + ", " + std::to_string(view.v) +
                          " of the picture, eye y " + std::to_string(view.eye.y) + ")";
}

// Only the passes that lead to a picture draw: from a few passes before the
// play's picture, from the combo's first blow and through the special.
void Observe(GameHarness& game, int frame, Seen* s) {
  WatchTheCamera(frame, s);
  CCharacter* c = Controlled();
  if (!c) return;
  if (c->GetCharaHash() == kTransformed && s->playFrame >= 0) {
    s->transformed = true;
    s->transformedOnHud = s->transformedOnHud || GetPartyHudFeed().players[0].transformActive == 1;
    s->transformedDashed = s->transformedDashed || c->IsInState(2, 1);
    s->lastSpecial = c->GetSpecialGauge();
    s->lastAction = -1;
    return;
  }
  if (c->GetCharaHash() != kLeader) return;
  WatchTheCombatRules(c, s);
  WatchTheShots(c, s);
  s->normalAgain = s->normalAgain || s->transformed;
  if (s->playFrame < 0) s->playFrame = frame;
  const bool playWindow = s->playShot.empty() && frame >= s->playFrame + 60 - GameHarness::kDrawnBeforePicture;
  const bool playView = frame == s->playFrame + 60;
  const int action = c->GetState() == 3 ? c->GetActionNumber() : -1;
  if (action >= kFirstBlow && action <= kThirdBlow && s->blows.size() < 3 &&
      (s->blows.empty() || s->blows.back() != action)) {
    s->blows.push_back(action);
    if (action == kFirstBlow) {
      s->firstEnemy = NearestGrunt();
      if (s->firstEnemy) s->firstEnemyHp = s->firstEnemy->GetHitPoints();
    }
  }
  const bool comboWindow = s->comboShot.empty() && !s->blows.empty();
  const bool comboView = comboWindow && action == kSecondBlow && c->GetSubStateTime() >= 6.0f;
  if (!s->blows.empty() && s->blows.size() < 3 && action == -1) s->leftBetween = true;
  if (s->firstEnemy && s->blows.size() <= 3 && s->firstEnemy->GetHitPoints() < s->firstEnemyHp)
    s->firstEnemyHurt = true;
  s->airBlow = s->airBlow || (c->GetState() == 3 && c->GetStance() == 2);
  if (action != kFirstSkill) s->skillGaugeBefore = c->GetSkillGauge();
  if (action == kFirstSkill && s->skillGaugeAtSkill < 0.0f) {
    s->skillGaugeAtSkill = c->GetSkillGauge();
    s->skillHits = c->GetAttackResult().hitCount;
  }
  if (action == kSecondSkill) {
    if (s->lastAction != kSecondSkill) s->secondSkillRises.push_back(0.0f);
    s->secondSkillRises.back() = std::max(s->secondSkillRises.back(), c->GetSpecialGauge() - s->lastSpecial);
  }
  // Hits and gauge as they stood before the second skill first filled it.
  if (s->secondSkillRises.empty()) {
    s->hits = c->GetAttackResult().hitCount;
    s->special = c->GetSpecialGauge();
  }
  int lockPoint = -1;
  CCast* locked = nullptr;
  const bool lockWindow = s->lockShot.empty() && c->GetLockOn(&locked, &lockPoint) && locked;
  const bool specialWindow = s->specialShot.empty() && action == kSpecial;
  const bool specialView = specialWindow && c->GetSubStateTime() >= 20.0f;
  const CField* harbour = GetFieldCtrl() ? GetFieldCtrl()->GetPart(0) : nullptr;
  if (action == kSpecial) {
    s->specialRan = true;
    s->specialStreamed = s->specialStreamed || ViewStreamed();
    if (harbour) s->specialTint = std::min(s->specialTint, harbour->GetCurrentColor().x);
    s->specialRim = std::max(s->specialRim, c->GetRimRampValue());
    if (ViewStreamed() && IsQuestTimerActive()) ++s->streamedTimedPasses;
  } else if (s->specialRan && harbour) {
    s->tintAfterSpecial = harbour->GetCurrentColor().x;
    if (!ViewStreamed()) s->timerAfterSpecial = IsQuestTimerActive();
  }
  s->lastSpecial = c->GetSpecialGauge();
  s->lastAction = action;
  if (game.DrawWhile(playWindow || comboWindow || specialWindow || lockWindow)) {
    if (playView) s->playShot = PresentedFrame();
    if (comboView) s->comboShot = PresentedFrame();
    if (specialView) s->specialShot = PresentedFrame();
    if (lockWindow) MarkerOnTarget(static_cast<const CCharacter*>(locked), lockPoint, s);
  } else {
    s->undrawnShots += (playView ? 1 : 0) + (comboView ? 1 : 0) + (specialView ? 1 : 0);
  }
}

// Pixels of `box` (x0, y0, x1, y1) whose colour passes `match(r, g, b)`.
template <typename Match>
int PixelsInBox(const std::vector<std::uint32_t>& frame, const int (&box)[4], Match match) {
  int n = 0;
  for (int y = box[1]; y < box[3]; ++y)
    for (int x = box[0]; x < box[2]; ++x) {
      const std::uint32_t p = frame[static_cast<std::size_t>(y) * kWidth + x];
      if (match(int(p >> 16 & 0xFF), int(p >> 8 & 0xFF), int(p & 0xFF))) ++n;
    }
  return n;
}

// Pixels of the HUD's orange damage counter, right of the middle of the
// picture, where plain play shows the stage.
int DamageCounterPixels(const std::vector<std::uint32_t>& frame) {
  return PixelsInBox(frame, kDamageBox, [](int r, int g, int b) { return r > 200 && g > 90 && g < 190 && b < 90; });
}

// Pixels of the beige ring of the HUD's field map at the top right.
int FieldMapPixels(const std::vector<std::uint32_t>& frame) {
  return PixelsInBox(frame, kFieldMapBox,
                     [](int r, int g, int b) { return r > 200 && g > 180 && b > 130 && b < 215 && r - b > 25; });
}

}  // namespace

TEST(CombatReplayGame, TheLeaderFightsFromTheTitleWithTheRecordedHashes) {
  const std::string path = TestRecordingPath("title_combat_road.rec");
  Seen s;
  ASSERT_NO_FATAL_FAILURE(ReplayFromTheTitle(
      path, [&] { RecordTheRoad(path); }, [&](GameHarness& game, int frame) { Observe(game, frame, &s); }));

  ASSERT_GE(s.playFrame, 0) << "the quest's play never began";
  EXPECT_EQ(s.undrawnShots, 0) << "a picture's pass came without the passes before it drawn";
  // The attack button runs the three blows one after another into the
  // first enemy.
  EXPECT_EQ(s.blows, (std::vector<int>{kFirstBlow, kSecondBlow, kThirdBlow}));
  EXPECT_FALSE(s.leftBetween) << "each blow follows the last without a return to neutral";
  ASSERT_NE(s.firstEnemy, nullptr);
  EXPECT_TRUE(s.firstEnemyHurt) << "the combo hit the enemy";
  EXPECT_TRUE(s.airBlow) << "the air chain";
  // The skill is paid from the skill gauge as it starts.
  ASSERT_GE(s.skillGaugeAtSkill, 0.0f) << "no skill";
  EXPECT_LT(s.skillGaugeAtSkill, s.skillGaugeBefore);
  // The skill's shot left the leader's chest and flew (AttackGame sees one
  // fly into an enemy).
  EXPECT_GT(s.shotPasses, 0) << "no shot of the leader's flew";
  EXPECT_GT(s.shotTravel, 24.0f);
  // The group was hit; every landed hit on an enemy filled half a point of
  // the special gauge.
  EXPECT_GE(s.hits, s.skillHits + kGroupHits);
  EXPECT_FLOAT_EQ(s.special, kGaugePerHit * static_cast<float>(s.hits));
  // Each run of the second skill filled 30 points at once.
  ASSERT_EQ(s.secondSkillRises.size(), 2u);
  for (float rise : s.secondSkillRises) EXPECT_NEAR(rise, kSecondSkillGain, kGaugePerHit);
  // L1 and cross changed the leader into "g00", shown on the HUD, who
  // dashed on the stick; the same buttons brought "n00" back.
  EXPECT_TRUE(s.transformed);
  EXPECT_TRUE(s.transformedOnHud);
  EXPECT_TRUE(s.transformedDashed);
  EXPECT_TRUE(s.normalAgain);
  // L1 and square ran the special, its camera motion holding the view.
  EXPECT_TRUE(s.specialRan);
  EXPECT_TRUE(s.specialStreamed);
  // The state area on the way raised the leader's attack by half for the
  // blows that followed; a grunt's claw healed it by a share of the damage;
  // a grunt's horn broke under the blows that reached its head.
  EXPECT_GT(s.atkUpHits, 0);
  EXPECT_FLOAT_EQ(s.atkUpPower, s.plainPower * 1.5f);
  EXPECT_TRUE(s.drainHealed);
  EXPECT_TRUE(s.hornBroken);
  // Mid-special the camera motion has the view to itself: the HUD's field
  // map, there in plain play, is gone.
  ASSERT_EQ(s.specialShot.size(), s.playShot.size());
  EXPECT_GT(FieldMapPixels(s.playShot), 500);
  EXPECT_EQ(FieldMapPixels(s.specialShot), 0);
  // The special dims the harbour to half its colour; the state after it
  // brings the colour back.
  EXPECT_NEAR(s.specialTint, 0.5f, 0.02f);
  EXPECT_FLOAT_EQ(s.tintAfterSpecial, 1.0f);
  // Its material event ramps the rim of the body's channel to its target.
  EXPECT_FLOAT_EQ(s.specialRim, 0.6f);
  // The cut is outside the quest's time: the timer stops with it and runs
  // again after it.
  EXPECT_EQ(s.streamedTimedPasses, 0);
  EXPECT_TRUE(s.timerAfterSpecial);

  // The follow, lock-on and view cameras kept the controlled character in
  // the picture and their eye out of the harbour's walls, ceilings and
  // floors; the special's camera motion took the view.
  EXPECT_TRUE(s.modesSeen & (1u << kCameraBack));
  EXPECT_TRUE(s.modesSeen & (1u << kCameraLockOn));
  EXPECT_TRUE(s.modesSeen & (1u << kCameraStream));
  EXPECT_TRUE(s.modesSeen & (1u << kCameraView));
  EXPECT_EQ(s.cameraFaults, 0) << s.firstCameraFault << ";" << s.modeEntries;
  // Locked on, the HUD's marker stood on the enemy's locked point.
  EXPECT_GT(s.lockedPasses, 0);
  EXPECT_GE(s.markerPasses, 20) << "the marker was up while locked on";
  EXPECT_LT(s.markerError, 0.01f) << "the marker off the locked point: " << s.markerErrors;
  ASSERT_EQ(s.lockShot.size(), static_cast<std::size_t>(kWidth) * kHeight);
  // GAME_TEST_SHOT_DIR keeps the pictures for a look.
  if (const char* dir = std::getenv("GAME_TEST_SHOT_DIR")) {
    const std::pair<const char*, const std::vector<std::uint32_t>*> shots[] = {{"combat_play", &s.playShot},
                                                                               {"combat_lock_on", &s.lockShot},
                                                                               {"combat_combo", &s.comboShot},
                                                                               {"combat_special", &s.specialShot}};
    for (const auto& [name, shot] : shots) {
      if (shot->size() != static_cast<std::size_t>(kWidth) * kHeight) continue;
      const std::vector<std::uint8_t> rgba = golden::ToRgba(*shot);
      stbi_write_png((std::string(dir) + "/" + name + ".png").c_str(), kWidth, kHeight, 4, rgba.data(), kWidth * 4);
    }
  }

  ASSERT_EQ(s.playShot.size(), static_cast<std::size_t>(kWidth) * kHeight);
  ASSERT_EQ(s.comboShot.size(), s.playShot.size());
  // Mid-combo the HUD counts the damage dealt, which plain play never shows.
  EXPECT_GT(DamageCounterPixels(s.comboShot), 20);
  EXPECT_EQ(DamageCounterPixels(s.playShot), 0);
}
