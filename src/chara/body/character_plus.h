#pragma once
// The model side of a fighter, between the character and its body: attached
// models and their matrices, part options, the head light and the drawing
// passes of the model slots (0 and 1 the head models, 2 the body, 3 the extra
// body, 4 to 11 the attachments).
#include <cstdint>

#include "chara/character.h"
#include "graphics/ctexture.h"

class SeekAllocator;

// Three texture sets of a body and the effect data its phases read.
class CharaTextureHolder {
 public:
  CTexture textures[3];
  const void* effectData = nullptr;
};

class CCharacterPlus : public virtual CCharacter {
 public:
  static constexpr int kPartOptions = 8;

  CCharacterPlus();
  ~CCharacterPlus() override;

  // ---- own table (11 operations) ----
  virtual void ComputeAttachMatrix(const void* record, Mat44* out, const Mat44& world, const Mat44* node);
  virtual void UpdateHeadLight();
  virtual void SetMotionFrameAll(float frame);
  virtual void DrawModelSlot(int slot, const Mat44& view, const Mat44& projection, const Mat44& world, int a, int b,
                             int outline);
  virtual void DrawHeadModels(const Mat44& view, const Mat44& projection, int a, int b, int outline);
  virtual void DrawBodyModels(const Mat44& view, const Mat44& projection, const Mat44& world, int a, int b,
                              int outline);
  virtual void PreDrawHook() {}
  virtual void BeginFaceLight();
  virtual void EndFaceLight();
  virtual void DrawAttachedModels(const Mat44& view, const Mat44& projection, int a, int b, int outline);
  virtual void GetHeadMatrix(Mat44* out) const;

  // ---- overrides of the character's table ----
  void Slot11() override;  // AfterAnimateHook
  void DrawOutline(const Mat44& view, const Mat44& projection) override;
  void DrawModels(const Mat44& view, const Mat44& projection) override;
  void RequestMove(const Vec4& direction) override;
  bool GetShotOrigin(int entry, Vec4* origin, Vec4* direction) const override;
  void SetPartOption(int part, int option) override;
  int GetPartOption(int part) const override;

  // Builds the body from its character data (key, set-up record, allocator).
  void SetUp(std::uint32_t key, const BodySetupRecord* record, SeekAllocator* allocator);
  void SetVariant(int variant);
  std::uint8_t GetSetupFlag() const { return setupFlag_; }

 protected:
  CharaTextureHolder textureHolder_;
  CharaTextureHolder* textureHolderPtr_ = nullptr;
  const std::int32_t* phaseTable_ = nullptr;
  Vec4 headDirection_{0, 0, 0, 0};
  Vec4 savedLight_[3] = {};
  const void* partOptions_[kPartOptions] = {};
  std::uint8_t partOptionsPresent_ = 0;
  std::uint8_t setupFlag_ = 0;
  std::uint8_t drawAttachments_ = 0;
  std::int32_t variant_ = 0;
  std::int32_t currentOptions_[kPartOptions] = {};
};
