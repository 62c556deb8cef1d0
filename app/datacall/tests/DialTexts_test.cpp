/*
 * Checks the fixed texts for dial progress and failures. Each known progress state number maps to
 * its sentence, and numbers next to or beyond the known ranges map to an empty string. Failure
 * texts carry fixed prefixes. Cutting a string to a byte limit never keeps part of a multi-byte
 * UTF-8 character.
 */
#include "DialTexts.h"

#include <gtest/gtest.h>

using namespace tessaro;

TEST(DialTexts, EveryProgressStateHasItsText)
{
    // Besides states 0 to 21, 8192 and 8193, the table probes the neighbours 22, 8191 and 8194 and
    // the largest 32-bit value, each of which must give an empty text.
    const std::pair<std::uint32_t, const char*> table[] = {
        {0, "The comm port is about to be opened."},
        {1, "The comm port has been opened successfully."},
        {2, "A device is about to be connected."},
        {3, "A device has connected successfully."},
        {4, "All devices have successfully connected."},
        {5, "The authentication process is starting."},
        {6, "An authentication event has occurred."},
        {7, "New validation attempt requested."},
        {8, "The remote server has requested a callback."},
        {9, "The client has requested a password change."},
        {10, "The projection phase is starting."},
        {11, "The link-speed calculation phase is starting."},
        {12, "An authentication request is being acknowledged."},
        {13, "Reauthentication (after callback) is starting."},
        {14, "The client has successfully completed authentication."},
        {15, "The line will disconnect in preparation for callback."},
        {16, "Delaying; getting ready for a callback."},
        {17, "Waiting for an incoming call from the remote server."},
        {18, "Projection result information is available."},
        {19, "Windows 95 only: User authentication initiated."},
        {20, "Windows 95 only: Client has been called back."},
        {21, "Windows 95 only: Client is logging on to the network."},
        {8192, "Connected."},
        {8193, "Disconnection or failed connection."},
        {22, ""},
        {8191, ""},
        {8194, ""},
        {0xFFFFFFFFu, ""},
    };
    for (const auto& [state, text] : table)
        EXPECT_EQ(DialStateText(state), text) << state;
}

TEST(DialTexts, FailureTextsNameTheReason)
{
    EXPECT_EQ(DialFailureText(DialupError::CannotStart),
              "RasDial Failed with " + DialupErrorText(DialupError::CannotStart));
    EXPECT_EQ(PhonebookFailureText("why"), "RAS Get failed: why");
    // The 300-character reason is cut to 256 bytes behind the 16-byte prefix "RAS Get failed: ",
    // so 16 + 256 = 272 bytes in all.
    EXPECT_EQ(PhonebookFailureText(std::string(300, 'x')).size(), 16u + 256u);
}

TEST(DialTexts, CutNeverSplitsACharacter)
{
    EXPECT_EQ(CutText("abc", 3), "abc");
    // A limit of 3 falls between the two bytes of the last character, which sit at offsets 2 and
    // 3, so both bytes are dropped rather than the first being kept alone.
    EXPECT_EQ(CutText("ab\xC5\x82", 3), "ab");  // "abł": ł is two bytes
    EXPECT_EQ(CutText("ab\xC5\x82", 4), "ab\xC5\x82");
}
