#include "ui/seams_assets.h"

void UiGroupSetup() {}
void UiGroupTeardown() {}
// No UI groups yet: nothing is queued.
void LoadLoadingIconAsset() {}
void LoadLoadTipsAsset() {}
void LoadCommonUiAssets() {}
void LoadSetupUiAsset() {}
void LoadQuestUiAsset() {}
