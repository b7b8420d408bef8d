#pragma once
// The command menu of the setup main menu and of the in-quest menu: the
// command list (three pages of commands), a cursor bar above and below it,
// the character's command pictures and a line in the help bar. In the setup
// screen it also switches the previewed character, transforms it and leaves
// to the neighbouring pages; in a quest it follows the local player's
// character. One instance (GetCommandMenu), driven by its owner screen.
//
// The command pictures of a character load into the set not shown, and the
// shown set is released only once the new one is in place, so the list never
// points at pictures being replaced.
#include <cstdint>

#include "graphics/ctexture.h"
#include "ui/cursor_widgets.h"
#include "ui/layout_widget.h"

class CPageYazirusi;

// The command list widget of the story menus, as the command menu drives it.
class CommandListUi : public CMenuBaseUi {
 public:
  enum ListState : int { kClosed = 0, kOpening = 1, kOpen = 2, kClosing = 4 };

  // Builds the list from "COMMAND_MAIN" of the command group.
  virtual void Build() = 0;
  // Open and looping on the current page.
  virtual void PlayLoop() = 0;
  virtual void SetPage(int oldPage, int newPage) = 0;
  // Places of "j_up" (0) and "j_down" (1); of "j_cur_l" (0) and "j_cur_r" (1).
  virtual bool ArrowPos(Vec4& out, int side) const = 0;
  virtual bool CursorPos(Vec4& out, int side) const = 0;
  virtual void SetCharaNameTex(int chara) = 0;
  // The four command pictures from the set (null clears them).
  virtual void SetCommandTex(int chara, const CTexture* set) = 0;
  virtual int GetListState() const = 0;

  void SetPageArrows(CPageYazirusi* arrows) { pageArrows_ = arrows; }
  CPageYazirusi* GetPageArrows() const { return pageArrows_; }

 private:
  CPageYazirusi* pageArrows_ = nullptr;
};

// What the menu needs of the layers above; each may be null (no list: the
// menu opens and closes but takes no input; no setup screen: character -1).
struct CommandMenuHooks {
  CommandListUi* (*commandList)() = nullptr;
  // The setup screen's previewed character and its steps.
  int (*currentChara)() = nullptr;
  void (*nextChara)() = nullptr;
  void (*prevChara)() = nullptr;
  void (*toggleTransform)() = nullptr;
  // The setup screen's preview character is loaded (unset: it is).
  bool (*isPreviewCharaReady)() = nullptr;
  // The local player's character index in a quest; -1 when there is none.
  int (*localPlayerChara)() = nullptr;
  const char* (*charaNameText)(int chara) = nullptr;
  // The buttons newly pressed this frame (pad layer bits).
  std::uint32_t (*padTrigger)() = nullptr;
};
// Gives the previous hooks (null: none).
const CommandMenuHooks* SetCommandMenuHooks(const CommandMenuHooks* hooks);

class CommandMenu {
 public:
  enum State : int { kOpening = 0, kInput = 1, kLoadingPictures = 2, kClosing = 3, kClosed = 4 };
  // Buttons of the pad layer the menu reads.
  static constexpr std::uint32_t kUp = 0x4, kRight = 0x8, kDown = 0x10, kLeft = 0x20, kL1 = 0x40, kR1 = 0x80,
                                 kTriangle = 0x100, kCircle = 0x200;
  static constexpr int kPages = 3;
  // Frames a picture load is given at least before the sets swap.
  static constexpr int kPictureWaitFrames = 5;

  void Init();
  void Release();
  void Load();  // the list and both cursor bars ("CUR_LENGTH" of the common group)
  bool Open(int chara, bool inQuest);
  void Close();
  void Control();
  void Update(float dt);
  void Draw();
  void SetChara(int chara);
  void SetX(float x);
  bool CursorPos(Vec4& out, int side) const;
  bool IsListOpen() const;
  bool IsClosed() const { return state_ == kClosed; }
  bool IsLoadingPictures() const { return state_ == kLoadingPictures; }
  bool GetExitFlag() const { return exitFlag_; }

  bool IsOpen() const { return open_; }
  int GetState() const { return state_; }
  int GetPage() const { return page_; }
  int GetChara() const { return chara_; }
  const char* GetPicturePath() const { return picturePath_; }
  const char* GetHelpText() const { return helpText_; }
  // The set the list shows (or is being loaded).
  const CTexture* GetCurrentSet() const { return &sets_[currentSet_]; }
  CCursorUDUi& CursorBar(int i) { return cursors_[i == 0 ? 0 : 1]; }

 private:
  // The picture file of the character; false (and no path) without an entry.
  bool RequestPictures(int chara);
  void PictureStep();
  void InputStep();

  CCursorUDUi cursors_[2];
  bool open_ = false;
  std::int32_t state_ = kClosed;
  std::int32_t chara_ = -1;
  std::int32_t page_ = 0;
  bool exitFlag_ = false;
  char helpText_[64] = {};
  bool inQuest_ = false;
  std::int32_t pictureStep_ = 0;
  char picturePath_[256] = {};
  CTexture sets_[2];
  std::int32_t currentSet_ = 0;
  std::int32_t previousSet_ = 0;
  std::int32_t waitFrames_ = 0;
  std::int32_t savedLock_ = -1;
};

CommandMenu* GetCommandMenu();
