/*
 * Routes the shell's numbered events to the game's handlers and turns each result into handled,
 * failed or not handled. Engine start creates the CWoolrun singleton and runs its Initialise. If
 * that fails, it reports the blamed data file to the player and unwinds the engine itself. Idle
 * ticks the clock, updates and renders one frame, and engine stop destroys the instance before
 * stopping the engine. Command-line arguments and dropped files carry the editor flag, the level
 * name and new decorations into the instance.
 */
#include "app/AppEvents.h"

#include "app/CWoolrun.h"
#include "app/Framework.h"
#include "app/KeyboardMouseInput.h"
#include <windows.h>
#include <cstdint>
#include "engine/d3d9/RwD3D9Device.h"
#include "engine/world/RpCollision.h"
#include "engine/world/RpDMorph.h"
#include "engine/world/RpHAnim.h"
#include "engine/world/RpPTank.h"
#include "engine/world/RpPrtStd.h"
#include "engine/world/RpRandom.h"
#include "engine/world/RpSkin.h"
#include "engine/world/RpUserData.h"
#include "engine/world/RtAnim.h"
#include "engine/world/RpWorld.h"
#include "game/common/CClock.h"
#include "game/editor/CDoz2.h"
#include "game/level/CLevel.h"
#include "present/CAtomic.h"
#include "present/CClump.h"
#include "present/CGeometry.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Used in place of a client size the framework reports as zero.
const uint32_t kDefaultClientWidth = 1024;
const uint32_t kDefaultClientHeight = 768;

uint32_t Answer(bool success) { return success ? kEventHandled : kEventFailed; }

// The player learns which file stopped the start; the log has the step that failed.
void ReportStartFailure(const std::string& file) {
    // An empty name gives the generic line; "data/x.rws" gives "Missing or damaged data file:
    // data/x.rws".
    const std::string text =
        file.empty() ? std::string("Woolrun could not start.") : "Missing or damaged data file: " + file;
    FrameworkStartFailure(text.c_str());
}

}  // namespace

// Resize is acknowledged without doing anything, and any code not listed here is returned as not
// handled.
uint32_t AppEventHandler(uint32_t code, void* parameter) {
    switch (code) {
    case kEventResize:
        return kEventHandled;
    case kEventCommandLine:
        return AppHandleCommandLine(static_cast<const char*>(parameter));
    case kEventFileLoad:
        return AppHandleFileLoad(static_cast<const char*>(parameter));
    case kEventAttachInput:
        return AppAttachInputDevices();
    case kEventAttachPlugins:
        return AppHandlePluginAttach();
    case kEventEngineStart:
        return AppHandleEngineStart(static_cast<HWND>(parameter));
    case kEventEngineStop:
        return AppHandleEngineStop();
    case kEventInitialise:
        return AppHandleInitialise();
    case kEventIdle:
        return AppHandleIdle();
    default:
        return kEventNotHandled;
    }
}

uint32_t AppHandleInitialise() {
    FrameworkInitialiseGlobals();
    // Each side falls back on its own: a reported 0 by 600 becomes 1024 by 600.
    const uint32_t width = FrameworkGetClientWidth() != 0 ? FrameworkGetClientWidth() : kDefaultClientWidth;
    const uint32_t height = FrameworkGetClientHeight() != 0 ? FrameworkGetClientHeight() : kDefaultClientHeight;
    FrameworkSetClientSize(width, height);
    return kEventHandled;
}

uint32_t AppHandleEngineStart(HWND window) {
    if (!FrameworkEngineStart(window)) {
        // Cancel in the device box is the player's choice, told nothing; a failure ends with 1.
        if (const char* reason = FrameworkEngineStartFailure()) {
            FrameworkStartFailure((std::string("Error initializing the engine. ") + reason).c_str());
        }
        return kEventFailed;
    }
    // The driver must not use this declaration type.
    RwD3D9Caps* caps = RwD3D9GetCaps();
    if (caps != nullptr) {
        // Only this one bit is cleared; the other declaration types the caps report stay
        // available.
        caps->DeclTypes &= ~static_cast<DWORD>(D3DDTCAPS_DEC3N);
    }
    // The instance is built with whatever client size the framework reports at this point.
    if (!CWoolrun::GetInstance()->Initialise(window, FrameworkGetClientWidth(), FrameworkGetClientHeight())) {
        ReportStartFailure(CWoolrun::GetInstance()->GetStartFailure());
        // The loop never runs, so the stop event never comes: unwind here.
        CWoolrun::DestroyInstance();
        FrameworkEngineStop();
        return kEventFailed;
    }
    // The cursor is hidden only once the whole start has succeeded.
    FrameworkShowCursor(0);
    return kEventHandled;
}

