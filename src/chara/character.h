#pragma once
// Least of the character that the layers below ask about, until the
// characters subsystem brings the real class: a stage object of a character
// kind answering the character questions with what a character without
// gauges, lock-on, joints or motions answers. The real class replaces the
// bodies; the questions stay.
#include <cstdint>

#include "core/math.h"
#include "stage/cast.h"

class CCharacter : public CCast {
 public:
  // Index of the gauge with that key; -1 (no gauges).
  virtual int FindGauge(std::uint32_t key) const;
  // Index of the named joint of the model; -1 (no joints).
  virtual int FindJoint(const char* name) const;
  virtual int GetClassWord() const { return 0; }
  // Gauge i (gauge 0 is the hit points); 0 (no gauges).
  virtual float GetGauge(int index) const;
  virtual int GetHitPoints() const { return 0; }
  // World matrix of a joint; nothing is written below index 0 or without joints.
  virtual void GetJointMatrix(Mat44& out, int joint) const;
  // True while the character holds a lock-on; never.
  virtual bool GetLockOn(CCast** target, int* point) const;
  virtual float GetMainMotionFrame() const { return 0.0f; }
  // The key of the gauge that carries target point i; false (none).
  virtual bool GetPointGaugeKey(int index, std::uint32_t* key) const;
  // Position and rotation of the character's scene placement.
  virtual void GetScenePlacement(Vec4& position, Vec4& rotation) const;
  // World position of target point i: the character's position.
  virtual void GetTargetPoint(int index, Vec4& out) const;
  // State and sub-state (-1: any); no state machine yet, so false.
  virtual bool IsInState(int state, int subState) const;
  // True when the main motion has ended or there is no model: true.
  virtual bool IsMainMotionEnding() const { return true; }
  virtual void PublishLockTarget(const Vec4& point, std::uint32_t gaugeKey);
  // The character's name hash; 0 (no character data).
  virtual std::uint32_t GetCharaHash() const { return 0; }
};

// The local player's character; none until the party exists.
CCharacter* GetLocalPlayerCharacter();

// The cast as a character when it is one of the character kinds (0, 1, 6, 7,
// 8, 9) and a character object; else null.
CCharacter* FilterCharacterCast(CCast* cast);
const CCharacter* FilterCharacterCast(const CCast* cast);

// Living enemies within the radius of the point (flag: one of class 1); no
// enemy manager yet, so 0.
int CountEnemiesNear(const Vec4& point, float radius, bool* classOne);
// The enemy manager of the running stage; none yet.
void* GetEnemyManager();

// The party member the view camera looks at. Until the party exists, slot 0
// is the only valid slot and it stands at the party's focus character.
void SetPartyFocusCast(CCast* cast);
void ResetViewedMember();
// Next (1) or previous (0) valid slot.
void SelectViewedMember(int direction);
int GetViewedMemberSlot();
void GetViewedMemberPosition(Vec4& out);
void GetViewedMemberFocus(Vec4& out);
// The alternative point while the view-point flag is set, else the position.
void GetViewedMemberPoint(Vec4& out);
void SetViewPointFlag(int flag);
int GetViewPointFlag();

// Whether the object is a character running its alternative update (it then
// ignores every time scale).
bool IsCharacterAltUpdate(const void* object);
