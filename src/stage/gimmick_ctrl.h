#pragma once
// The gimmick manager: the stage's breakable and moving objects. Not built
// yet: it holds no objects.
class CameraManager;

class CFieldObjectCtrl {
 public:
  void Setup(const void* objectData, int size, CameraManager* camera);
  void Update(float step);
  // Re-registers each unbroken object in the live cast list.
  void Animate();
  void Release();
};

CFieldObjectCtrl& GetFieldObjectCtrl();
