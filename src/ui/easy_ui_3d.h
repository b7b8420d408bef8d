#pragma once
// 3D-UI windows: CEasyUIBase3D finds eight named motions by the naming rule
// "<name>_<MOTION>_MOT" / "_MAT" and keeps a phase (-1 closed, 0 opening,
// 1 looping, 2 closing, 3 selection change, 4 pressed) and a selected flag
// that picks the selected variants of the loop and out motions.
// CEasyUIBase3DInText adds one line of text that follows a part of the
// layout and is drawn with the bitmap font after it.
#include <cstdint>

#include "ui/layout_widget.h"

class CTexture;

enum UiMotionId : int {
  kUi3dIn = 0,
  kUi3dLoop = 1,
  kUi3dSelLoop = 2,
  kUi3dOn = 3,
  kUi3dOut = 4,
  kUi3dSelOut = 5,
  kUi3dMenuIn = 6,
  kUi3dMenuOut = 7,
  kUi3dMotionCount = 8,
};

// The style of a window text: ten 32-bit words copied by SetText.
struct UiColorScale {
  float xOffset = 0.0f, yOffset = 0.0f;
  float xScale = 1.0f, yScale = 1.0f;
  float red = 1.0f, green = 1.0f, blue = 1.0f, alpha = 1.0f;
  std::uint32_t alignFlags = 0;
  std::int32_t fixedScale = 0;  // anchor scale 1 instead of the part's world scale
};
static_assert(sizeof(UiColorScale) == 40);
void InitUiColorScale(UiColorScale* style);

class CEasyUIBase3D : public CMenuBaseUi {
 public:
  void Init() override;
  void Load(const CatSlot* cat, const char* name) override;
  void Animate() override;
  bool In() override;
  bool Out() override;
  const LayoutMotionEntry* GetMotionEntry(int id) const override;
  // The window is active while its phase is neither -1 nor 2.
  bool IsPlaying() const override { return IsActive(); }
  bool IsActive() const { return phase_ != -1 && phase_ != 2; }
  bool PlayMotion(int i, int id, float speed, int mode) override;
  virtual bool Loop();
  virtual bool Select(bool on);
  virtual bool On();
  virtual void SetTexture(int i, const CTexture* textures);
  virtual void SetPartTexture(int i, int entry, const CTexture* textures, int index);
  virtual void FindMaterialTexture(const char* name, std::int16_t* outLayout, std::int16_t* outTexture) const;
  virtual void SetScreenPosition(const Vec4& pixel);
  virtual void LoadMotions(const CatSlot* cat, const char* prefix);

  bool HasPhase() const { return phase_ != -1; }
  bool IsPhase(int n) const { return phase_ == n; }
  int GetPhase() const { return phase_; }
  bool IsSelected() const { return selected_; }
  void ClearPtrs(int);

 protected:
  // Entries 8 and up: a derived window's further motions (null: none).
  void SetExtraTable(LayoutMotionEntry* table, int count) {
    extra_ = table;
    extraCount_ = table && count > 0 ? count : 0;
  }
  bool Present(int id) const { return table_[id].motion != nullptr; }

  LayoutMotionEntry table_[kUi3dMotionCount];
  LayoutMotionEntry* extra_ = nullptr;
  std::int32_t extraCount_ = 0;
  std::int32_t phase_ = 0;
  bool selected_ = false;
};

// Fills `entry` from "<prefix>_<key>_MOT" and "..._MAT" of the cat (absent:
// the entry stays cleared), starting at 0, ending at the last frame.
void LoadWindowMotion(LayoutMotionEntry* entry, const CatSlot* cat, const char* prefix, const char* key, bool loop);

class CEasyUIBase3DInText : public CEasyUIBase3D {
 public:
  static constexpr int kTextSize = 256;

  void Init() override;
  void Release() override;
  void ResetMotions() override;
  void Animate() override;
  void Draw(const Mat44& view, const Mat44& proj) override;
  // -1 for a negative part, a null text or a null style; else 0.
  virtual int SetText(int part, const char* text, const UiColorScale* style);
  virtual void SetTextString(const char* text);
  virtual int ClearText();
  virtual void DrawText(const Mat44& view, const Mat44& proj);
  virtual bool HasText() const { return hasText_; }

  const char* GetText() const { return text_; }
  float AnchorX() const { return anchorX_; }
  float AnchorY() const { return anchorY_; }
  float AnchorScaleX() const { return anchorScaleX_; }
  float AnchorScaleY() const { return anchorScaleY_; }

 private:
  void ClearTextState();
  bool AnchorTranslation(Vec4& out) const;

  std::int16_t anchorPart_ = 0;
  bool hasText_ = false;
  char text_[kTextSize] = {};
  float anchorX_ = 0.0f, anchorY_ = 0.0f;
  float anchorScaleX_ = 0.0f, anchorScaleY_ = 0.0f;
  UiColorScale style_;
};
