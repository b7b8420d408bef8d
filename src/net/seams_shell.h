#pragma once
// Online-play services the shell calls before online play exists.

void NetPlaySetup();
void NetGlueFrameBegin();
void NetPlayPreUpdate();
void NetPlayPostUpdate();
