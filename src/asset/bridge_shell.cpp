/*
 * Supplies two fixed roots ending in a slash, ready for appending.
 */
#include "asset/bridge_shell.h"

namespace assets_bridge {
const char* GetDataRoot() { return ".//data/"; }
const char* GetDlcRoot() { return ".//data//dlc/"; }
}  // namespace assets_bridge
