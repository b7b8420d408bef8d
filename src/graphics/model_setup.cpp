#include "graphics/model_setup.h"

void InitModelSetup(ModelSetup* setup) {
  if (setup) *setup = ModelSetup{};
}

void ClearModelSetupWord(ModelSetup* setup) {
  if (setup) setup->modelSet = 0;
}
