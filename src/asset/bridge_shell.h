#pragma once
// TEMPORARY bridge: the data roots are being built by the application shell
// change. Same texts as the shell builds ("./" + "/data/", data root + "/dlc/");
// delete once `GetDataRoot` and `GetDlcRoot` land.
namespace assets_bridge {
const char* GetDataRoot();
const char* GetDlcRoot();
}  // namespace assets_bridge
