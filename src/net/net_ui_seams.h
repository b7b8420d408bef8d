#pragma once
// Least of the online screens that the shared UI asks for, until the online
// menus bring their windows: the chat-window follow-ups of the net groups
// check that the archives hold the windows' layouts, and the lounge has no
// preview character of its own to wait for.

// Loader follow-ups of the net room group and of the net group: a layout the
// archive lacks is logged with its name. Answers how many were found.
int LoadRoomChatWindows();
int LoadMultiChatWindow();
// Registered with the UI asset groups (RegisterNetModule).
void RegisterNetUiGroupHooks();

// Whether the setup screen's preview character has finished loading: the
// lounge shows none yet, so there is nothing to wait for.
bool IsLoungeCharaReady();
