// The shell's process-wide state, shared by the framework's source files only.
#pragma once

#include "app/Framework.h"
#include "engine/core/RtBMP.h"
#include "engine/core/RtCharset.h"
#include "engine/core/RtFSManager.h"
#include "engine/core/RtPNG.h"
#include "engine/core/RtWinFS.h"
#include "engine/core/RwEngine.h"
#include "engine/core/RwImage.h"
#include "engine/core/RwTexture.h"

struct FrameworkWindowRecord {
    HWND      window;
    HINSTANCE instance;
    uint32_t  fullscreen;
    float     lastMouseX;  // client pixels
    float     lastMouseY;
};

struct FrameworkGlobals {
    const char* title = "Woolrun";
    const char* className = "Woolrun";
    uint32_t clientWidth = 0;
    uint32_t clientHeight = 0;
    uint32_t quit = 0;
    int exitCode = 0;  // WinMain's result when no quit message ends the loop (FrameworkStartFailure)
    const char* engineStartFailure = nullptr;  // why the last engine start failed; null: Cancel
    uint32_t engineStarted = 0;
    uint32_t active = 1;
    uint32_t mousePositionValid = 0;
    uint32_t videoModeSelection = 1;
    FrameworkInputHandler keyboardHandler = nullptr;
    uint32_t keyboardEnabled = 0;
    FrameworkInputHandler mouseHandler = nullptr;
    uint32_t mouseEnabled = 0;
    RwSubSystemInfo subSystems[16] = {};
    int32_t numSubSystems = 0;
    int32_t currentSubSystem = 0;
    int32_t chosenVideoMode = 0;
    FrameworkWindowRecord windowRecord = {};
    FrameworkWindowRecord* record = &windowRecord;
};

extern FrameworkGlobals g_framework;
