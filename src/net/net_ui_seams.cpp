/*
 * Connects the chat windows to the shared UI's group loading through a table of four hooks, two
 * that load and two that release. Each load function first counts and logs which expected parts
 * its archive holds, then loads the windows whatever the count.
 */
#include "net/net_ui_seams.h"

#include <initializer_list>

#include "asset/cat_archive.h"
#include "base/log.h"
#include "net/chat_manager.h"
#include "net/room_chat_log.h"
#include "net/room_talk_window.h"
#include "ui/ui_asset_groups.h"

namespace {

// The flag beside each name picks the lookup: true searches the textures, false the models. The
// result is at most the number of names given.
int FindParts(const CatSlot* cat, const char* group, std::initializer_list<std::pair<const char*, bool>> names) {
  int found = 0;
  for (const auto& [name, texture] : names) {
    if (texture ? CatFindTexture(cat, name, 0) != nullptr : CatFindModel(cat, name, 0) != nullptr)
      ++found;
    else
      LOG_WARN("net", "the %s archive has no %s %s", group, texture ? "picture" : "layout", name);
  }
  return found;
}

// The hooks drop the count that the load functions return. The table has static storage, so the
// address registered below stays valid for the whole run.
const UiGroupNetHooks kNetHooks{[] { LoadRoomChatWindows(); }, [] { LoadMultiChatWindow(); },
                                [] { GetRoomTalkWindow().Release(); }, [] { GetChatWindow().Release(); }};

}  // namespace

int LoadRoomChatWindows() {
  const CatSlot* cat = GetNetRoomUiAsset();
  const int found = FindParts(cat, "net room", {{"CHAT_LOG", true}, {"TALK_WIN", false}});
  GetRoomChatLog().Load(cat, "CHAT_LOG");
  GetRoomTalkWindow().Load(cat, "TALK_WIN");
  return found;
}

int LoadMultiChatWindow() {
  const CatSlot* cat = GetNetUiAsset();
  const int found = FindParts(cat, "net", {{"CHAT_WIN", false}, {"CHAT_CUR", false}});
  GetChatWindow().Load(cat);
  return found;
}

void RegisterNetUiGroupHooks() { SetUiGroupNetHooks(&kNetHooks); }
