#pragma once
// Support-character selection of the HUD layer, called by the game record.
void ResetSupportCharas();
void CheckSupportCharas();
