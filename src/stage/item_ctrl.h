#pragma once
// The pickup item manager. Not built yet: it holds no items.
class CFieldCtrl;

class CItemCtrl {
 public:
  void PostLoad();
  void SetField(CFieldCtrl* field);
  void Update(float step);
  void ClearFieldItems();
};

CItemCtrl& GetItemCtrl();
