#pragma once
// The windows of the shop: the three-row menu, the category arrows, the list
// row with its quantity cursor, the money window, the shopkeeper and the talk
// balloon, and the three list windows (buy, sell, fusion) that run the carts
// of shop_cart on the shared rows. Each loads its layout from the shop's UI
// archive; motion m of layout L is "<L>_<m>_MOT" with its material block
// "<L>_<m>_MAT", ids 0-7 the base motions and 8 on a window's own.
//
// Logic runs in update pass 1 while the previous frame may still be drawn, so
// what the draws read (row texts, totals, the money) is written as pending
// and taken over by Update, which runs under the frame-data lock.
#include <cstdint>

#include "storymenu/shop_cart.h"
#include "ui/easy_ui_3d.h"

struct CatSlot;
class CConfMsgWin;
class OkMessageBox;
class CTexture;

// A window with extra motions (ids 8 on) named by keys of its layout.
struct ShopMotionDesc {
  const char* key;
  bool loop;
  std::int32_t followUp;
};

class CShopUI_MenuWin : public CEasyUIBase3D {
 public:
  static constexpr int kRows = 3;
  void Init() override;
  void Load(const CatSlot* cat, const char* name) override;
  bool In() override;
  bool Out() override;
  bool Loop() override;
  bool On() override;
  void PlaySelectedLoop();
  // 0 choosing or confirmed (running), else the result: 1 back, 2-4 the row + 2.
  int Logic(std::uint32_t trigger, std::uint32_t repeat);
  int Row() const { return row_; }

 private:
  LayoutMotionEntry extraTable_[12] = {};
  std::int32_t row_ = 0;
  std::int32_t step_ = 0;
  std::int32_t result_ = -1;
};

// The category arrows and the quantity cursor: L_ON (8) and R_ON (9) flash
// and return to the loop.
class CShopUI_Arrows : public CEasyUIBase3D {
 public:
  void Load(const CatSlot* cat, const char* name) override;
  void PlayLeftOn() { PlayMotion(0, 8, 1.0f, -1); }
  void PlayRightOn() { PlayMotion(0, 9, 1.0f, -1); }

 private:
  LayoutMotionEntry extraTable_[2] = {};
};
class CShopUI_LR : public CShopUI_Arrows {};
class CShopUI_ItemCur : public CShopUI_Arrows {};

// One list row: icon, name, price and quantity.
class CShopUI_Item : public CEasyUIBase3D {
 public:
  void Init() override;
  void Load(const CatSlot* cat, const char* name) override;
  void Animate() override;
  void Update(float dt) override;
  bool Loop() override;
  // Pending until the next Update.
  void SetTexts(const char* name, const char* price, const char* quantity);
  void SetDim(bool on) { pendingDim_ = on; }
  void DrawTexts();
  // Where the quantity sits, for the row cursor.
  Vec4 QuantityPos() const { return pos_[2]; }
  bool IsDim() const { return dim_; }
  const char* Name() const { return name_; }
  const char* Quantity() const { return quantity_; }

 private:
  bool loaded_ = false;
  std::int32_t parts_[3] = {-1, -1, -1};
  Vec4 pos_[3];
  Vec4 scale_[3];
  char name_[64] = {}, price_[64] = {}, quantity_[12] = {};
  char pendingName_[64] = {}, pendingPrice_[64] = {}, pendingQuantity_[12] = {};
  bool dim_ = false, pendingDim_ = false;
};

class CShopUI_Creadit : public CEasyUIBase3DInText {
 public:
  void Update(float dt) override;
  void SetPendingText(const char* text);

 private:
  char pending_[32] = {};
  bool hasPending_ = false;
};

class CShopUI_Character : public CEasyUIBase3D {};

class CShopUI_Talk : public CEasyUIBase3DInText {
 public:
  void Init() override;
  void Say(int line) {
    line_ = line;
    requested_ = true;
  }
  void Tick(float dt);
  bool IsShown() const { return shown_; }
  int Line() const { return line_; }

 private:
  float timer_ = 0.0f;
  bool shown_ = false;
  std::int32_t line_ = 0;
  bool requested_ = false;
};

