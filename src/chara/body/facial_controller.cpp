/*
 * Turns a table of expressions into the eye and mouth texture indices of a face model. Setup
 * checks and copies the block, so nothing points into it afterwards. Requests are held until
 * ApplyPending, which makes them current and works out the textures; Step then moves the blink on,
 * and its new stage shows after the next ApplyPending. ApplyTextures puts the last computed pair
 * on the model.
 */
#include "chara/body/facial_controller.h"

#include <cstring>

#include "base/log.h"
#include "core/random.h"
#include "graphics/ctexture.h"
#include "graphics/model_object.h"
#include "stage/quest_state.h"

namespace {

constexpr const char* kTag = "chara";
constexpr std::size_t kHeader = 16;
// Eye stage by whole frame of the blink clock.
constexpr std::int16_t kBlinkStages[5] = {0, 2, 2, 1, 0};

std::int32_t ReadI32(const std::uint8_t* p) {
  std::int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The declared count cut to the table and to the records the block holds
// from `offset` on.
std::int32_t FitCount(std::int32_t declared, std::size_t offset, std::size_t record, std::size_t size,
                      const char* what) {
  // A 40 byte block with 4 byte rows from offset 16 holds 6 rows, so a declared 10 is cut to 6. An
  // offset past the end gives 0.
  std::size_t fit = offset < size ? (size - offset) / record : 0;
  if (fit > FacialController::kRows) fit = FacialController::kRows;
  if (static_cast<std::size_t>(declared) > fit) {
    LOG_WARN(kTag, "\"FACIAL\": %d %s cut to %zu", declared, what, fit);
    return static_cast<std::int32_t>(fit);
  }
  return declared;
}

}  // namespace

void FacialController::Reset() {
  std::memset(eyeRows_, 0, sizeof eyeRows_);
  std::memset(mouthRows_, 0, sizeof mouthRows_);
  std::memset(expressions_, 0, sizeof expressions_);
  expressionCount_ = 0;
  requested_ = nullptr;
  requestedEye_ = requestedMouth_ = 0;
  blinkWait_ = blinkClock_ = 0.0f;
  eyeStage_ = mouthStage_ = 0;
  eyeFlag_ = blinkWaiting_ = mouthFlag_ = 0;
  current_ = nullptr;
  eyeTexture_ = mouthTexture_ = 0;
  eyeRowCount_ = mouthRowCount_ = 0;
}

void FacialController::Setup(const void* block, std::size_t size, const CTexture* textures) {
  Reset();
  if (!block) return;
  const auto* d = static_cast<const std::uint8_t*>(block);
  if (size < kHeader) {
    LOG_ERROR(kTag, "\"FACIAL\" of %zu bytes has no header; the face stays still", size);
    return;
  }
  const std::int32_t eyes = ReadI32(d), mouths = ReadI32(d + 4), exprs = ReadI32(d + 8);
  if (eyes < 0 || mouths < 0 || exprs < 0) {
    LOG_ERROR(kTag, "\"FACIAL\" with negative counts (%d, %d, %d); the face stays still", eyes, mouths, exprs);
    return;
  }
  int highest = textures ? textures->GetCount() - 1 : 0;
  if (highest < 0) highest = 0;
  // Rows follow one another by their declared counts.
  const std::size_t mouthAt = kHeader + 4u * static_cast<std::size_t>(eyes);
  const std::size_t exprAt = mouthAt + 4u * static_cast<std::size_t>(mouths);
  eyeRowCount_ = FitCount(eyes, kHeader, 4, size, "eye rows");
  mouthRowCount_ = FitCount(mouths, mouthAt, 4, size, "mouth rows");
  const std::int32_t expressionCount = FitCount(exprs, exprAt, 8, size, "expressions");
  auto copyRows = [&](Row* table, std::size_t at, int n) {
    for (int i = 0; i < n; ++i) {
      std::memcpy(&table[i], d + at + 4u * static_cast<std::size_t>(i), 4);
      // An index outside the texture set becomes 0; without a set the highest index is 0.
      for (std::int8_t& t : table[i].texture)
        if (t < 0 || t > highest) t = 0;
    }
  };
  copyRows(eyeRows_, kHeader, eyeRowCount_);
  copyRows(mouthRows_, mouthAt, mouthRowCount_);
  for (int i = 0; i < expressionCount; ++i) {
    Expression& e = expressions_[i];
    std::memcpy(&e, d + exprAt + 8u * static_cast<std::size_t>(i), 8);
    // An expression naming a row that was not read shows row 0.
    if (e.eyeRow < 0 || e.eyeRow >= eyeRowCount_) e.eyeRow = 0;
    if (e.mouthRow < 0 || e.mouthRow >= mouthRowCount_) e.mouthRow = 0;
    e.unused[0] = e.unused[1] = 0;
  }
  expressionCount_ = expressionCount;
  // With no expressions this points at a zeroed entry, so ComputeTextures still reads row 0, while
  // IsActive stays false.
  current_ = &expressions_[0];
  eyeStage_ = mouthStage_ = 0;
  blinkWaiting_ = 0;
  blinkClock_ = 0.0f;
  ComputeTextures();
}

void FacialController::RequestExpressionByKey(std::int32_t key, int eyeFlag) {
  // An unknown key leaves an earlier request standing, but the eye flag below is taken over either
  // way.
  for (int i = 0; i < expressionCount_; ++i)
    if (expressions_[i].key == key) {
      requested_ = &expressions_[i];
      break;
    }
  requestedEye_ = static_cast<std::uint8_t>(eyeFlag);
}

void FacialController::RequestExpression(int index, int eyeFlag) {
  // An index out of range asks for expression 0.
  requested_ = &expressions_[index < 0 || index >= expressionCount_ ? 0 : index];
  requestedEye_ = static_cast<std::uint8_t>(eyeFlag);
}

void FacialController::ComputeTextures() {
  if (!current_) return;
  eyeTexture_ = eyeRows_[current_->eyeRow].texture[eyeStage_];
  mouthTexture_ = mouthRows_[current_->mouthRow].texture[mouthStage_];
}

void FacialController::ApplyPending() {
  if (!IsActive()) return;
  // A new expression restarts the blink from open eyes, so a stage of the old one does not carry
  // over.
  if (requested_) {
    current_ = requested_;
    eyeStage_ = 0;
    blinkWaiting_ = 0;
    blinkClock_ = 0.0f;
    mouthStage_ = 0;
    requested_ = nullptr;
  }
  eyeFlag_ = requestedEye_;
  mouthFlag_ = requestedMouth_;
  ComputeTextures();
}

void FacialController::StepBlink() {
  // A row of one frame or fewer has no blink stages to show, so the eye stays at stage 0.
  if (!eyeFlag_ || !current_ || eyeRows_[current_->eyeRow].frames <= 1) {
    eyeStage_ = 0;
    return;
  }
  const float t = GetStageFrameTime();
  if (blinkWaiting_) {
    eyeStage_ = 0;
    blinkWait_ -= t;
    if (blinkWait_ < 0.0f) {
      blinkWaiting_ = 0;
      blinkClock_ = 0.0f;
    }
    return;
  }
  // At one unit per step the clock reads 0, 1, 2, 3, 4 and shows stages 0, 2, 2, 1, 0. It then
  // stands at 5, over 4, and a random wait of 90 to 180 begins.
  const int f = static_cast<int>(blinkClock_);
  eyeStage_ = f >= 0 && f <= 4 ? kBlinkStages[f] : 0;
  blinkClock_ += t;
  if (blinkClock_ > 4.0f) {
    blinkWaiting_ = 1;
    blinkWait_ = RandRangeF(90.0f, 180.0f);
  }
}

void FacialController::Step() {
  StepBlink();
  mouthStage_ = 0;
}

void FacialController::ApplyTextures(ModelObject* model) const {
  if (!IsActive() || !model) return;
  const CTexture* set = model->TextureSet();
  model->SwapTexture("RIM0_eye", 0, set, eyeTexture_);
  model->SwapTexture("RIM0_mouth", 0, set, mouthTexture_);
}
