#pragma once
// What the boot and logo scenes call on the loading screen before the system
// menus exist.

// Builds the loading screen's parts once its assets are loaded (boot).
void SetupNowLoadingScreen();
// Shows (the default) or hides the loading screen's second element.
void ShowLoadingSecondPart(bool on);
bool IsLoadingSecondPartShown();
