#pragma once
// The gallery scene (scene 7): loads the gallery window, runs its menu and
// pages, plays a replayed adventure scene (and, after the final story scene,
// the ending movie) and returns to the title once the player leaves.
#include <cstdint>

class CTask;

enum GallerySceneState : int {
  kGalleryLoading = 0,
  kGalleryMenu = 1,
  kGalleryAdventure = 2,
  kGalleryEndingMovie = 3,
  kGalleryLeave = 4,
};

// Sub-states of the menu state; each page has an entry state (one frame),
// its input state and a return state.
enum GalleryMenuStep : int {
  kGalleryStepWaitFade = 0,
  kGalleryStepMenu = 1,
  kGalleryStepSoundEnter = 3,
  kGalleryStepSound = 4,
  kGalleryStepSoundBack = 5,
  kGalleryStepAlbumEnter = 6,
  kGalleryStepAlbum = 7,
  kGalleryStepAlbumBack = 8,
  kGalleryStepTutorialEnter = 9,
  kGalleryStepTutorial = 10,
  kGalleryStepTutorialBack = 11,
  kGalleryStepReplay = 13,
  kGalleryStepReturnToAlbum = 14,
  kGalleryStepLeaving = 17,
};

struct GallerySceneRecord {
  std::int32_t state = kGalleryLoading;
  std::int32_t menuStep = kGalleryStepWaitFade;
  std::int32_t loadStep = 0;
  std::int32_t childStep = 0;
};

// The scene's first callback: sets the others (main, early update, draw, exit).
int32_t StartGalleryScene(CTask* task);
// The running gallery scene's record; null while no gallery scene runs.
const GallerySceneRecord* GetActiveGalleryScene();
