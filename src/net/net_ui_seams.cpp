#include "net/net_ui_seams.h"

#include <initializer_list>

#include "asset/cat_archive.h"
#include "base/log.h"
#include "ui/ui_asset_groups.h"

namespace {

int FindLayouts(const CatSlot* cat, const char* group, std::initializer_list<const char*> names) {
  int found = 0;
  for (const char* name : names) {
    if (CatFindModel(cat, name, 0))
      ++found;
    else
      LOG_WARN("net", "the %s archive has no layout %s", group, name);
  }
  return found;
}

const UiGroupNetHooks kNetHooks{[] { LoadRoomChatWindows(); }, [] { LoadMultiChatWindow(); }};

}  // namespace

int LoadRoomChatWindows() { return FindLayouts(GetNetRoomUiAsset(), "net room", {"CHAT_LOG", "TALK_WIN"}); }
int LoadMultiChatWindow() { return FindLayouts(GetNetUiAsset(), "net", {"CHAT_WIN", "CHAT_CUR"}); }

void RegisterNetUiGroupHooks() { SetUiGroupNetHooks(&kNetHooks); }

bool IsLoungeCharaReady() { return true; }
