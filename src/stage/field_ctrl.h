#pragma once
// The field manager: the stage's field models, their casts and the field's
// draw. Not built yet: the manager holds no field, updates and draws nothing.
struct StageSetupBlocks;

class CFieldCtrl {
 public:
  void Build(const StageSetupBlocks& setup);
  // Slot 3 of each field cast with the step.
  void Update(float step);
  void Animate();
  void DrawOpaque();
  void DrawTranslucent();
  void FadeToWhite(float frames);
};

CFieldCtrl& GetFieldCtrl();

// The manager's part of the stage's start, end, reset and exit.
void StageStartField();
void StageEndField();
void StageResetField();
void StageExitField();
