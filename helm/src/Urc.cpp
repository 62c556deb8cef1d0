/*
 * Decides whether a received AT line is an unsolicited result by cutting a key out of the line and
 * comparing it, without regard to case, against a fixed table of names. The key is copied into a
 * fixed stack buffer and NUL-terminated for strcasecmp, so a key that would not fit is refused
 * rather than truncated.
 */
#include "Urc.h"

#include <cstring>
#include <strings.h>

namespace helm {

// The empty string ends the table and stops the search loop, so every name must come before it.
const char *const kUrcNames[] = {
    "MODR2", "MODR1", "OFFLINE", "RSSILVL", "BATTWARN", "BATTBAD", "UAVAILNET", "ROAMIND",
    "CNI", "CNAP", "VCON", "RING", "CONNECT", "CALLKEYSEND", "CALLKEYEND", "DISPINFO",
    "NEWMT", "RE", "SMSMOACK", "SMSMONAK", "NEWCBS", "NEWCAT", "RECBS", "CBSCATFULL",
    "CONNET", "PKTEND", "SOCKEV", "ACTIVE", "INACTIVE", "RAS_END", "HDRSTSINFOS",
    "FIRST_AUTH_START", "FIRST_AUTH_END", "NOTIPING", "DORMANT", "USTSINFO", "UHDRSTSINFO",
    "",
};
// The count leaves out the empty terminator.
const std::size_t kUrcNameCount = sizeof kUrcNames / sizeof kUrcNames[0] - 1;

namespace {
constexpr std::size_t kKeyBufferSize = 128;
}

bool isUnsolicitedLine(const char *line, std::size_t length)
{
    // Only the text before the first NUL counts, and never past the item.
    const char *end = static_cast<const char *>(std::memchr(line, '\0', length));
    // Without a NUL the whole given length is scanned.
    if (!end)
        end = line + length;

    // A '$' anywhere before the end starts the key one byte later; with none the key starts the
    // line, so "RING\r\n" gives the key RING.
    const char *dollar = static_cast<const char *>(std::memchr(line, '$', end - line));
    const char *keyStart = dollar ? dollar + 1 : line;

    const char *keyEnd = static_cast<const char *>(std::memchr(keyStart, ':', end - keyStart));
    if (!keyEnd) {
        // There is no ':' after the key start, so the first CR LF ends the key; p + 1 < end keeps
        // p[1] inside the line.
        for (const char *p = keyStart; p + 1 < end; ++p) {
            if (p[0] == '\r' && p[1] == '\n') {
                keyEnd = p;
                break;
            }
        }
    }
    if (!keyEnd)
        return false;

    const std::size_t keyLength = static_cast<std::size_t>(keyEnd - keyStart);
    // Keeps a byte for the terminator, so a key of exactly 128 characters is refused.
    if (keyLength >= kKeyBufferSize)
        return false;
    char key[kKeyBufferSize];
    std::memcpy(key, keyStart, keyLength);
    key[keyLength] = '\0';

    // Whole keys are compared, so "RES" does not match "RE".
    for (std::size_t i = 0; kUrcNames[i][0] != '\0'; ++i)
        if (::strcasecmp(key, kUrcNames[i]) == 0)
            return true;
    return false;
}

}  // namespace helm
