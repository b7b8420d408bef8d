#pragma once
// The window of the command menu that the setup screen opens as its command
// page: a character's action commands on up to three pages ("COMMAND_MAIN"
// of the command group), with the character's name picture, four command
// pictures, the anchors of the two cursor bars and of the side cursors. The
// command menu owns one and drives it; its motions are found by name:
// "COMMAND_MAIN_IN", "COMMAND_MAIN_LP" (occurrence n for page n) and
// "COMMAND_MAIN_OUT", each with its material animation.
#include "ui/command_menu.h"

class CCommandList : public CommandListUi {
 public:
  static constexpr int kPictures = 4;
  static constexpr int kPages = 3;

  void Init() override;
  void Release() override;
  void Build() override;
  void PlayLoop() override;
  // The old page has no effect; the new page's loop restarts from frame 0.
  void SetPage(int oldPage, int newPage) override;
  void Update(float dt) override;
  void Draw(const Mat44& view, const Mat44& proj) override;
  bool In() override;
  bool Out() override;
  bool ArrowPos(Vec4& out, int side) const override;
  bool CursorPos(Vec4& out, int side) const override;
  void SetCharaNameTex(int chara) override;
  void SetCommandTex(int chara, const CTexture* set) override;
  int GetListState() const override { return state_; }

  int GetPage() const { return page_; }
  int GetNameChara() const { return nameChara_; }
  const CTexture* GetCommandSet() const { return commandSet_; }

 private:
  void Play(const char* name, int occurrence, bool loop, bool material);

  const CatSlot* cat_ = nullptr;
  int state_ = kClosed;
  int page_ = 0;
  int nameChara_ = -1;
  const CTexture* commandSet_ = nullptr;
};

CCommandList* GetCommandList();
