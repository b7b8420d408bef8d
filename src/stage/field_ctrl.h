#pragma once
// The field: the static scenery of a quest stage, one part per model of the
// stage's field pack, and the stage-wide collision data that comes with it
// (one height grid and the wall, ceiling and floor meshes). The field manager
// answers the collision queries of field_collision.h.
#include <cstddef>
#include <cstdint>

#include "graphics/effect_pool.h"
#include "stage/cast.h"
#include "stage/collision_data.h"
#include "stage/field_collision.h"

class CCamera;
struct CatSlot;

// Pass kinds of field parts, chosen by "_B", "_N" or "_A" in the model name.
enum FieldPassKind : std::int32_t { kFieldPassBackground = 0, kFieldPassNormal = 1, kFieldPassTranslucent = 2 };

// The pass kind a model name asks for; background without a marker.
int FieldPassKindOfName(const char* name);

// One stage model. Parts are static scenery: their world matrix is built once
// at build time and never again.
class CField : public CCast {
 public:
  void Init() override;
  void Release() override;
  // Material animations advance at half the step; motions are evaluated.
  void Update(float step) override;
  void Animate() override;
  // Normal parts (scrolling texture).
  void Draw(const Mat44& view, const Mat44& projection) override;
  // Translucent parts, without depth writes.
  void DrawPass2(const Mat44& view, const Mat44& projection) override;
  // Background parts.
  virtual void DrawBackground(const Mat44& view, const Mat44& projection);

  // Sets the part up from the model of that name in the field pack; false
  // when the pack has no such model.
  bool Setup(const CatSlot* pack, const char* name);
  void SetDrawCamera(const CCamera* camera) { drawCamera_ = camera; }

  int GetPassKind() const { return passKind_; }
  void SetPassKind(int kind) { passKind_ = kind; }
  // Collision-mesh numbers by sweep kind (wall, ceiling, floor); -1: none.
  int GetMesh(int kind) const { return kind >= 0 && kind < 3 ? meshes_[kind] : -1; }
  void SetMesh(int kind, int mesh) {
    if (kind >= 0 && kind < 3) meshes_[kind] = mesh;
  }
  float GetScrollPhase() const { return scrollPhase_; }
  void SetScrollPhase(float phase) { scrollPhase_ = phase; }
  // Advances the texture scroll by the rate of the run-time area times the
  // frame step; the phase stays between 0 and 1.
  float AdvanceScroll(float frameStep);

 protected:
  void DrawOpaquePart(const Mat44& view, const Mat44& projection, bool scrolls);
  void BeginTint() const;

  std::int32_t passKind_ = kFieldPassBackground;
  std::int32_t meshes_[3] = {-1, -1, -1};
  float scrollPhase_ = 0.0f;
  const CCamera* drawCamera_ = nullptr;
};

class CFieldCtrl : public CCasts {
 public:
  static constexpr int kBackdropEffect = 76;

  ~CFieldCtrl() override;
  // Clears the manager's state; parts come with Build.
  bool Init(int capacity = 0, CCast** buffer = nullptr, int ignored = 0) override;
  // Releases every part and forgets the collision data.
  void Release() override;
  // Each part's animate, then one step of the backdrop.
  void Animate() override;

  // One part per model of the field pack, in pack order; a model without a
  // name or that cannot be set up is skipped. Each model's "<base>_W", "_R",
  // "_G" meshes and "<base>_I" grid replace the earlier ones.
  bool Build(const CatSlot* pack);
  int GetPartCount() const { return liveCount_; }
  CField* GetPart(int i) const { return static_cast<CField*>(Get(i)); }

  void DrawOpaque(const Mat44& view, const Mat44& projection);
  void DrawTranslucent(const Mat44& view, const Mat44& projection);
  void SetDrawCamera(const CCamera* camera);

  void FadeColor(const ColorRGBA& colour, float frames);
  void FadeBack(const ColorRGBA& colour, float frames);
  void FadeToWhite(float frames) { FadeBack(ColorRGBA{1, 1, 1, 1}, frames); }

