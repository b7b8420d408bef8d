#pragma once
// Set-up and teardown of the per-screen UI asset group families, around the UI
// archive pools.
void UiGroupSetup();
void UiGroupTeardown();
