#pragma once
// The effect host and the field effects as the shell sees them before they
// exist: set-up and release with the other subsystems, and the release and
// restore of the host's device objects around a device reset.

class CVo3Ctrl {
 public:
  // -1 when no effect set is in use (nothing to release or restore), else 0.
  int ReleaseDeviceResources();
  int RestoreDeviceResources();
};
CVo3Ctrl* GetVo3Ctrl();

void LoadFieldEffects();
void UnloadFieldEffects();
