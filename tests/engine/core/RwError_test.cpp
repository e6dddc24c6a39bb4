/*
 * Checks the error record. Within a started engine the first error raised is kept and later ones
 * are dropped. TakeError reads the record and clears it, and a core error is recorded under plugin
 * ID 1. A stop and start clears a pending error, and RwErrorCodeBuild hands back its code.
 */
#include <gtest/gtest.h>

#include "engine/core/RwError.h"
#include "tests/support/EngineFixture.h"

namespace {

using test::TakeError;

class Errors : public test::EngineFixture {};

TEST_F(Errors, TheFirstErrorStaysUntilTheModuleOpensAgain) {
    ASSERT_TRUE(StartEngine());
    struct Row { const char* why; void (*raise)(); RwUInt32 id, code; };
    const Row rows[] = {
        {"common code", [] { RwErrorSetCommon(E_RW_NOMEM); }, 0, E_RW_NOMEM},
        {"core module code", [] { RwErrorSetCore(E_RW_ENDOFSTREAM); }, 1, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        row.raise();
        RwErrorSetCommon(E_RW_READ);  // a later error is dropped
        RwError error = TakeError();
        EXPECT_EQ(error.pluginID, row.id);
        EXPECT_EQ(error.errorCode, row.code);
    }
    // This error is left unread, so the restart below must clear it.
    RwErrorSetCommon(E_RW_READ);
    ASSERT_TRUE(RwEngineStop());
    ASSERT_TRUE(RwEngineStart());
    EXPECT_EQ(TakeError().errorCode, E_RW_NOERROR) << "opening the module clears the record";
    EXPECT_EQ(RwErrorCodeBuild(0x1234, "ignored"), 0x1234u);
}

}  // namespace
