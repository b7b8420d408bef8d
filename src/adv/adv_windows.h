#pragma once
// The small layout windows of the adventure screen: the speaker's name plate,
// the page-end cursor and the side frame (members of the message window), the
// mode indicator, the location name and the backstage title. Each loads one
// layout of the adventure window cat and registers its motions "<N>_IN",
// "<N>_LOOP" and "<N>_OUT" as 0, 1 and 2: IN leads into LOOP, LOOP loops, the
// end of OUT hides the window. A window is shown while IN or LOOP is current.
//
// Windows with pictures keep the cat's texture set of their layout's name
// (the loaded set, not owned) and a small set of their own bound to the
// layout; showing picture p in slot s points own entry s at loaded entry p.
#include <cstdint>

#include "core/math.h"
#include "graphics/ctexture.h"
#include "ui/layout_widget.h"

struct CatSlot;

// The IN/LOOP/OUT window: In opens (motion 0), Out closes (motion 2); both
// restart their motion when it is already current.
class AdvInOutWindow : public CMenuBaseUi {
 public:
  void Load(const CatSlot* cat, const char* name) override;
  bool In() override { return PlayOpen(); }
  bool Out() override { return PlayClose(); }
  const LayoutMotionEntry* GetMotionEntry(int id) const override;
  bool IsPlaying() const override { return IsInOrLoop(); }
  bool PlayOpen() { return PlayMotion(0, kUiMotionIn, 1.0f, -1); }
  bool PlayClose() { return PlayMotion(0, kUiMotionOut, 1.0f, -1); }

 protected:
  LayoutMotionEntry table_[3];
};

// The loaded and own picture sets of a window.
class AdvPictureSets {
 public:
  void Init();
  void Release();
  // loaded <- the cat's texture named `name`; own <- `count` entries named
  // `tag`, entry i showing loaded picture i, bound to `model` when there is one.
  void Load(const CatSlot* cat, const char* name, const char* tag, int count, ModelObject* model);
  // Own entry `slot` shows loaded picture `picture`; false (nothing changes)
  // when either set lacks that entry.
  bool Show(int picture, int slot);
  bool HasPicture(int picture) const { return loaded_ && picture >= 0 && picture < loaded_->GetCount(); }
  const CTexture* Loaded() const { return loaded_; }
  const CTexture& Own() const { return own_; }

 private:
  const CTexture* loaded_ = nullptr;
  CTexture own_;
};

// The text anchor of a window: a joint of layout 0 whose world matrix places
// a text (translation) and sizes it (lengths of its first three rows).
struct AdvTextAnchor {
  std::int32_t joint = -1;
  Vec4 position{0, 0, 0, 0};
  Vec4 scale{0, 0, 0, 0};
  // Reads the joint's matrix; false when the joint or the model is missing.
  bool Place(const CMenuBaseUi& window);
};

// Copies at most `max_bytes` of `src` into `dst` (room for max_bytes + 1),
// ending on a character or escape boundary; empty for null.
void CopyBoundedText(char* dst, int max_bytes, const char* src);

class CAdvNameUi : public AdvInOutWindow {
 public:
  static constexpr int kNameMax = 32;

  void Init() override;
  void Release() override;
  void Load(const CatSlot* cat, const char* name) override;
  // Plate picture: loaded picture 1 for an index below 0, else index + 1
  // (picture 1 when the loaded set has no such picture). Entry 0 keeps picture 0.
  void SetSpeaker(int plate, const char* name);
  const char* GetName() const { return name_; }
  int GetPlateIndex() const { return plate_; }
  const AdvPictureSets& Pictures() const { return pictures_; }

 private:
  char name_[kNameMax + 1] = {};
  std::int32_t plate_ = -1;
  AdvPictureSets pictures_;
};

class CAdvCursorUi : public AdvInOutWindow {
 public:
  void Init() override;
  void SetLineRead(bool read) { lineRead_ = read; }
  void SetSkipMode(bool on) { skip_ = on; }
  void SetSkipReadMode(bool on) { skipRead_ = on; }
  // -1 while hidden. Closes the cursor and answers 0 on confirm (0x400), in
  // skip mode, or in skip-read mode on a read line; else -1.
  int HandleInput(std::uint32_t trigger);

 private:
  bool lineRead_ = false;
  bool skip_ = false;
  bool skipRead_ = false;
};

class CAdvSideFrameUi : public AdvInOutWindow {};

// Mode indicator: kind 0 auto (picture 0), 1 skip (picture 3), 2 skip-read
// (picture 2), shown in own entry 0.
class CAdvAutoUi : public AdvInOutWindow {
 public:
  void Init() override;
  void Release() override;
  void Load(const CatSlot* cat, const char* name) override;
  // Any other kind changes nothing.
  void SetVariant(int kind);
  int HandleInput(std::uint32_t) { return -1; }
  const AdvPictureSets& Pictures() const { return pictures_; }

 private:
  AdvPictureSets pictures_;
};

// Location name: a text centred on "font_00" and an icon in own entry 0
// (loaded picture 0, 3 or 4 for kinds 0, 1 and 2).
class CAdvBgNameUi : public AdvInOutWindow {
 public:
  static constexpr int kTextMax = 40;

  void Init() override;
  void Release() override;
  void Load(const CatSlot* cat, const char* name) override;
  void Draw(const Mat44& view, const Mat44& proj) override;
  void SetText(const char* text) { CopyBoundedText(text_, kTextMax, text); }
  // A kind outside 0-2 changes nothing.
  void SetIcon(int kind);
  const char* GetText() const { return text_; }
  const AdvTextAnchor& Anchor() const { return anchor_; }
  const AdvPictureSets& Pictures() const { return pictures_; }

 private:
  AdvPictureSets pictures_;
  AdvTextAnchor anchor_;
  char text_[kTextMax + 1] = {};
};

// Backstage title: a text centred on "font_00"; its motions run at half speed.
// In plays nothing (ShowText opens it).
class CAdvGakuyaUi : public AdvInOutWindow {
 public:
  static constexpr int kTextMax = 40;

  void Init() override;
  void Update(float dt) override { AdvInOutWindow::Update(dt * 0.5f); }
  void Load(const CatSlot* cat, const char* name) override;
  void Draw(const Mat44& view, const Mat44& proj) override;
  bool In() override { return true; }
  void ShowText(const char* text);
  const char* GetText() const { return text_; }
  const AdvTextAnchor& Anchor() const { return anchor_; }

 private:
  AdvTextAnchor anchor_;
  char text_[kTextMax + 1] = {};
};

// Draws `text` centred on the anchor (white, no shadow) when the window is
// fully open; the name plate, location and backstage windows share it.
void DrawAnchoredTitle(const CMenuBaseUi& window, const AdvTextAnchor& anchor, const char* text, const Mat44& view,
                       const Mat44& proj);
