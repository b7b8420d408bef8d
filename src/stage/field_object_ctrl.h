#pragma once
// The gimmick manager: the stage's gimmicks (gimmick_object) built from the
// stage's object data, the collision data of each gimmick kind registered
// once, the frame's step and animate passes, the event checks that make the
// gimmicks come out and end, and the gimmick part of the field queries.
#include <cstdint>
#include <memory>

#include "core/math.h"
#include "stage/cast.h"
#include "stage/collision_data.h"
#include "stage/gimmick_object.h"

class CameraManager;
class CEventCtrl;
struct CatSlot;
struct SweepQuery;

// One gimmick kind: its name and collision data, shared by every object of
// the kind. Kind k is also the manager's grid binding k.
struct GimmickKind {
  char name[32];
  bool gridCamera;
  std::int32_t meshes[3];  // wall, ceiling, floor; -1 none
  bool meshCamera[3];
  const CatSlot* pack;
};

class CFieldObjectCtrl : public CCasts {
 public:
  ~CFieldObjectCtrl() override;

  // No objects, no kinds, no grid bindings (the list's capacity as asked).
  bool Init(int capacity, CCast** buffer = nullptr, int ignored = 0) override;
  // Every object released, the state cleared, the list released.
  void Release() override;
  // The stage's step: every object's step (the step changes nothing).
  void Update(float) override { Step(1.0f); }
  // Every object animated once and, unless broken, put into the live list
  // for the draw.
  void Animate() override;

  // Builds the gimmicks from the object data (`stageName` names it in the
  // log). Records whose model is missing or whose data is refused make
  // nothing; bad data stops the read, the objects read before it stay.
  void Build(const void* objectData, int size, CameraManager* camera, const char* stageName = nullptr);
  // Every object's step. The breakable objects that are out and unbroken are
  // put into the live list here, before the frame's attack pass, so that
  // attacks reach them; they are then not animated or listed again by the
  // animate pass.
  void Step(float step);
  void ResetAll();
  void CheckAppear(const Vec4* position, CEventCtrl& events);
  // Ends every object whose end action holds at one of the players'
  // positions; a timed end counts one frame per call, however many players
  // are present.
  void CheckEnd(const Vec4* const* positions, int count, CEventCtrl& events);

  // The highest gimmick floor under the point; kNoFloorHeight for none.
  // `direction` changes nothing. Camera-only consults only data marked for
  // the camera.
  virtual float GroundHeight(const Vec4& point, int* attribute, const Vec4* direction, bool cameraOnly);
  // A sweep of `kind` (wall, ceiling, floor) against the gimmicks whose
  // sweep box holds the probe point; the contact nearest to the probe wins.
  virtual void Sweep(CollisionResult* out, const Vec4& start, const Vec4& end, const Vec4& probe, int kind,
                     const SweepQuery* query, std::uint32_t excludeMask, const Vec4* direction, bool cameraOnly);

  int GetObjectCount() const { return objectCount_; }
  // Object slot i (made or not), null outside the built slots.
  CObjectBase* GetObject(int i) const;
  int GetKindCount() const { return kindCount_; }
  const GimmickKind* GetGimmickKind(int i) const;
  const HeightGridRef* GetGridBinding(int i) const;

 private:
  // The index of the new kind, or -1 when the table is full.
  int RegisterKind(const char* name, const CatSlot* pack, bool cameraOut, const char* stageName);
  int FindKind(const char* name) const;
  void BindGrids();
  void ClearState();

  std::unique_ptr<CObjectBase[]> objects_;
  std::unique_ptr<bool[]> offered_;
  int objectCount_ = 0;
  std::unique_ptr<GimmickKind[]> kinds_;
  int kindCount_ = 0;
  std::unique_ptr<HeightGridRef[]> grids_;
  const void* data_ = nullptr;
  CameraManager* camera_ = nullptr;
};

// The stage's gimmick manager.
CFieldObjectCtrl& GetStageFieldObjectCtrl();

// For each non-null position: the registered gimmick manager's appear or end
// check (nothing without one).
void GimmicksCheckAppear(const Vec4* const* positions, int count, CEventCtrl& events);
void GimmicksCheckEnd(const Vec4* const* positions, int count, CEventCtrl& events);
