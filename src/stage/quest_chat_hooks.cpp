/*
 * Holds the one chat table; setting it replaces all its hooks together.
 */
#include "stage/quest_chat_hooks.h"

namespace {
QuestChatHooks g_chat;
}  // namespace

void SetQuestChatHooks(const QuestChatHooks& hooks) { g_chat = hooks; }
const QuestChatHooks& GetQuestChatHooks() { return g_chat; }
