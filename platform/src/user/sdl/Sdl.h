// The SDL2 window back end's seams for the rest of the platform layer and its tests.
#pragma once
#include <SDL.h>

#include "user/Core.h"

namespace plat {

// The SDL window behind a window handle (for the Direct3D 9 back end), or null.
SDL_Window* SdlWindowOf(HWND window);

// One SDL input event as the core's input record; false for events that are not input.
bool SdlEventToInput(const SDL_Event& event, InputEvent* out);

// True when SDL's video driver cannot show anything (offscreen, dummy).
bool SdlIsOffscreen();

}  // namespace plat
