#pragma once
// Registers what the story menus offer the layers below them: the command
// list and the setup screen's character steps of the command menu, the
// quest-information panel the shared widgets drive, and the setup screen's
// reduced mode that the quest's pause menu opens.
void RegisterStorymenuModule();
