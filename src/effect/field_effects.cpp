#include "effect/field_effects.h"

// No effect set can be loaded yet, so no slot is ever in use.
int CVo3Ctrl::ReleaseDeviceResources() { return -1; }
int CVo3Ctrl::RestoreDeviceResources() { return -1; }

CVo3Ctrl* GetVo3Ctrl() {
  static CVo3Ctrl host;
  return &host;
}

void LoadFieldEffects() {}
void UnloadFieldEffects() {}
