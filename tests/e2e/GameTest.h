// The fixture of the tests that run the whole program by script: a fresh copy of the built data
// tree for each test, and the user layer put back as the other suites expect it afterwards.
#pragma once

#include <gtest/gtest.h>

#include <plat/Test.h>

#include <filesystem>
#include <string>

#include "tests/e2e/GameScript.h"
#include "tests/e2e/WholeGame.h"

namespace e2e {

class GameTest : public ::testing::Test {
protected:
    // The data copy's folder nested to a path of that many bytes; 0: a short one.
    explicit GameTest(size_t folderLength = 0) : m_data(std::filesystem::path(WOOLRUN_BUILD_DIR) / "data", folderLength) {}
    void SetUp() override { ASSERT_TRUE(m_data.Ok()); }
    void TearDown() override {
        plat::UseVirtualClock(false);
        plat::SelectUserBackend("headless");
        plat::ResetUserLayer();
    }
    // A script's failures, a line each.
    static std::string Failures(const GameScript& script) {
        std::string all;
        for (const std::string& failure : script.Failures()) all += failure + "\n";
        return all;
    }
    DataCopy m_data;
};

}  // namespace e2e
