#pragma once
// Hands the chat to the stage and the HUD of online quests (QuestChatHooks).
void RegisterChatHooks();
