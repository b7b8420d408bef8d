#pragma once
// The room's talk bubbles: one over each member's player window, showing the
// spoken line of the member's last message for ten seconds.
#include <cstdint>

#include "net/chat_manager.h"
#include "ui/easy_ui_3d.h"

struct CatSlot;

class CNetRoomUI_TalkWindow : public CChatDisp {
 public:
  static constexpr int kBubbles = kChatMemberSlots;
  static constexpr float kShowFrames = 600.0f;
  static constexpr float kTextLimit = 350.0f;
  static constexpr MemoryRegionId kRegion = 3;

  void Release() override;
  void Update(float step) override;
  void Animate() override;
  void Draw(const Mat44& view, const Mat44& proj) override;
  void SetPosition(int member, const Vec4& position) override;
  void Show(const char* name, const char* text, int member, int speaker, int serial, int phrase, int life) override;
  int GetActiveCount() const override { return active_; }
  void HideAll() override;
  void Init();
  void Load(const CatSlot* cat, const char* name);

  struct Shown {
    const char* text = nullptr;
    std::uint8_t serial = 0;
    std::int16_t speaker = -1;
    std::int16_t phrase = -1;
    float time = 0.0f;
  };
  const Shown& shown(int member) const { return shown_[member]; }
  const CEasyUIBase3DInText& bubble(int member) const { return bubbles_[member]; }

 private:
  void ClearShown();

  CEasyUIBase3DInText bubbles_[kBubbles];
  Shown shown_[kBubbles];
  int active_ = 0;
};

// The game's room talk bubbles.
CNetRoomUI_TalkWindow& GetRoomTalkWindow();
