#pragma once
// The shared shape of a load step that reads a file through the loader, for
// the step functions of every module that registers a load kind.
#include <cstdint>

#include "asset/load_queue.h"
#include "asset/loader.h"

template <class T>
T LoadParam(const LoadRequest* r, int i) {
  return reinterpret_cast<T>(r->p[i]);
}

// The loader's part of every file request: on the first step the loader is reset
// and `start` points it at the file (false ends the request as failed); later
// steps step it. Answers 0 while busy, else the loader's result (1 or -1).
template <typename Start>
int StepLoader(LoadRequest* r, Start start) {
  CLoader& loader = GetLoader();
  if (r->stepCounter != 0) return loader.Step();
  loader.Reset();
  if (!start(loader)) return -1;
  r->stepCounter = 1;
  return 0;
}

// A whole file by path (p0); `use` takes its bytes once read, false fails the request.
template <typename Use>
void StepWholeFile(LoadRequest* r, Use use) {
  int rc = StepLoader(r, [r](CLoader& loader) {
    loader.SetPath(LoadParam<const char*>(r, 0));
    return true;
  });
  if (rc == 0) return;
  CLoader& loader = GetLoader();
  if (rc > 0 && !use(loader.GetData(), loader.GetSize(), loader.Path())) rc = -1;
  EndLoadRequest(r, rc);
}

