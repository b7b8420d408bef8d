#pragma once
// The state icon of the lobby pages: one layout showing one of five looks
// (motion pairs 0-4 of its name), optionally following a part of another
// widget. State 0 plays once and goes on to the looping state 2, state 3 plays
// once and goes on to the looping state 1, state 4 plays once and holds its
// last frame (state 6); 7 is none.
#include <cstddef>
#include <cstdint>

#include "ui/layout_widget.h"

class StateIconUi : public C2DModelkeeper {
 public:
  static constexpr int kPairs = 5;
  static constexpr int kHold = 6;
  static constexpr int kNone = 7;

  struct MotionPair {
    CKmo* motion = nullptr;
    const void* material = nullptr;
    std::size_t materialSize = 0;
  };

  void Init() override;
  void Release() override;
  void Create(CKmdIns* model, const CTexture* textures);
  void Load(const CatSlot* cat, const char* name);
  void LoadPairs(const CatSlot* cat, const char* name);
  void CopyFrom(const StateIconUi& other);
  void SetPair(int i, CKmo* motion, const void* material, std::size_t materialSize);
  void SetState(int s);
  void ResetState();
  void PlayPair(int pair, bool loop);
  // The icon follows that part of the widget's layout 0 (released before it).
  void AttachTo(const C2DModelkeeper* parent, const char* partName);
  void Tick();
  void Draw(const CCamera* camera) { DrawWithCamera(camera); }

  int GetState() const { return state_; }
  int GetFollowUpState() const { return followUp_; }
  int GetParentPart() const { return parentPart_; }

 private:
  void ResetStateFields();
  void Play(int pair, bool loop);

  MotionPair pairs_[kPairs];
  std::int32_t state_ = kNone;
  std::int32_t followUp_ = kNone;
  const C2DModelkeeper* parent_ = nullptr;
  std::int32_t parentPart_ = -1;
};
