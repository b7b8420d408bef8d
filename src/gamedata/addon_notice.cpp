#include "gamedata/addon_notice.h"

// No notice is shown until the notice scene exists.
void AddOnStateReset() {}
void AddOnStateRelease() {}
void AddOnNoticeUpdate() {}
void AddOnNoticeDraw() {}
