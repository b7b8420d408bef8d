#pragma once
// The setup screen's left-hand window ("SETUP_MAIN" of the setup group): the
// character's name picture, level, experience to the next level, HP with its
// bar, attack, defence, weapon type icon and the six top-page rows, and three
// sub-panels that slide out of it (the five accessory slots, the weapon's six
// program slots and the accessory placement panel). Pictures are texture
// swaps; texts are drawn at named joints.
#include <cstdint>

#include "core/name_hash.h"
#include "storymenu/setup_widgets.h"

// Built by the screen from the character's stats and save record.
struct SetupStatusRecord {
  std::int32_t chara;
  std::int32_t level;
  std::int32_t nextExperience;
  std::int32_t hp;
  std::int32_t maxHp;
  std::int32_t attack;
  std::int32_t defence;
  std::int32_t weaponType;
  std::int32_t abilityPoints;
};
static_assert(sizeof(SetupStatusRecord) == 36);

struct SetupEquipRecord {
  NameKey weapon;
  NameKey head;
  NameKey costume;
  NameKey parts;
  NameKey accessories[5];
};
static_assert(sizeof(SetupEquipRecord) == 36);

class CSetupMainWindow : public SetupWidget {
 public:
  // Window states: a state ending in "coming in" or "going" settles on the
  // fourth update that finds the motion ended.
  enum State : int {
    kRowsIn = 0,
    kRows = 2,
    kAccIn = 4,
    kAccSettle = 5,
    kAcc = 6,
    kAccOut = 8,
    kUpdIn = 10,
    kUpdSettle = 11,
    kUpd = 12,
    kUpdOut = 14,
    kAccsIn = 20,
    kAccs = 22,
    kAccsOut = 24,
    kAccsSettle = 25,
    kOut = 26,
    kClosed = 27,
  };
  static constexpr int kSettleUpdates = 3;
  static constexpr float kNameWidth = 182.0f;

  void Init() override;
  void Update(float dt) override;
  void Draw(const Mat44& view, const Mat44& proj) override;
  bool In() override;
  bool Out() override;
  void ForceClosed() { state_ = kClosed; }
  bool IsInDone() const { return state_ > kRowsIn; }
  bool IsClosedState() const { return state_ > kOut; }
  bool IsBusy() const;
  void ShowAbilityRow(bool on);

  bool PlayAccIn();
  bool PlayAccOut();
  bool PlayUpdIn();
  bool PlayUpdOut();
  bool PlayAccsIn();
  bool PlayAccsOut();

  void SetStatus(const SetupStatusRecord& status);
  void SetEquipment(const SetupEquipRecord& equipment);
  void SetNamePicture(int chara);
  void SetLevel(int level);
  void SetTypeIcon(int type);
  void SetHp(int hp, int maxHp);
  void UpdateHpBar();
  void SetAccessories(const NameKey keys[5]);
  void SetProgramSlot(int i, int id);
  void SetProgramTitleIcon(int n) { SwapPicture("KTV9_upd_icon_title", "SETUP_MAIN_SWAP_TEX", n); }
  void SetSetIcon(int n) { SwapPicture("KTV9_set_icon_00", "SETUP_MAIN_SWAP_TEX", n); }
  void SetAccSlot(int i) { placementSlot_ = i; }
  void SetAccTitle(const char* text) { placementTitle_ = text; }
  void SetPlacementJoint(int joint) { placementJoint_ = joint; }
  // Value i of a placement group: 0 position, 1 rotation, 2 scale.
  void SetPlacementValue(int group, int i, int value);
  void MarkRow(int n);
  void MarkAccSlot(int slot, NameKey key);

  Vec4 RowPos(int i) const;
  Vec4 AccSlotPos(int i) const;
  Vec4 ProgramSlotPos(int i) const;
  Vec4 SupportPos() const { return JointPos("j_support"); }
  Vec4 HenshinPos() const { return JointPos("j_henshin"); }
  Vec4 CharaArrowPos(int i) const { return JointPos(i == 0 ? "j_cur_l" : "j_cur_r"); }
  Vec4 DecidePos() const { return JointPos("j_kettei"); }
  Vec4 AccFieldPos(int n) const;

  void DrawStatusTexts(const Mat44& view, const Mat44& proj);
  void DrawAccessoryTexts(const Mat44& view, const Mat44& proj);
  void DrawProgramTexts(const Mat44& view, const Mat44& proj);
  void DrawPlacementTexts(const Mat44& view, const Mat44& proj);

  int GetState() const { return state_; }
  int GetNamePicture() const { return namePicture_; }
  int GetLevel() const { return level_; }
  int GetHp() const { return hp_; }
  int GetMaxHp() const { return maxHp_; }
  int GetAttack() const { return attack_; }
  int GetDefence() const { return defence_; }
  int GetAbilityPoints() const { return abilityPoints_; }
  NameKey GetWeaponKey() const { return weaponKey_; }
  NameKey GetPartsKey() const { return partsKey_; }
  bool IsAbilityRowShown() const { return showAbilityRow_; }
  float GetHpBarScale() const { return hpBarScale_; }

 private:
  void Play(const char* name, bool loop);
  void SetState(int state) {
    state_ = state;
    settleCounter_ = 0;
  }

  std::int32_t state_ = kClosed;
  std::int32_t namePicture_ = 0;
  std::int32_t level_ = 0;
  std::int32_t nextExperience_ = 0;
  std::int32_t hp_ = 0;
  std::int32_t maxHp_ = 0;
  std::int32_t attack_ = 0;
  std::int32_t defence_ = 0;
  NameKey weaponKey_ = 0;
  NameKey headKey_ = 0;
  NameKey costumeKey_ = 0;
  NameKey partsKey_ = 0;
  NameKey accessoryKeys_[5] = {};
  std::int32_t abilityPoints_ = 0;
  std::int32_t weaponType_ = 0;
  bool showAbilityRow_ = false;
  std::int32_t programSlots_[6] = {-1, -1, -1, -1, -1, -1};
  std::int32_t placementJoint_ = 0;
  std::int32_t placementValues_[9] = {};
  const char* placementTitle_ = nullptr;
  std::int32_t placementSlot_ = 0;
  std::int32_t settleCounter_ = 0;
  float hpBarScale_ = 0.0f;
};
