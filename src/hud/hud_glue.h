#pragma once
// A small picture list of the HUD (CGame2DUi_Cat) and the HUD's stage glue:
// the plain operations through which the quest stage, the player's pad
// commands and the HUD controller open and close the item-use window, enter
// and leave the view mode and the tutorial viewer, start the result screens
// and look up HUD texts. The glue keeps no state of its own: it switches the
// HUD mode, the overlay and the input lock in fixed combinations.
#include <cstdint>

struct CatSlot;
class CTexture;

struct CGame2DUiEntry {
  float x, y, z, width, height;
  float uL, uR, vT, vB;
  float r, g, b, a;
};

// Up to 21 textured screen rectangles cut from texture 0 of one cat.
class CGame2DUi_Cat {
 public:
  static constexpr int kEntries = 21;
  CGame2DUi_Cat() { Clear(); }
  virtual ~CGame2DUi_Cat() { Clear(); }
  virtual void Init() { Clear(); }
  virtual void Release() { Clear(); }
  // Draws one entry with the value as the draw's float parameter. Nothing
  // for an index outside 0..20 or while the texture size is unset.
  virtual void Draw(int index, float value);
  void ClearSource() {
    source_ = nullptr;
    sourceTexture_ = nullptr;
  }
  void SetSource(const CatSlot* cat) { source_ = cat; }
  // A picture of its own in place of texture 0 of the cat.
  void SetSourceTexture(const CTexture* texture) { sourceTexture_ = texture; }
  const CatSlot* GetSource() const { return source_; }
  // A size of 0 in either direction leaves the size unset: the texel-based
  // entries are then not set and nothing is drawn.
  void SetTextureSize(std::int32_t width, std::int32_t height);
  // Rectangle corners in back-buffer pixels; texture corners in texels.
  void SetEntryFromPixels(int i, float x0, float y0, float x1, float y1, std::int32_t tL, std::int32_t tT,
                          std::int32_t tR, std::int32_t tB);
  // Rectangle corners in back-buffer pixels; texture corners as fractions.
  void SetEntryWithUV(int i, float x0, float y0, float x1, float y1, float uL, float vT, float uR, float vB);
  // Rectangle corners in virtual-screen units; texture corners and colour kept.
  void SetEntryRect(int i, float x0, float y0, float x1, float y1);
  const CGame2DUiEntry* Entry(int i) const { return i >= 0 && i < kEntries ? &entries_[i] : nullptr; }
  std::int32_t TextureWidth() const { return texWidth_; }
  std::int32_t TextureHeight() const { return texHeight_; }

 private:
  void Clear();
  void SetRect(int i, float x0, float y0, float x1, float y1, float xScale, float yScale);
  std::int32_t texWidth_ = 0, texHeight_ = 0;
  float uScale_ = 0, vScale_ = 0;
  float xScale_ = 0, yScale_ = 0;
  CGame2DUiEntry entries_[kEntries];
  const CatSlot* source_ = nullptr;
  const CTexture* sourceTexture_ = nullptr;
};

// ---- stage glue ----
bool TryOpenItemUse();
void EndItemUse();
bool IsItemUseMenuOpen();
void CloseItemUse();
void TickItemUse();
void UseQuestItemSlot(int slot);
void ForceCloseActMenu();
void CloseActAndItemMenus();
void EnterViewMode();
void ViewModeInput();
void TickViewMode();
void LeaveViewMode();
bool IsViewHelpHidden();
bool OpenTutorialViewer();
void TickTutorialViewer();
bool IsTutorialViewerClosed();
void DrawTutorialViewer();
void ResumeHudPlay();
void BeginQuestResults();
bool IsQuestResultsDone();
void PrepareHudFontText();
const char* HudTextByKey(const char* key, int n);
const char* ActVoiceTextByKey(const char* key, int n);

// What the character does with an item of the quest bag: true when it starts
// using it. The characters fill it; unset, every item is refused.
void SetHudItemUseHook(bool (*useItemOnLocalPlayer)(std::int32_t itemId));
