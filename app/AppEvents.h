// The game's answers to the shell's numbered events (app/Framework.h declares AppEventHandler).
#pragma once

#include <windows.h>

#include <cstdint>

uint32_t AppHandleInitialise();
uint32_t AppHandleEngineStart(HWND window);
uint32_t AppHandleIdle();
uint32_t AppHandleEngineStop();
uint32_t AppHandleCommandLine(const char* argument);  // always not handled: the shell then sends a file load
uint32_t AppHandleFileLoad(const char* path);
uint32_t AppHandlePluginAttach();
uint32_t AppAttachInputDevices();
