// What the interface benchmarks share: the application's 2D pass, a naive redraw of sprites and
// texts built again from what a screen shows, and the check that the built and the naive pass
// send the same immediate-mode batches before either is timed.
#pragma once

#include <string>
#include <vector>

#include "app/CWoolrun.h"
#include "engine/toolkit2d/Rt2d.h"
#include "present/CCamera.h"
#include "tests/support/Im3DCapture.h"

class CGUIFont;
class CGUISprite;

namespace test {

// The 2D pass of the interface camera around `draw`, as the application makes it.
template <class Draw>
void InterfacePass(CWoolrun* application, Draw draw) {
    CCamera* camera = application->GetInterfaceCamera();
    Rt2dDeviceBindCamera(camera->GetRwCamera());
    if (camera->BeginUpdate()) {
        Rt2dMatrixStackPush();
        draw();
        Rt2dMatrixStackPop();
        camera->EndUpdate();
    }
}

// A sprite built from nothing as `source` shows it, then drawn; nothing when `source` is null or
// its texture can't be found.
void DrawRebuilt(const CGUISprite* source);

// `copy` takes `source`'s text, justification, position and colour again and measures itself,
// whether anything changed or not.
void RetakeText(CGUIFont* copy, const CGUIFont* source);

// Runs `built` and `naive` (each a pass that draws) under an immediate-mode capture and compares
// what they send; false with `why` when nothing was drawn or the batches differ.
template <class Built, class Naive>
bool SamePasses(Built built, Naive naive, std::string* why) {
    std::vector<Im3DBatch> first, second;
    {
        Im3DCapture capture;
        built();
        first = capture.batches;
    }
    {
        Im3DCapture capture;
        naive();
        second = capture.batches;
    }
    if (first.empty()) {
        *why = "nothing drawn";
        return false;
    }
    return SameIm3DBatches(first, second, why);
}

}  // namespace test
