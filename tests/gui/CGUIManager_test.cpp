#include "gui/CGUIManager.h"

#include "gui/CGUIFrameRoot.h"
#include "tests/support/GuiFixture.h"

#include <gtest/gtest.h>

namespace {

class Manager : public testsupport::GuiTest {};

TEST_F(Manager, Placeholder) { ASSERT_NE(Gui(), nullptr); }

}  // namespace
