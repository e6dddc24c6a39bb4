/*
 * Provides gtest fixtures that run the engine on memory functions which count live blocks and can
 * fail a chosen allocation. EngineFixture::SetUp resets the counters and drops any pending error.
 * Tests then init, open and start the engine through the helpers, and TearDown brings it back to
 * idle and expects every block freed. FileSystemFixture also moves into a fresh temporary folder
 * and starts the engine with the "unc" file system rooted there; it closes the file-system manager
 * before the engine. The counters are shared by every engine in the process.
 */
#include "tests/support/EngineFixture.h"

#include <plat/Test.h>
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "engine/core/RtWinFS.h"

namespace test {

namespace {

long s_live = 0;
long s_allocations = 0;
long s_failAt = 0;

// Every request counts, failed ones included. After FailAllocation(3), the first two requests
// succeed, the third fails and later ones succeed again.
bool ShouldFail() {
    ++s_allocations;
    if (s_failAt > 0 && --s_failAt == 0) {
        return true;
    }
    return false;
}

// A size of 0 is raised to 1, so a success is non-null and counted.
void* CountingMalloc(size_t size, RwUInt32) {
    if (ShouldFail()) return nullptr;
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p != nullptr) ++s_live;
    return p;
}

void CountingFree(void* p) {
    if (p != nullptr) {
        --s_live;
        std::free(p);
    }
}

// Moving an existing block leaves the count alone; only a null p adds a block. A failed realloc
// leaves p alive and counted.
void* CountingRealloc(void* p, size_t size, RwUInt32) {
    if (ShouldFail()) return nullptr;
    void* q = std::realloc(p, size == 0 ? 1 : size);
    if (q != nullptr && p == nullptr) ++s_live;
    return q;
}

void* CountingCalloc(size_t count, size_t size, RwUInt32) {
    if (ShouldFail()) return nullptr;
    void* p = std::calloc(count == 0 ? 1 : count, size == 0 ? 1 : size);
    if (p != nullptr) ++s_live;
    return p;
}

const RwMemoryFunctions kCounting = {CountingMalloc, CountingFree, CountingRealloc, CountingCalloc};

}  // namespace

void CountingMemory::Reset() {
    s_live = 0;
    s_allocations = 0;
    s_failAt = 0;
}
long CountingMemory::Live() { return s_live; }
long CountingMemory::Allocations() { return s_allocations; }
void CountingMemory::FailAllocation(long nth) { s_failAt = nth; }
const RwMemoryFunctions* CountingMemory::Functions() { return &kCounting; }

RwError TakeError() {
    RwError error;
    RwErrorGet(&error);
    return error;
}

void EngineFixture::SetUp() {
    CountingMemory::Reset();
    // Drops an error left over from a previous test.
    TakeError();
}

void EngineFixture::TearDown() {
    // Failures are switched off first, so shutting down cannot hit an injected failure.
    CountingMemory::FailAllocation(0);
    ShutDown();
    if (m_window != nullptr) DestroyWindow(m_window);
    m_window = nullptr;
    EXPECT_EQ(RwEngineInstance->engineStatus, rwENGINESTATUSIDLE);
    EXPECT_EQ(CountingMemory::Live(), 0) << "engine allocations left behind";
    TakeError();
}

bool EngineFixture::InitEngine(RwUInt32 flags, RwUInt32 arenaSize) {
    return RwEngineInit(CountingMemory::Functions(), flags, arenaSize) != 0;
}

bool EngineFixture::OpenEngine() {
    // The window is made only when missing or destroyed, and reused across reopens.
    if (m_window == nullptr || !IsWindow(m_window)) m_window = plat::OpenHeadlessWindow(1024, 768);
    return RwEngineOpen(&m_openParams) != 0;
}

bool EngineFixture::StartEngine(RwUInt32 flags, RwUInt32 arenaSize) {
    if (!InitEngine(flags, arenaSize)) {
        return false;
    }
    AttachPlugins();
    // If open fails, the engine stays initialised and ShutDown terminates it.
    return OpenEngine() && RwEngineStart() != 0;
}

void EngineFixture::ShutDown() {
    // Each check reads the state left by the previous call, so a started engine steps all the way
    // down to idle.
    if (RwEngineInstance->engineStatus == rwENGINESTATUSSTARTED) RwEngineStop();
    if (RwEngineInstance->engineStatus == rwENGINESTATUSOPENED) RwEngineClose();
    if (RwEngineInstance->engineStatus == rwENGINESTATUSINITED) RwEngineTerm();
}

void FileSystemFixture::SetUp() {
    EngineFixture::SetUp();
    m_previousDirectory = std::filesystem::current_path();
    // Suite, test and process in the name: ctest runs tests of one name in other suites at once.
    // A benchmark sets the fixture up outside any test.
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string owner = test != nullptr ? std::string(test->test_suite_name()) + "_" + test->name() : "host";
    // The process id keeps separate processes running the same test apart.
    m_directory = std::filesystem::temp_directory_path() / ("woolrun_fs_" + std::to_string(::getpid()) + "_" + owner);
    std::filesystem::remove_all(m_directory);
    std::filesystem::create_directories(m_directory);
    std::filesystem::current_path(m_directory);
    StartWithFiles();
}

void FileSystemFixture::RestartWithFiles() {
    // Same order as TearDown: the file-system manager closes before the engine.
    RtFSManagerClose();
    ShutDown();
    StartWithFiles();
}

void FileSystemFixture::StartWithFiles() {
    // A failed ASSERT returns from this function only; the caller carries on.
    ASSERT_TRUE(StartEngine());
    ASSERT_TRUE(RtFSManagerOpen(-1));
    char cwd[MAX_PATH];
    DWORD length = GetCurrentDirectoryA(sizeof(cwd), cwd);
    ASSERT_TRUE(length > 0 && length + 1 < sizeof(cwd));
    std::string root = std::string(cwd) + "\\";
    m_unc = RtWinFSCreate(20, root.c_str(), "unc");
    ASSERT_NE(m_unc, nullptr);
    ASSERT_TRUE(RtFSManagerRegister(m_unc));
    RtFSManagerSetDefaultFileSystem(m_unc);
}

void FileSystemFixture::TearDown() {
    RtFSManagerClose();
    EngineFixture::TearDown();
    // The folder is left before it is removed.
    std::filesystem::current_path(m_previousDirectory);
    std::filesystem::remove_all(m_directory);
}

void FileSystemFixture::WriteFile(const std::string& name, const std::string& bytes) {
    std::filesystem::create_directories((m_directory / name).parent_path());
    std::ofstream out(m_directory / name, std::ios::binary);
    out << bytes;
}

std::string FileSystemFixture::ReadFile(const std::string& name) {
    std::ifstream in(m_directory / name, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

}  // namespace test
