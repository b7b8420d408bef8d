#pragma once
// Entering and leaving online play, and the hooks through which the main loop
// drives all online code on the first thread: the net pre-update before the
// frame (the lobby wrapper, then the flow, the sign-in and the member table)
// and the post-update after it (the game packet of the frame, the message
// windows' input and the notices). Scenes only set requests and read results.
#include <cstdint>

class CTask;
struct LoadRequest;

namespace net {
class NetFlow;
class NetSelectWindow;
class RoomSettingPage;
class SearchResultPage;
struct NetIconRequest;
class NetStatusIcon;
class RoomTopPage;
class RoomScene;
class RoomFlow;
class LobbyFlow;
}  // namespace net

// At start-up: multiplayer off, nothing begun, the windows and icon cleared.
void NetInitAtStartup();
// At shutdown, while the memory regions live: the windows and the icon give
// their layouts back.
void NetPlayRelease();
// Entering multiplayer (the multiplayer scene's start): a previous visit is
// torn down first; then region 9 is cleared and divided, the wrapper started
// in lobby mode from clean tables, and the net windows opened.
void NetPlaySetup();
// The net message windows and the status icon loaded once (the online
// ranking uses them without entering multiplayer).
void NetWindowsEnsureLoaded();
// Allows the wrapper's sign-in and arms lobby mode's begin; packets reset.
void NetPlayAttach();
// Leaving multiplayer: lobby mode ended, sign-in forbidden, windows closed,
// the wrapper stopped and region 9 cleared.
void NetPlayTeardown();
// After a successful start procedure: lobby mode begins (the flow reaches its
// ready state in a few frames, also signed out).
void BeginLobbyFlow();

void NetGlueFrameBegin();
// The net pre-update of every main-loop pass, before the frame: the lobby
// wrapper's step (nothing until it is started), then the net-play flow's.
void NetPlayPreUpdate();
// The net-play flow's step of the frame.
void NetGamePreUpdate();
void NetPlayPostUpdate();

// Update pass 2 of the multiplayer scene: online play started, the sign-in
// (once per visit to online play), the lobby's pages, the room and the way
// back; leaving signals the parent.
int32_t MultiplayerSceneMain(CTask* task);
// The make-or-search window the scene shows once signed in.
const net::NetSelectWindow& LobbySelectWindow();
// The pages behind its rows: the make page, the search page and its results.
const net::RoomSettingPage& LobbyMakePage();
const net::RoomSettingPage& LobbySearchPage();
const net::SearchResultPage& LobbySearchResults();
// The room's page and the scene's machines, for the tests and the tools.
const net::RoomTopPage& MultiplayerRoomPage();
const net::RoomScene& MultiplayerRoomScene();
const net::RoomFlow& MultiplayerRoomFlow();
const net::LobbyFlow& MultiplayerLobbyFlow();
int MultiplayerSceneStep();
// Draws the net-play overlays (overlay draw pass 4): the message and notice
// windows, the event window, then the status icon.
void NetPlayOverlayDraw();

void LoungeMemberSetup(int index);
bool QueueLoungeMemberSetup(int index);
void LoungeMemberLoadStep(LoadRequest* request);

namespace net {
NetFlow& GameNetFlow();
NetIconRequest& GameNetIcon();
NetStatusIcon& GameNetStatusIcon();
}  // namespace net
