/*
 * Checks how error() formats and routes messages, and how GlobalParamsIniter controls the lifetime
 * of the global configuration. A message goes to the callback if one is set and otherwise to
 * standard error, which the quiet switch can silence. The callback and the list of received
 * messages are global, so the fixture resets them around each of its tests.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Error.h"
#include "fonts/GlobalParams.h"

namespace {

struct Received
{
    ErrorCategory category;
    Goffset pos;
    std::string msg;
};
std::vector<Received> received;

// The message is copied into a std::string, so it stays valid after error() returns. The list is
// global because the callback has no parameter for user data.
void collect(ErrorCategory category, Goffset pos, const char *msg)
{
    received.push_back({category, pos, msg});
}

class ErrorReporting : public testing::Test
{
protected:
    void SetUp() override
    {
        received.clear();
        setErrorCallback(nullptr);
    }
    void TearDown() override { setErrorCallback(nullptr); }
};

TEST_F(ErrorReporting, StandardErrorFormats)
{
    struct Case
    {
        ErrorCategory category;
        Goffset pos;
        std::string expected;
    };
    // A position of -1 leaves out the parentheses, while 0 is a real position and is printed.
    // 9000000000 does not fit in 32 bits, so the offset must stay 64 bits wide up to the output.
    const Case cases[] = {
        {errSyntaxError, 1234, "Syntax Error (1234): Illegal character ')'\n"},
        {errSyntaxError, -1, "Syntax Error: Illegal character ')'\n"},
        {errSyntaxWarning, 0, "Syntax Warning (0): Illegal character ')'\n"},
        {errConfig, 5, "Config Error (5): Illegal character ')'\n"},
        {errCommandLine, -1, "Command Line Error: Illegal character ')'\n"},
        {errIO, -1, "I/O Error: Illegal character ')'\n"},
        {errNotAllowed, -1, "Permission Error: Illegal character ')'\n"},
        {errUnimplemented, -1, "Unimplemented Feature: Illegal character ')'\n"},
        {errInternal, 9000000000LL, "Internal Error (9000000000): Illegal character ')'\n"},
    };
    for (const auto &c : cases) {
        testing::internal::CaptureStderr();
        error(c.category, c.pos, "Illegal character '{0:c}'", ')');
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected);
    }
}

TEST_F(ErrorReporting, CallbackGetsEscapedMessage)
{
    setErrorCallback(collect);
    testing::internal::CaptureStderr();
    error(errSyntaxWarning, 77, "a\tb{0:s}<{1:d}>", "\xe9\n", 3);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].category, errSyntaxWarning);
    EXPECT_EQ(received[0].pos, 77);
    // Escaping applies to the finished message: the tab from the format becomes <09>, and the
    // argument's bytes e9 and 0a become <e9> and <0a>. Literal angle brackets pass unchanged, so
    // <3> is plain text here.
    EXPECT_EQ(received[0].msg, "a<09>b<e9><0a><3>");
}

TEST_F(ErrorReporting, QuietSilencesStandardErrorOnly)
{
    {
        // Lives only in this block, so that the last check runs with no configuration.
        GlobalParamsIniter initer(nullptr);
        globalParams->setErrQuiet(true);
        testing::internal::CaptureStderr();
        error(errSyntaxError, 1, "hidden");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

        setErrorCallback(collect);
        // The quiet switch is still on, yet the callback receives the message.
        error(errSyntaxError, 1, "seen");
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0].msg, "seen");
        setErrorCallback(nullptr);
    }
    // Without a configuration the quiet switch no longer applies.
    testing::internal::CaptureStderr();
    error(errSyntaxError, -1, "shown");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Syntax Error: shown\n");
}

TEST_F(ErrorReporting, IniterInstallsCallbackAndCounts)
{
    {
        GlobalParamsIniter first(collect);
        ASSERT_NE(globalParams, nullptr);
        GlobalParams *params = globalParams.get();
        // The data directory can't be changed while an initer is alive.
        EXPECT_FALSE(GlobalParamsIniter::setCustomDataDir("/tmp"));
        {
            GlobalParamsIniter second(nullptr); // not the first: the callback stays
            EXPECT_EQ(globalParams.get(), params);
        }
        // The end of the inner initer leaves the configuration in place: it goes away with the
        // last one, as the null check after this block shows.
        EXPECT_EQ(globalParams.get(), params);
        error(errIO, -1, "x");
        EXPECT_EQ(received.size(), 1u);
    }
    EXPECT_EQ(globalParams, nullptr);
    EXPECT_TRUE(GlobalParamsIniter::setCustomDataDir("/tmp/corvane-data"));
    {
        // A configuration created after the change picks up the new directory.
        GlobalParamsIniter again(nullptr);
        EXPECT_EQ(globalParams->getDataDir(), "/tmp/corvane-data");
    }
    // Has to follow the end of the block above, since the call is refused while an initer exists.
    EXPECT_TRUE(GlobalParamsIniter::setCustomDataDir(""));
}

TEST(GlobalParamsSettings, Defaults)
{
    GlobalParams params;
    EXPECT_FALSE(params.getErrQuiet());
    EXPECT_FALSE(params.getPrintCommands());
    EXPECT_FALSE(params.getProfileCommands());
    EXPECT_EQ(params.getTextEncodingName(), "UTF-8");
    bool flag = false;
    // The return value tells whether the word was recognised, and the flag receives its meaning,
    // so "no" returns true and stores false.
    EXPECT_TRUE(GlobalParams::parseYesNo2("yes", &flag));
    EXPECT_TRUE(flag);
    EXPECT_TRUE(GlobalParams::parseYesNo2("no", &flag));
    EXPECT_FALSE(flag);
    EXPECT_FALSE(GlobalParams::parseYesNo2("maybe", &flag));
    EXPECT_FALSE(flag);
}

} // namespace