// What the list windows borrow from the shop.
struct ShopParts {
  CShopUI_LR* arrows = nullptr;
  CShopUI_Creadit* credit = nullptr;
  CShopUI_Item* rows = nullptr;  // 8
  CShopUI_ItemCur* cursor = nullptr;
  CShopUI_Talk* talk = nullptr;
  CConfMsgWin* question = nullptr;
  OkMessageBox* notice = nullptr;
  const ShopPriceLists* lists = nullptr;
};

// The buy window (and, with `sell`, the sell window).
class CShopUI_MainWin : public CEasyUIBase3DInText {
 public:
  enum State : int { kNotOpened = -1, kOpening = 0, kRunning = 1, kAsking = 2, kNotice = 3, kClosing = 4, kClosed = 5 };
  static constexpr int kRows = ShopCart::kRows;

  void Init() override;
  void Load(const CatSlot* cat, const char* name) override;
  void Wire(const ShopParts& parts, bool sell);
  void Draw(const Mat44& view, const Mat44& proj) override;
  void Update(float dt) override;
  bool In() override;
  bool Out() override;
  bool Loop() override;
  // 0 running, 1 closed, 2 category changed.
  int Logic(std::uint32_t trigger, std::uint32_t repeat);
  // The rows the shop draws.
  int DrawnRows() const { return drawnRows_; }
  int GetState() const { return state_; }
  ShopCart& Cart() { return cart_; }

 protected:
  void Confirm();
  void Execute();
  void RefreshRows();
  void UpdateRange();
  void SelectRow(int row);
  void HelpLine();

  LayoutMotionEntry extraTable_[10] = {};
  ShopParts parts_;
  ShopCart cart_;
  bool sell_ = false;
  std::int32_t state_ = kNotOpened;
  std::int32_t result_ = -1;
  float idle_ = 0.0f;
  std::int32_t pendingRows_ = 0, drawnRows_ = 0;
  char pendingTotal_[24] = {};
  std::int32_t totalPart_ = -1;
};

class CShopUI_MainWinSell : public CShopUI_MainWin {};

class CShopUI_GoseiWin : public CEasyUIBase3DInText {
 public:
  enum State : int { kNotOpened = -1, kOpening = 0, kRunning = 1, kClosing = 2, kNotice = 3, kAsking = 4 };
  static constexpr int kRows = FusionCart::kRows;

  void Init() override;
  void Load(const CatSlot* cat, const char* name) override;
  void Wire(const ShopParts& parts);
  void Draw(const Mat44& view, const Mat44& proj) override;
  void Update(float dt) override;
  bool In() override;
  bool Out() override;
  bool Loop() override;
  int Logic(std::uint32_t trigger, std::uint32_t repeat);
  int DrawnRows() const { return drawnRows_; }
  int GetState() const { return state_; }
  FusionCart& Cart() { return cart_; }
  // The material icon parts that show the material picture (of five).
  int MaterialIconsShown() const { return materialIcons_; }

 private:
  void Confirm();
  void Execute();
  void RefreshRows();
  void ShowMaterialIcons();
  void UpdateRange();
  void SelectRow(int row);

  ShopParts parts_;
  FusionCart cart_;
  std::int32_t state_ = kNotOpened;
  std::int32_t result_ = -1;
  float idle_ = 0.0f;
  bool textsShown_ = false;
  std::int32_t pendingRows_ = 0, drawnRows_ = 0;
  char pendingTotal_[24] = {};
  std::int32_t totalPart_ = -1;
  // The cursor recipe's materials as drawn: name, need, greyed.
  struct MaterialLine {
    char name[64];
    char need[8];
    bool short_;
  };
  MaterialLine pendingLines_[kFusionMaterialCount] = {}, lines_[kFusionMaterialCount] = {};
  std::int32_t pendingLineCount_ = 0, lineCount_ = 0;
  const CatSlot* cat_ = nullptr;
  std::int32_t materialIcons_ = 0;
};

// A part's place in UI coordinates (the window's own place included).
bool PartPoint(const CMenuBaseUi& window, const char* part, Vec4* out);
// The shop's voice cues and talk lines for its windows.
void ShopPlayVoice(const char* cue);
void ShopSay(CShopUI_Talk* talk, int line);
