// Drawing the morphed buffers: layers turned with the head vertex by vertex
// (each as far as its follow factor says), with or without the expressions'
// pose blocks; and the mouth and eyebrow patches, the teeth and the mouth line
// drawn under the head transform.
#include <cstring>

#include "portrait/facerig/facerig_draw.h"
#include "portrait/portrait_host.h"

namespace {

// Fills host meshes with morphed positions, stretched from the 0..1 portrait square to -2..2, and
// draws them. Layers get the head's turn baked into their vertices by WriteLayerVertices and are
// then drawn under an identity or pose matrix, after which the saved head matrix is put back.
// Patches, teeth and mouth line are written unturned and rely on the face matrix in force when
// they are called. Vertex writing sits between HostGetMeshVertices and HostEndMeshVertices, so
// size checks come before it.
FaceRenderHost* Host() { return FaceRigGetHost(); }

// Row vector times matrix: the translation sits in m[12] to m[14], and the fourth component is not
// computed.
void Transform(const float m[16], float x, float y, float z, float out[3]) {
  for (int j = 0; j < 3; ++j) out[j] = x * m[j] + y * m[4 + j] + z * m[8 + j] + m[12 + j];
}

void Tint(HostMesh* mesh, float alpha) {
  const float tint[4] = {1, 1, 1, alpha};
  HostSetMeshTint(Host(), mesh, tint);
}

// Copies three packed floats to the start of vertex v; stride is in bytes, and whatever else the
// vertex holds stays as it was.
void PutPosition(std::uint8_t* vertices, int stride, int v, const float xyz[3]) {
  std::memcpy(vertices + static_cast<std::size_t>(v) * stride, xyz, 12);
}

// Writes the layer's vertices into its mesh; false when the layer has nothing
// to draw.
bool WriteLayerVertices(FaceRigModel* m, int n, HostMesh* mesh, float depthOffset, float followScale) {
  int mapCount = 0, vertices = 0;
  const std::uint16_t* map = GetVertexMap(m, n, &mapCount);
  const float* morphed = GetMorphedPositions(m, n, &vertices);
  const float* follow = GetFollowFactors(m, n);
  // Refused before the vertices are opened, so a false return leaves no write pending.
  if (!mesh || !map || mapCount <= 0 || !morphed || mesh->vertexCount < vertices) return false;
  float head[16];
  GetFaceMatrix(head);
  int stride = 0;
  std::uint8_t* out = HostGetMeshVertices(Host(), mesh, &stride);
  for (int i = 0; i < mapCount; ++i) {
    // Only vertices named by the map are written; the others keep their former position in the
    // mesh.
    const int v = map[i];
    if (v >= vertices) continue;
    const float X = 4 * morphed[3 * v] - 2, Y = 4 * morphed[3 * v + 1] - 2, z = morphed[3 * v + 2];
    // F is the share of the head's movement a vertex takes: 0 stays with the picture, 1 turns
    // fully. A layer without follow factors stays still.
    const float F = (follow ? follow[v] : 0.0f) * followScale;
    float p[3];
    if (F == 0.0f) {
      p[0] = X;
      p[1] = Y;
      p[2] = z + kFaceZShift + depthOffset;
    } else {
      float r[3];
      Transform(head, X, Y, z, r);
      // For x = 0.75, X is 1; if the head moves it to 1.4 and F is 0.25, the vertex lands at 0.75
      // * 1 + 0.25 * 1.4 = 1.1.
      p[0] = (1 - F) * X + F * r[0];
      p[1] = (1 - F) * Y + F * r[1];
      // Only the still share gets kFaceZShift here; the turned share takes its depth from the head
      // matrix.
      p[2] = depthOffset + F * r[2] + (1 - F) * (z + kFaceZShift);
    }
    PutPosition(out, stride, v, p);
  }
  HostEndMeshVertices(Host());
  return true;
}

HostMesh* LayerMesh(const FaceRigModel* m, int n) {
  return m->layerMeshes && n >= 0 && n < m->setECount ? m->layerMeshes[n] : nullptr;
}

// Position and depth may come from different layers, joined by the same face-grid vertex number.
// The vertex order has to be the one the patch mesh was built with, which FacePatchVertex
// reproduces.
void DrawPatch(FaceRigModel* m, int which, HostMesh* mesh, int positionLayer, int depthLayer, TextureBox* texture,
               float alpha, int slot) {
  int vertices = 0;
  const float* morphed = GetMorphedPositions(m, positionLayer, &vertices);
  int depthVertices = 0;
  const float* depths = GetMorphedPositions(m, depthLayer, &depthVertices);
  const int count = FacePatchVertexCount(m, which);
  if (!mesh || !morphed || count > mesh->vertexCount) return;
  int stride = 0;
  std::uint8_t* out = HostGetMeshVertices(Host(), mesh, &stride);
  for (int k = 0; k < count; ++k) {
    const int v = FacePatchVertex(m, which, k);
    // A vertex without a morphed position goes to the portrait's corner, since 4 * 0 - 2 = -2.
    float p[3] = {-2, -2, 0};
    if (v >= 0 && v < vertices) {
      p[0] = 4 * morphed[3 * v] - 2;
      p[1] = 4 * morphed[3 * v + 1] - 2;
      p[2] = depths && v < depthVertices ? depths[3 * v + 2] : 0.0f;
    }
    PutPosition(out, stride, k, p);
  }
  HostSetTexture(Host(), texture);
  Tint(mesh, alpha);
  HostEndMeshVertices(Host());
  RecordDrawSlot(m, slot, 1);
  HostDrawMesh(Host(), mesh);
}

}  // namespace

