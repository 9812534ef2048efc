// The test fixture itself: what it lets pass and what it fails.
#include "tests/support/fixture.h"

#include <gtest/gtest-spi.h>

namespace {

TEST(FixtureTest, AnAnswerNoMessageTookFailsTheTestAtTearDown) {
    EXPECT_NONFATAL_FAILURE(
        {
            testsupport::Fixture fx;
            fx.messages.expect(QStringLiteral("Shown"));
            fx.messages.expect(QStringLiteral("Never Asked"), seams::Button::Yes);
            fx.ctx.messages.ok(QStringLiteral("Shown"), QStringLiteral("Title"));
        },
        "scripted messages never shown: Never Asked");
}

} // namespace
