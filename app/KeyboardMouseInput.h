// The game's side of keyboard and mouse input: device records from the shell become typed events
// on the application's event bus.
#pragma once

#include <cstdint>

// Code 18 key down, 19 key up, with a FrameworkKeyboardRecord: answers 1, or 2 for another code
// or before the event manager exists.
uint32_t KeyboardEventHandler(uint32_t code, void* record);

// Codes 4, 5, 10, 11 buttons, 6 move (FrameworkMouseRecord), 7 wheel: answers 1, or 2 otherwise.
uint32_t MouseEventHandler(uint32_t code, void* record);
