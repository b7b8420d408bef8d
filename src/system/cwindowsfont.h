#pragma once
// The system font's device objects, as far as the device reset needs them.
// The system font itself is not built yet (docs/seams.md).
void ReleaseWindowsFontObjects();
void RestoreWindowsFonts();
