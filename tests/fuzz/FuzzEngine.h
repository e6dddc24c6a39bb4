// The engine the fuzz targets run under: started once, with memory functions that refuse
// blocks above 64 MiB (a header may promise any size; the engine must fail cleanly, not the
// machine) and, for the file readers, the "unc" file system on a fresh temporary folder, removed
// when the program ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// A target that cannot start has nothing to fuzz: with `started` false it names itself and
// aborts, so that neither fuzzing nor a regression run passes having read nothing. Returns true.
bool MustStart(bool started, const char* target);
// The target's reader accepted the input. A regression input whose name begins with "seed" must
// get this far: the GoogleTest runner checks it, and a libFuzzer program run on such an input
// with WOOLRUN_FUZZ_SEED set (run-regressions.sh) ends with status 1 when nothing was read.
void NoteRead();
unsigned long ReadCount();

// How many blocks over the cap the engine has asked for: a target whose inputs never need one
// traps on a request, which is a size taken from a claim in the input, not from its bytes.
unsigned long RefusedBlocks();

bool StartEngine();
// The same with plug-ins attached between initialise and open (attach returns success).
bool StartEngineWith(bool (*attach)());
// The same with the file system; `attach` as for StartEngineWith.
bool StartEngineWithFiles(bool (*attach)() = nullptr);
// Writes the bytes to a file of that name in the folder and returns the name to read it by.
std::string PutFile(const char* name, const uint8_t* data, size_t size);

}  // namespace fuzz