uint32_t AppHandleIdle() {
    // When PeekInstance returns null the frame is skipped, but the event still counts as handled.
    CWoolrun* application = CWoolrun::PeekInstance();
    if (application != nullptr) {
        if (application->GetClock() != nullptr) {
            // The tick comes before Update, which reads the clock's delta seconds.
            application->GetClock()->Tick();
        }
        application->Update();
        application->Render();
    }
    return kEventHandled;
}

uint32_t AppHandleEngineStop() {
    // Release destroys the world, lights and cameras through the engine, so the instance goes
    // before FrameworkEngineStop.
    CWoolrun::DestroyInstance();
    FrameworkEngineStop();
    return kEventHandled;
}

// Every path returns not handled, including a null argument.
uint32_t AppHandleCommandLine(const char* argument) {
    if (argument == nullptr) {
        return kEventNotHandled;
    }
    CWoolrun* application = CWoolrun::GetInstance();
    // "--Mtb0" must come before the level name; a name seen while editor mode is off is only
    // stored, and nothing loads here.
    if (std::strcmp(argument, "--Mtb0") == 0) {
        application->SetEditorMode(true);
        return kEventNotHandled;
    }
    application->SetLevelFileName(argument);
    if (application->IsEditorMode()) {
        if (!application->LoadLevel()) {
            const std::string& failed = application->GetLevel()->GetFailedFile();
            // If the level names no failed file, the player is told the path built from the
            // argument.
            ReportStartFailure(failed.empty() ? CLevel::GetLevelPath(argument) : failed);
            FrameworkSetQuit();
            return kEventNotHandled;
        }
        CLevel* level = application->GetLevel();
        level->CreateEditor();
        // The editor keeps the same name the level was loaded from.
        level->GetEditor()->SetLevelFileName(argument);
    }
    return kEventNotHandled;
}

uint32_t AppHandleFileLoad(const char* path) {
    CWoolrun* application = CWoolrun::PeekInstance();
    // Every early return still reports handled, so a dropped file outside editor mode is quietly
    // ignored.
    if (path == nullptr || application == nullptr || !application->IsEditorMode() || application->GetLevel() == nullptr) {
        return kEventHandled;
    }
    const int32_t index = CDoz2::GetModelNumberFromPath(path);
    if (index < 0) {
        return kEventHandled;  // no model number a decoration could have
    }
    // The placeable test comes first; a path that passes neither test creates nothing.
    if (CDoz2::IsPlaceablePath(path)) {
        application->GetLevel()->CreatePlaceableObject(static_cast<uint8_t>(index));
    } else if (CDoz2::IsBackgroundPath(path)) {
        application->GetLevel()->CreateBackgroundObject(static_cast<uint8_t>(index));
    }
    return kEventHandled;
}

uint32_t AppHandlePluginAttach() {
    // Registration order fixes the offsets of the extension blocks: keep it.
    const bool attached = RpWorldPluginAttach() && RpSkinPluginAttach() && RtAnimPluginAttach() &&
                          RpHAnimPluginAttach() && RpDMorphPluginAttach() && RpPTankPluginAttach() &&
                          RpPrtStdPluginAttach() && RpRandomPluginAttach() && RpCollisionPluginAttach() &&
                          RpUserDataPluginAttach() && CAtomic::PluginAttach() && CClump::PluginAttach() &&
                          CGeometry::PluginAttach();
    return Answer(attached);
}

uint32_t AppAttachInputDevices() {
    // Slot 0 takes the keyboard handler and slot 1 the mouse handler.
    AttachInputHandler(0, KeyboardEventHandler);
    AttachInputHandler(1, MouseEventHandler);
    return kEventHandled;
}
