#pragma once
// What the shared UI asks of the online screens: the chat windows of the net
// groups, loaded once their archives are in, and the lounge's preview
// character.

// Loader follow-ups of the net room group ("CHAT_LOG" and "TALK_WIN" of
// "NETROOM_UI_ASSET") and of the net group ("CHAT_WIN" and "CHAT_CUR" of
// "netui"): they load the room's chat log and talk bubbles and the chat
// window. A layout the archive lacks is logged with its name. Answers how
// many were found.
int LoadRoomChatWindows();
int LoadMultiChatWindow();
// Registered with the UI asset groups (RegisterNetModule).
void RegisterNetUiGroupHooks();
