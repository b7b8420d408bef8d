#pragma once
// Registers what the story menus offer the layers below them: the command
// list and the setup screen's character steps of the command menu, the
// quest-information panel the shared widgets drive.
void RegisterStorymenuModule();
