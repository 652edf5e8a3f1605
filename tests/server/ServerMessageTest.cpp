/*
 * Tests that ServerMessage::load shows the stored new notice when it is non-empty and otherwise
 * the stored last message, and that close moves what was shown into the last-message setting and
 * clears the new notice. Each case seeds both settings through a TestEnv before a ServerMessage is
 * built, so load reads the seeded values. ServerMessage::pending is checked before load and again
 * after close, where it must be false.
 */
#include "server/ServerMessage.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

using namespace vk;
using server::ServerMessage;
using test::TestEnv;

namespace {
const QString kSection = QStringLiteral("Settings");
const QString kNew = QStringLiteral("Server Message");
const QString kLast = QStringLiteral("Last Server Message");
} // namespace

TEST(ServerMessage, ShowsTheNewNoticeOrElseTheLastOneAndKeepsWhatItShowed)
{
    // Each row gives the stored new notice, the stored last message, the expected shown text and
    // the expected pending result. In the second row the notice is empty, so "OLD NEWS" is shown
    // and pending is false. In the third row a single space counts as a notice.
    const struct {
        const char* notice;
        const char* last;
        const char* shown;
        bool pending;
    } cases[] = {
        {"PLEASE CALL US ABOUT YOUR ACCOUNT", "OLD NEWS", "PLEASE CALL US ABOUT YOUR ACCOUNT", true},
        {"", "OLD NEWS", "OLD NEWS", false},
        {" ", "OLD NEWS", " ", true},  // a blank is a notice
        {"", "", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.notice);
        // A fresh TestEnv per case keeps one row's settings from leaking into the next.
        TestEnv env;
        env.settings->save(kSection, kNew, QString::fromUtf8(c.notice));
        env.settings->save(kSection, kLast, QString::fromUtf8(c.last));
        EXPECT_EQ(ServerMessage::pending(*env.ctx), c.pending);

        ServerMessage m(*env.ctx);
        m.load();
        EXPECT_EQ(m.text(), QString::fromUtf8(c.shown));
        // Nothing changes until the window closes.
        EXPECT_EQ(env.settings->read(kSection, kNew), QString::fromUtf8(c.notice));
        // Closing writes the shown text as the last message and empties the new notice. The
        // last-message key exists afterwards even when the shown text is empty, as in the fourth
        // row.
        m.close();
        EXPECT_EQ(env.settings->read(kSection, kLast), QString::fromUtf8(c.shown));
        EXPECT_TRUE(env.settings->contains(kSection, kLast));
        EXPECT_EQ(env.settings->read(kSection, kNew), QString());
        EXPECT_FALSE(ServerMessage::pending(*env.ctx));
    }
}

TEST(ServerMessage, ANoticeIsShownByItselfOnceThenAsTheLastMessage)
{
    TestEnv env;
    // Neither setting stored yet: an empty window, and an empty last message saved.
    ServerMessage first(*env.ctx);
    first.load();
    EXPECT_EQ(first.text(), QString());
    first.close();
    EXPECT_TRUE(env.settings->contains(kSection, kLast));
    EXPECT_EQ(env.settings->read(kSection, kLast), QString());

    // The second window's text is not checked here; the third window must show its own newer
    // notice, not the one the second window closed over.
    env.settings->save(kSection, kNew, QStringLiteral("NEW RATES ON 1/1/2027"));
    ServerMessage second(*env.ctx);
    second.load();
    second.close();
    env.settings->save(kSection, kNew, QStringLiteral("OFFICE CLOSED FRIDAY"));
    ServerMessage third(*env.ctx);
    third.load();
    EXPECT_EQ(third.text(), QStringLiteral("OFFICE CLOSED FRIDAY"));
    third.close();

    // With no new notice left, the last message is shown again, and closing rewrites it unchanged.
    ServerMessage again(*env.ctx);
    again.load();
    EXPECT_EQ(again.text(), QStringLiteral("OFFICE CLOSED FRIDAY"));
    again.close();
    EXPECT_EQ(env.settings->read(kSection, kLast), QStringLiteral("OFFICE CLOSED FRIDAY"));
    EXPECT_FALSE(ServerMessage::pending(*env.ctx));
}
