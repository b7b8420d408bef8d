#pragma once
// The facial animation of a character's head: two materials of the face model
// (eyes and mouth) get their textures swapped by expression, blink stage and
// mouth stage. The tables come from the "FACIAL" block of the character's head
// parts; the blink clock closes the eyes every one and a half to three
// seconds.
#include <cstddef>
#include <cstdint>

class CTexture;
class ModelObject;

class FacialController {
 public:
  static constexpr int kRows = 32;
  // {frame count, texture index of stage 0, 1, 2}.
  struct Row {
    std::int8_t frames;
    std::int8_t texture[3];
  };
  struct Expression {
    std::int32_t key;
    std::int8_t eyeRow;
    std::int8_t mouthRow;
    std::uint8_t unused[2];
  };
  static_assert(sizeof(Row) == 4 && sizeof(Expression) == 8);

  FacialController() { Reset(); }

  void Reset();
  // Reads a "FACIAL" block of `size` bytes (null: no facial data) against the
  // "HEAD" texture set (null: every index but 0 falls back to 0). A block
  // that is too short or has negative counts is refused (logged) and the
  // controller stays inactive; counts over 32 or over the block are cut.
  void Setup(const void* block, std::size_t size, const CTexture* textures);
  bool IsActive() const { return expressionCount_ > 0; }
  void RequestExpressionByKey(std::int32_t key, int eyeFlag);
  void RequestExpression(int index, int eyeFlag);
  void SetMouthFlag() { requestedMouth_ = 1; }
  void ClearMouthFlag() { requestedMouth_ = 0; }
  // The animate pass: takes the request and works out the two textures.
  void ApplyPending();
  // The frame update: the blink, then the mouth closes.
  void Step();
  // Puts the eye and mouth textures on the face model.
  void ApplyTextures(ModelObject* model) const;

  int GetEyeTexture() const { return eyeTexture_; }
  int GetMouthTexture() const { return mouthTexture_; }
  int GetEyeStage() const { return eyeStage_; }
  int GetMouthStage() const { return mouthStage_; }
  int GetExpressionCount() const { return expressionCount_; }
  int GetEyeRowCount() const { return eyeRowCount_; }
  int GetMouthRowCount() const { return mouthRowCount_; }
  const Expression* GetCurrentExpression() const { return current_; }
  const Expression* GetRequestedExpression() const { return requested_; }
  const Expression* GetExpression(int i) const { return i >= 0 && i < expressionCount_ ? &expressions_[i] : nullptr; }
  const Row& GetEyeRow(int i) const { return eyeRows_[i >= 0 && i < kRows ? i : 0]; }
  int GetRequestedEyeFlag() const { return requestedEye_; }
  bool IsBlinkWaiting() const { return blinkWaiting_ != 0; }
  float GetBlinkWait() const { return blinkWait_; }
  float GetBlinkClock() const { return blinkClock_; }

 private:
  void StepBlink();
  void ComputeTextures();

  Row eyeRows_[kRows];
  Row mouthRows_[kRows];
  Expression expressions_[kRows];
  std::int32_t expressionCount_;
  const Expression* requested_;
  std::uint8_t requestedEye_, requestedMouth_;
  float blinkWait_;
  float blinkClock_;
  std::int16_t eyeStage_;
  std::uint8_t eyeFlag_, blinkWaiting_;
  std::int16_t mouthStage_;
  std::uint8_t mouthFlag_;
  const Expression* current_;
  std::int32_t eyeTexture_, mouthTexture_;
  // The row counts read, so that expressions name only rows that exist.
  std::int32_t eyeRowCount_, mouthRowCount_;
};