void DrawAnchoredLayer(int n, FaceRigModel* m, TextureBox* texture, float depthOffset, float followScale, float alpha,
                       int slot, const float* weights) {
  HostMesh* mesh = LayerMesh(m, n);
  if (!texture) return;
  SaveFaceMatrix();
  if (!WriteLayerVertices(m, n, mesh, depthOffset, followScale)) return;
  float head[16];
  GetFaceMatrix(head);
  float pivot[3] = {0, 0, 0}, angles[3] = {0, 0, 0}, move[3] = {0, 0, 0};
  bool posed = false;
  // Pose blocks count only for layers above 2. Angles and moves of matching blocks add up by
  // expression weight, while the pivot is that of the last matching block.
  if (n > 2 && m->poseSwitch && m->expressionCount > 0 && m->poses && weights) {
    for (int i = 0; i < m->expressionCount; ++i) {
      if (!(weights[i] > 0.0f)) continue;
      for (const FacePoseBlock& block : m->poses[i].blocks) {
        if (block.layer != n) continue;
        const float* w = block.values - 1;  // w[1] .. w[13]
        posed = true;
        pivot[0] = 4 * w[1] - 2;
        pivot[1] = 4 * w[2] - 2;
        pivot[2] = SampleLayerDepth(m, n, w[1], w[2]);
        for (int a = 0; a < 3; ++a) angles[a] += weights[i] * w[5 + a];
        // A stored 0.5 means no move: with weight 0.5, a value of 0.6 adds 0.5 * (2.4 - 2) = 0.2.
        move[0] += weights[i] * (4 * w[3] - 2);
        move[1] += weights[i] * (4 * w[4] - 2);
      }
    }
  }
  if (posed) {
    float r[3];
    // The pivot gets the same blend as the vertices, with followScale as its factor, so the pose
    // turns about the point where the layer now lies.
    Transform(head, pivot[0], pivot[1], pivot[2], r);
    const float pivotDepth = (pivot[2] + kFaceZShift) * (1 - followScale) + followScale * r[2] + depthOffset;
    pivot[0] = (1 - followScale) * pivot[0] + followScale * r[0];
    pivot[1] = (1 - followScale) * pivot[1] + followScale * r[1];
    pivot[2] = pivotDepth;
    move[2] = -kFaceZShift;  // no z translation results
    SetFaceTransform(pivot, angles, move);
  } else {
    // The head's turn is already in the vertices; drawing under the head matrix would apply it
    // twice.
    float identity[16];
    SetIdentityMatrix44(identity);
    SetFaceMatrix(identity);
  }
  ApplyFaceMatrix();
  RecordDrawSlot(m, slot, 1);
  HostSetTexture(Host(), texture);
  Tint(mesh, alpha);
  HostDrawMeshIfTextured(Host(), mesh);
  // Layer 0 is drawn a second time with the draw rectangle as region and tag 1. Both are reset
  // afterwards so that later draws do not inherit them, and drawState follows each change.
  if (m->maskMode == 0 && n == 0) {
    float current[16];
    GetFaceMatrix(current);
    const std::int32_t* r = m->drawRect;
    HostSetRegion(Host(), 1, r[0], r[1], r[2], r[3]);
    HostSetTag(Host(), 1, current);
    m->drawState.regionKind = 1;
    std::memcpy(m->drawState.region, r, sizeof m->drawState.region);
    m->drawState.tag = 1;
    RecordDrawSlot(m, 175, 1);
    HostDrawMeshIfTextured(Host(), mesh);
    HostSetRegion(Host(), -1, r[0], r[1], r[2], r[3]);
    HostSetTag(Host(), 0, current);
    m->drawState.regionKind = -1;
    m->drawState.tag = 0;
  }
  RestoreFaceMatrix();
  ApplyFaceMatrix();
}

