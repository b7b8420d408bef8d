#pragma once
// Least of the story menus' command list that the command menu drives, until
// the story menu subsystem brings the real list: the "COMMAND_MAIN" layout of
// the command group with its IN, LOOP and OUT motions, its state word, the
// page, and the four command pictures shown from the set the menu hands it.
#include "ui/command_menu.h"

class CCommandList : public CommandListUi {
 public:
  static constexpr int kPictures = 4;

  void Init() override;
  void Build() override;
  void PlayLoop() override;
  bool In() override;
  bool Out() override;
  void Animate() override;
  const LayoutMotionEntry* GetMotionEntry(int id) const override;
  void SetPage(int oldPage, int newPage) override;
  bool ArrowPos(Vec4& out, int side) const override;
  bool CursorPos(Vec4& out, int side) const override;
  void SetCharaNameTex(int chara) override { nameChara_ = chara; }
  void SetCommandTex(int chara, const CTexture* set) override;
  int GetListState() const override { return state_; }

  int GetPage() const { return page_; }
  int GetNameChara() const { return nameChara_; }
  const CTexture* GetCommandSet() const { return commandSet_; }

 private:
  LayoutMotionEntry table_[3];
  int state_ = kClosed;
  int page_ = 0;
  int nameChara_ = -1;
  const CTexture* commandSet_ = nullptr;
};

CCommandList* GetCommandList();
