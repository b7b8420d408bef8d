#pragma once
// The HUD's support characters, reset by a new game and checked after a load.
// No support characters exist yet, so there is no selection to reset or check.
void ResetSupportCharas();
void CheckSupportCharas();
