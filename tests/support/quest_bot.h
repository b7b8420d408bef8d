#pragma once
// A recorded player on the demo quest's stage: the state it reads as a
// player watches the screen (the character under control, the enemies that
// stand, the view's turn) and the keys it steers with. Only recorders use
// the keys' choices; replays read the same state to see what happened.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "chara/character.h"
#include "chara/enemy/enemy_manager.h"
#include "chara/party/party.h"
#include "chara/party/party_member.h"
#include "chara/party/story_playable.h"
#include "graphics/ccamera.h"
#include "platform/input/key_codes.h"
#include "platform/input/scripted_input.h"
#include "stage/quest_stage.h"
#include "stage/stage_phases.h"
#include "support/game_harness.h"

namespace quest_bot {

inline float Horizontal(const Vec4& a, const Vec4& b) { return std::hypot(a.x - b.x, a.z - b.z); }

inline bool InPlay() {
  return IsStageBuilt() && GetStageState() == kStageStateRunning && GetStagePhase() == kPhasePlay;
}

// The character the player controls now (the active form of the active member).
inline CCharacter* Controlled() { return InPlay() ? GetLocalPlayerCast() : nullptr; }

// The live, undefeated enemies of kind `key` (every kind for 0), in slot order.
inline std::vector<CPlayableCharacter*> Standing(std::uint32_t key = 0) {
  std::vector<CPlayableCharacter*> out;
  EnemyManager* m = GetEnemyManager();
  for (int i = 0; m && i < EnemyManager::kSlots; ++i)
    if (m->IsAlive(i) && !m->GetBody(i).IsDefeated() && (key == 0 || m->GetBody(i).GetCharaHash() == key))
      out.push_back(&m->GetBody(i));
  return out;
}

// The view's yaw on the ground (0 looks along +z).
inline float ViewYaw() {
  CCamera* camera = PartyGetActiveCamera();
  if (!camera) return 0.0f;
  Vec4 eye, target;
  camera->GetEye(eye);
  camera->GetTarget(target);
  return std::atan2(target.x - eye.x, target.z - eye.z);
}

inline bool LeaderIs(std::uint32_t key) {
  CCharacter* c = Controlled();
  return c && c->GetCharaHash() == key && !PartyGetLocalMember()->IsChangingForm() && !PartyLocalSlot()->switching;
}

inline bool Neutral() {
  CCharacter* c = Controlled();
  return c && c->GetState() == 0 && c->GetStance() == 1;
}

inline bool LockedOn(int* point = nullptr) {
  CCharacter* c = Controlled();
  CCast* target = nullptr;
  int p = -1;
  if (!c || !c->GetLockOn(&target, &p) || !target) return false;
  if (point) *point = p;
  return true;
}

// Keys: the left stick W A S D, square I, cross K, circle L, L1 Q, R1 R, the
// right stick on the number pad.
class Bot {
 public:
  Bot(GameHarness& game, ScriptedInput& in) : game_(game), in_(in) {}

  ::testing::AssertionResult Until(const char* what, const std::function<bool()>& done,
                                   const std::function<void(int)>& each = {}, double seconds = 240) {
    return game_.RunUntil(what, done, each, seconds);
  }
  ::testing::AssertionResult Frames(int n, const std::function<void(int)>& each = {}) {
    if (!game_.RunFrames(n, each)) return ::testing::AssertionFailure() << "the game ended";
    return ::testing::AssertionSuccess();
  }
  ::testing::AssertionResult Tap(int key, int frames = 2) {
    in_.SetKey(key, true);
    if (auto r = Frames(frames); !r) return r;
    in_.SetKey(key, false);
    return Frames(2);
  }
  // L1 held, then `key` pressed with it.
  ::testing::AssertionResult WithL1(int key) {
    in_.SetKey(kKeyQ, true);
    if (auto r = Frames(2); !r) return r;
    auto r = Tap(key);
    in_.SetKey(kKeyQ, false);
    if (!r) return r;
    return Frames(2);
  }
  void Key(int key, bool down) { in_.SetKey(key, down); }

  // The left stick pushed toward yaw `yaw` on the ground (eight ways).
  void StickToward(float yaw) {
    const float rel = yaw - ViewYaw();
    const float sx = -std::sin(rel), sy = -std::cos(rel);
    in_.SetKey(kKeyW, sy < -0.38f);
    in_.SetKey(kKeyS, sy > 0.38f);
    in_.SetKey(kKeyA, sx < -0.38f);
    in_.SetKey(kKeyD, sx > 0.38f);
  }
  void StickFree() {
    for (int k : {kKeyW, kKeyA, kKeyS, kKeyD}) in_.SetKey(k, false);
  }

 private:
  GameHarness& game_;
  ScriptedInput& in_;
};

}  // namespace quest_bot
