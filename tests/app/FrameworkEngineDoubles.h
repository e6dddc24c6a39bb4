// Test doubles of the engine calls the shell makes, for the shell's own test program: they
// succeed, offer one sub-system and one windowed 1024 x 768 x 32 video mode (or what a test sets),
// record each call so tests can check the order, and fail on request. The declarations are the
// engine's own, so the doubles keep its signatures.
#pragma once

#include <string>
#include <vector>

#include "engine/core/RtFSManager.h"
#include "engine/core/RtWinFS.h"
#include "engine/core/RwEngine.h"
#include "engine/core/RwImage.h"
#include "engine/core/RwTexture.h"

// --- for tests: the calls made so far ("RwEngineInit", "RtWinFSCreate unc ROOT", ...), a call
// that should fail, the video modes offered, and a fresh start.
namespace standin {
const std::vector<std::string>& Calls();
void Reset();
void FailCall(const char* name);  // the next and every later call of that name answers 0
void SetVideoModes(const std::vector<RwVideoMode>& modes, RwInt32 current);
std::string FileSystemName(RtFileSystem* fs);  // "" for null
std::string FileSystemRoot(RtFileSystem* fs);
}  // namespace standin