void DrawSimpleLayer(int n, FaceRigModel* m, TextureBox* texture, float depthOffset, float followScale, float alpha,
                     int slot) {
  HostMesh* mesh = LayerMesh(m, n);
  // Must run before the identity is set, because it reads the head from the current face matrix. A
  // refusal returns before anything is saved.
  if (!texture || !WriteLayerVertices(m, n, mesh, depthOffset, followScale)) return;
  SaveFaceMatrix();
  float identity[16];
  SetIdentityMatrix44(identity);
  SetFaceMatrix(identity);
  ApplyFaceMatrix();
  RecordDrawSlot(m, slot, 1);
  HostSetTexture(Host(), texture);
  Tint(mesh, alpha);
  HostDrawMesh(Host(), mesh);
  RestoreFaceMatrix();
  ApplyFaceMatrix();
}

void DrawMouthPatch(FaceRigModel* m, TextureBox* texture, float alpha) {
  if (!texture) return;
  DrawPatch(m, 0, m->setupMeshes[kFaceMeshMouthPatch], kFaceVirtualPartLayer, kFaceVirtualPartLayer, texture, alpha, 0);
}

void DrawBrowPatch(FaceRigModel* m, int side, TextureBox* texture, float alpha) {
  if (!texture || side < 0 || side > 1) return;
  // Models from version 33 on take brow positions from layer 1, older ones from layer 0; the depth
  // comes from layer 0 in both cases.
  DrawPatch(m, 1 + side, m->variantTable[kFaceVarBrow0 + side], m->version >= 33 ? 1 : 0, 0, texture, alpha,
            side ? 16 : 15);
}

void DrawTeeth(const float scale[2], FaceRigModel* m, const FaceLayerRect* rect, TextureBox* texture, float offsetY,
               float depthOffset, int upper, float alpha) {
  HostMesh* mesh = m->variantTable[upper ? kFaceVarUpperTeeth : kFaceVarLowerTeeth];
  // The mesh needs 5 rows of 9 vertices, 45 in all.
  if (!texture || !mesh || mesh->vertexCount < 45) return;
  const float sx = scale[0], sy = scale[1];
  const float cx = m->rig.tail[4], cy = m->rig.tail[5];
  const float x0 = rect ? rect->rect[0] : 0, y0 = rect ? rect->rect[1] : 0;
  const float x1 = rect ? rect->rect[2] : 1, y1 = rect ? rect->rect[3] : 1;
  int stride = 0;
  std::uint8_t* out = HostGetMeshVertices(Host(), mesh, &stride);
  for (int i = 0; i <= 4; ++i)
    for (int j = 0; j <= 8; ++j) {
      float p[3];
      p[0] = (x0 + (x1 - x0) * j / 8.0f) * sx - sx / 2 + (4 * cx - 2);
      // Row 0 is the top edge. With sy = 0.4 and a rect from 0.25 to 0.75, row 0 lies at 0.2 -
      // 0.25 * 0.4 = 0.1 above the centre and row 4 at 0.1 below it, before offsetY.
      p[1] = sy / 2 - (1 - y1 + (y1 - y0) * i / 4.0f) * sy + (4 * cy - 2) + offsetY;
      // The depth is sampled at the portrait point under the vertex, so the position is scaled
      // back first; this lays the teeth on the face surface.
      p[2] = SampleFaceDepth(m, (p[0] + 2) / 4, (p[1] + 2) / 4) + depthOffset;
      PutPosition(out, stride, i * 9 + j, p);
    }
  HostSetTexture(Host(), texture);
  Tint(mesh, alpha);
  RecordDrawSlot(m, upper ? 17 : 18, 1);
  HostDrawMesh(Host(), mesh);
}

void DrawMouthLine(TextureBox* texture, FaceRigModel* m, float alpha) {
  HostMesh* mesh = m->setupMeshes[kFaceMeshMouthLine];
  const FacePointList& line = m->rig.lists[3];
  if (!texture || !mesh || mesh->vertexCount < 10 || line.count < 5) return;
  float p[30];
  for (int j = 0; j < 5; ++j) {
    // Five line points become a strip 0.04 high: vertices 0 to 4 form its upper edge and 5 to 9
    // the lower one.
    p[3 * j] = p[3 * (j + 5)] = line.points[j].x;
    p[3 * j + 1] = line.points[j].y + 0.02f;
    p[3 * (j + 5) + 1] = line.points[j].y - 0.02f;
    p[3 * j + 2] = p[3 * (j + 5) + 2] = 0.0f;
  }
  // The warp takes portrait coordinates, so it has to come before the scaling to -2..2.
  WarpPointsByFace(m, p, 10);
  for (int k = 0; k < 10; ++k) {
    p[3 * k] = 4 * p[3 * k] - 2;
    p[3 * k + 1] = 4 * p[3 * k + 1] - 2;
    p[3 * k + 2] -= 0.06f * m->depthShift;
  }
  HostSetTexture(Host(), texture);
  Tint(mesh, alpha);
  HostSetMeshPositions(Host(), mesh, p);
  RecordDrawSlot(m, 21, 1);
  HostDrawMesh(Host(), mesh);
}
