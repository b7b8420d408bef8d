#pragma once
// Set-up and teardown of the per-screen UI asset group families, around the UI
// archive pools.
void UiGroupSetup();
void UiGroupTeardown();

// The groups the boot scene loads once and keeps: the loading icon and load
// tips (the loading screen's assets), common, setup and quest window.
void LoadLoadingIconAsset();
void LoadLoadTipsAsset();
void LoadCommonUiAssets();
void LoadSetupUiAsset();
void LoadQuestUiAsset();
