#pragma once
// Hands the chat to the stage (QuestChatHooks) and the HUD (the chat entries
// of HudScreenHooks) of quests.
void RegisterChatHooks();
