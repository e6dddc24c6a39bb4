/*
 * Sets up the engine that the fuzz targets share. It initialises with capped memory functions,
 * attaches any plug-ins, then opens over a headless window and starts. StartEngineWithFiles also
 * opens a file-system manager on a new temporary folder and makes that folder the current
 * directory, so PutFile's relative names are written there. Counters record inputs that reached a
 * reader and blocks that were refused. When WOOLRUN_FUZZ_SEED is set, an exit check turns a run
 * that read nothing into status 1.
 */
#include "tests/fuzz/FuzzEngine.h"

#include <plat/Test.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "engine/core/RtFSManager.h"
#include "engine/core/RtWinFS.h"
#include "engine/core/RwEngine.h"

namespace fuzz {

namespace {

// 64 MiB, the largest block any allocator here hands out.
constexpr size_t kLargestBlock = size_t{64} << 20;

unsigned long s_refused = 0;

// Counts each over-cap request and passes the verdict through, so every allocator can test and
// count in one expression.
bool Refused(bool over) {
    s_refused += over ? 1 : 0;
    return over;
}

// A zero-size request is raised to 1 byte, so it gets a real block rather than whatever malloc(0)
// gives.
void* CappedMalloc(size_t size, RwUInt32) { return Refused(size > kLargestBlock) ? nullptr : std::malloc(size == 0 ? 1 : size); }
void CappedFree(void* p) { std::free(p); }
void* CappedRealloc(void* p, size_t size, RwUInt32) {
    return Refused(size > kLargestBlock) ? nullptr : std::realloc(p, size == 0 ? 1 : size);
}
void* CappedCalloc(size_t count, size_t size, RwUInt32) {
    // Comparing count against kLargestBlock / size catches an oversized product without computing
    // count * size, which could wrap. For example, size 16 and count 4194305 exceed 4194304, so
    // the request is refused.
    return Refused(size != 0 && count > kLargestBlock / size) ? nullptr : std::calloc(count == 0 ? 1 : count, size == 0 ? 1 : size);
}
const RwMemoryFunctions kCapped = {CappedMalloc, CappedFree, CappedRealloc, CappedCalloc};

// The run's temporary folder, removed when the program ends.
std::filesystem::path& Folder() {
    static std::filesystem::path folder;
    return folder;
}

void RemoveFolder() {
    std::error_code error;
    std::filesystem::remove_all(Folder(), error);
}

unsigned long s_reads = 0;

void CheckSeedWasRead() {
    if (s_reads == 0) {
        std::fprintf(stderr, "FAILED: the seed input did not reach the target's reader\n");
        std::_Exit(1);
    }
}

// Registered before any input runs; libFuzzer leaves through exit() after the inputs it was given.
[[maybe_unused]] const bool s_seedCheck = std::getenv("WOOLRUN_FUZZ_SEED") != nullptr && std::atexit(CheckSeedWasRead) == 0;

}  // namespace

bool MustStart(bool started, const char* target) {
    if (!started) {
        std::fprintf(stderr, "FAILED: %s could not start, so it would read nothing\n", target);
        std::abort();
    }
    return true;
}

void NoteRead() { ++s_reads; }

unsigned long ReadCount() { return s_reads; }

unsigned long RefusedBlocks() { return s_refused; }

bool StartEngine() { return StartEngineWith(nullptr); }

bool StartEngineWith(bool (*attach)()) {
    // The recording device over a headless window, kept for the process's life.
    static HWND window = plat::OpenHeadlessWindow(1024, 768);
    RwEngineOpenParams params = {&window};
    // Initialise must come before attach, and attach before open. The first failing step ends the
    // chain.
    return RwEngineInit(&kCapped, 0, 0x100000) && (attach == nullptr || attach()) && RwEngineOpen(&params) &&
           RwEngineStart();
}

bool StartEngineWithFiles(bool (*attach)()) {
    if (!StartEngineWith(attach) || !RtFSManagerOpen(-1)) {
        return false;
    }
    std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                   ("woolrun_fuzz_" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(folder);
    // Making the folder current is what lets PutFile's bare names land inside it.
    std::filesystem::current_path(folder);
    Folder() = folder;
    std::atexit(RemoveFolder);
    char cwd[MAX_PATH];
    DWORD length = GetCurrentDirectoryA(sizeof(cwd), cwd);
    // A zero length means the call failed, and a length near the buffer size means the path did
    // not fit.
    if (length == 0 || length + 1 >= sizeof(cwd)) {
        return false;
    }
    // The trailing backslash makes file names join beneath the folder rather than beside it.
    RtFileSystem* unc = RtWinFSCreate(20, (std::string(cwd) + "\\").c_str(), "unc");
    if (unc == nullptr || !RtFSManagerRegister(unc)) {
        return false;
    }
    RtFSManagerSetDefaultFileSystem(unc);
    return true;
}

std::string PutFile(const char* name, const uint8_t* data, size_t size) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return name;
}

}  // namespace fuzz
