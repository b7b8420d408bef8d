/*
 * Every body here is empty, so the calls return at once; the one manager is made on the first
 * GetFieldCtrl call.
 */
#include "stage/field_ctrl.h"

void CFieldCtrl::Build(const StageSetupBlocks&) {}
void CFieldCtrl::Update(float) {}
void CFieldCtrl::Animate() {}
void CFieldCtrl::DrawOpaque() {}
void CFieldCtrl::DrawTranslucent() {}
void CFieldCtrl::FadeToWhite(float) {}

CFieldCtrl& GetFieldCtrl() {
  static CFieldCtrl field;
  return field;
}

void StageStartField() {}
void StageEndField() {}
void StageResetField() {}
void StageExitField() {}
