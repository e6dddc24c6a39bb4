// A test engine with counting memory functions: every fixture test ends with the engine shut
// down and no engine allocation left behind.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>

#include "engine/core/RtFSManager.h"
#include "engine/core/RwEngine.h"
#include "engine/core/RwError.h"

namespace test {

// Memory functions that count live blocks and can fail the Nth allocation from now.
struct CountingMemory {
    static void Reset();
    static long Live();
    static long Allocations();
    static void FailAllocation(long nth);  // 1: the next one; 0: none
    static const RwMemoryFunctions* Functions();
};

// The pending error, read and cleared.
RwError TakeError();

class EngineFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

public:
    bool InitEngine(RwUInt32 flags = 0, RwUInt32 arenaSize = 0x300000);
    bool OpenEngine();
    bool StartEngine(RwUInt32 flags = 0, RwUInt32 arenaSize = 0x300000);  // init, open and start
    void ShutDown();  // from whatever state the engine is in back to idle

    // Between initialise and open, as the shell attaches plug-ins.
    virtual void AttachPlugins() {}

    // The engine opens on the recording device over a headless 1024 x 768 window, made at open.
    HWND m_window = nullptr;
    RwEngineOpenParams m_openParams = {&m_window};
};

// A started engine and the "unc" file system on a fresh current directory, as the shell
// installs it.
class FileSystemFixture : public EngineFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // The engine stopped and started again on the same folder (device answers set between
    // take effect), with the file system installed again.
    void RestartWithFiles();
    void StartWithFiles();

    void WriteFile(const std::string& name, const std::string& bytes);
    std::string ReadFile(const std::string& name);

    std::filesystem::path m_previousDirectory;
    std::filesystem::path m_directory;
    RtFileSystem* m_unc = nullptr;
};

}  // namespace test
