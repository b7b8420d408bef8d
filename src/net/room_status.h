#pragma once
// A member's status sheet in the room: one layout, "ROOM_STATUS", with two
// pages (character, level, type, HP, power, defence, weapon, three equipment
// items, five accessories; the six installed programs) and the member's
// name. Every value is computed here from the member's party setup, which
// the room exchange fills from the member's block. RoomStatusScreen is the
// room's sub-screen around it: opens the sheet for a member, pages and
// closes it with the pad.
#include <cstdint>

#include "core/name_hash.h"
#include "ui/layout_widget.h"

struct CatSlot;

namespace net {

// What the sheet shows of one member.
struct RoomStatusValues {
  int chara = 0;
  int level = 0;
  int hp = 0, hp_max = 0, power = 0, defence = 0;
  int type_icon = 0;
  NameKey weapon = 0;
  NameKey equipment[3] = {};  // form words 2, 1 and 3; the third may be 0
  NameKey accessories[5] = {};
  int programs[6] = {};  // program numbers, -1 empty
};
// From party setup slot `slot`.
RoomStatusValues ComputeRoomStatus(int slot);

// The digit pictures of a level (tens, ones) in the setup's swap sheet;
// levels are shown up to 99.
void LevelDigitPictures(int level, int* tens, int* ones);
// The horizontal scale of a program name: 0.53, squeezed for names longer
// than 18 bytes.
float ProgramTextScaleX(const char* text);
// The text of program number n, or that of "EQUIP_NONE" outside 0-99.
const char* ProgramText(int n);

class CRoomStatus : public CMenuBaseUi {
 public:
  enum State : int { kHidden = 0, kChanging = 1, kLooping = 2, kLeaving = 3 };

  void Init() override;
  // The layout and its motions (two occurrences of each but the in).
  void LoadSheet(const CatSlot* cat);
  const LayoutMotionEntry* GetMotionEntry(int id) const override;
  bool In() override { return true; }

  void PlayIn();
  void PlayChange();
  void PlayOut();
  void SetHeader(int chara, int level, int hp, int hp_max, int power, int defence, int type_icon);
  void SetEquipment(NameKey weapon, NameKey e1, NameKey e2, NameKey e3, const NameKey accessories[5]);
  void SetPrograms(const int programs[6]);
  void SetName(const char16_t* name) { name_ = name; }
  void Update(float step) override;
  void Draw(const Mat44& view, const Mat44& proj) override;

  int state() const { return state_; }
  int page() const { return page_; }
  // The occurrence the motion now playing was taken from.
  int occurrence() const { return occurrence_; }
  const RoomStatusValues& values() const { return values_; }

 private:
  enum Motion : int { kIn = 0, kLoop0, kLoop1, kOut0, kOut1, kChange0, kChange1, kMotionCount };
  void Play(int motion, int occurrence);
  void DrawNodeText(const char* node, const char* text, float scale_x, float scale_y, std::uint32_t flags, bool fit,
                    const Mat44& view, const Mat44& proj);

  LayoutMotionEntry motions_[kMotionCount];
  int state_ = kHidden;
  int page_ = 0;
  int occurrence_ = 0;
  RoomStatusValues values_;
  const char16_t* name_ = nullptr;
};

class RoomStatusScreen {
 public:
  enum State : int { kIdle = 0, kWaitOpen = 1, kRunning = 2, kWaitClose = 3 };
  static constexpr int kNameChars = 80;

  void Setup();
  void Reset();
  void LoadAssets(const CatSlot* cat);
  void Release();
  void Open(int slot);
  // The pad's newly pressed buttons.
  void Logic(std::uint32_t trigger);
  void Update(float step);
  void Draw();
  bool IsClosed() const { return !open_; }

  int state() const { return state_; }
  int page() const { return page_; }
  const CRoomStatus& sheet() const { return sheet_; }

 private:
  CRoomStatus sheet_;
  bool open_ = false;
  int state_ = kIdle;
  int page_ = 0;
  bool logic_ran_ = false, update_ran_ = false;
  char16_t name_[kNameChars] = {};
};

}  // namespace net