  // The darkening sequence of special moves: the field is hidden, the screen
  // blurred and effect 76 plays on the cast until the end.
  void BeginBackdrop(CCast* cast);
  void EndBackdrop();
  bool IsHidden() const { return hidden_; }
  int GetBackdropState() const { return backdropState_; }

  // --- collision data (the build fills it; only the first part's meshes count) ---
  // Registers a mesh entry and makes it the stage's mesh of `kind`; a refused
  // entry leaves the kind as it was.
  int RegisterStageMesh(int kind, const void* data, std::size_t size, const char* name);
  // Binds the stage height grid; the binding record exists from here on.
  bool BindStageGrid(const void* data, std::size_t size, const char* name);
  // The binding record exists (bound or not) from the first build until release.
  void CreateGridRecord() { hasGridRecord_ = true; }

  // --- queries ---
  float FieldGroundHeight(const Vec4& point, int* attribute) const;
  float FieldGroundHeightWithObjects(const Vec4& point, int* attribute, const Vec4* direction, bool cameraOnly,
                                     std::uint32_t* flags) const;
  void FieldSweepMesh(CollisionResult* out, const Vec4& start, const Vec4& end, const Vec4* probe, int kind,
                      const SweepQuery* query, std::uint32_t excludeMask) const;
  std::uint32_t SweepAgainstStage(const SweepQuery& query, Vec4* point, Vec4* normal, std::uint32_t* attribute,
                                  bool withGimmicks, bool cameraOnly) const;
  std::uint32_t FieldWallSweep(const SweepQuery& query, Vec4* point, Vec4* normal, std::uint32_t* attribute,
                               std::uint32_t excludeMask, bool withGimmicks, bool cameraOnly) const;
  std::uint32_t FieldCeilingSweep(const SweepQuery& query, Vec4* point, Vec4* normal, bool withGimmicks,
                                  bool cameraOnly) const;
  // Without a floor under the point the out point is left as it was.
  std::uint32_t FieldGroundPoint(const Vec4& point, Vec4* out, bool withGimmicks, bool cameraOnly) const;
  float QueryGroundHeight(const Vec4& point, int* attribute, bool withGimmicks, bool cameraOnly) const;
  bool FieldHasGround() const { return hasGridRecord_; }
  // Moves a body from the query's start towards its end: slides along or
  // stops at walls, snaps to floors within reach and stays under ceilings.
  std::uint32_t FieldMoveWithCollision(const SweepQuery& query, Vec4* out, std::uint32_t wallExcludeMask,
                                       bool withGimmicks, bool cameraOnly) const;

 protected:
  const CField* FirstPart() const;
  void ClearCollision();
  void StepBackdrop();

  HeightGridRef grid_;
  bool hasGridRecord_ = false;
  CField* parts_ = nullptr;
  int partCapacity_ = 0;
  int backdropState_ = 0;
  CCast* backdropCast_ = nullptr;
  bool hidden_ = false;
  EffectHandle backdropEffect_ = -1;
  const CCamera* drawCamera_ = nullptr;
};

class CFieldObjectCtrl;

// The stage's field manager, for the stage flow and the characters.
CFieldCtrl& GetStageFieldCtrl();
void FieldFadeColor(const ColorRGBA& colour, float frames);
void FieldFadeBack();
void FieldBeginBackdrop(CCast* cast);
void FieldEndBackdrop();

// Stage lifecycle: start (mesh registry and managers ready), end (meshes
// forgotten, managers released), reset (managers released and ready again),
// exit (registry shut down, environment back to its defaults over a frame).
void StageStartField(CFieldCtrl* field, CFieldObjectCtrl* objects);
void StageEndField(CFieldCtrl* field, CFieldObjectCtrl* objects);
void StageResetField(CFieldCtrl* field, CFieldObjectCtrl* objects);
void StageExitField();
void SetFieldDrawCamera(CFieldCtrl* field, CFieldObjectCtrl* objects, const CCamera* camera);
