/*
 * Checks how THELMAPI binds the HELM shared library: the error text for a missing file, refusal of
 * a library that lacks an entry the program calls, binding with a null entry when only an uncalled
 * one is missing, and, when the real library is built, binding by bare name. FAKE_HELM_WITHOUT_*
 * name library files each lacking one entry. Every test uses its own THELMAPI, so no binding
 * carries over.
 */
#include "uHELMAPI.h"

#include <gtest/gtest.h>

using tessaro::THELMAPI;
using tessaro::THELMBindError;

namespace {

// Returns the THELMBindError message, or an empty string when Bind did not throw.
std::string bindError(THELMAPI &api, const std::string &file)
{
    try {
        api.Bind(file);
    } catch (const THELMBindError &e) {
        return e.what();
    }
    return {};
}

}  // namespace

TEST(HELMAPI, MissingLibraryNamesTheFileItLookedFor)
{
    THELMAPI api;
    // The message names the file exactly as it was given to Bind.
    EXPECT_EQ(bindError(api, "libHELM-not-there.so"), "Can not find libHELM-not-there.so");
    EXPECT_FALSE(api.IsBound());
    EXPECT_EQ(api.HELM_Open, nullptr);
}

TEST(HELMAPI, LibraryLackingACalledEntryIsRefused)
{
    THELMAPI api;
    // The message is the given file name followed by the missing entry's name.
    EXPECT_EQ(bindError(api, FAKE_HELM_WITHOUT_SETNOTIFYON),
              std::string(FAKE_HELM_WITHOUT_SETNOTIFYON) + " lacks the entry HELM_SetNotifyOn");
    EXPECT_FALSE(api.IsBound());
    EXPECT_EQ(api.HELM_Open, nullptr);  // nothing of the refused library stays in the table
}

TEST(HELMAPI, LibraryLackingAnEntryNobodyCallsBindsWithANullEntry)
{
    THELMAPI api;
    // Bind returns true, and only the missing entry is left null in the table.
    EXPECT_TRUE(api.Bind(FAKE_HELM_WITHOUT_GETPORTNAME));
    EXPECT_EQ(api.HELM_GetPortName, nullptr);
    EXPECT_NE(api.HELM_NmeaCommand, nullptr);
    EXPECT_NE(api.HELM_ReleaseNmeaURC, nullptr);
    // Unbind clears every entry, the ones that were filled included.
    api.Unbind();
    EXPECT_EQ(api.HELM_NmeaCommand, nullptr);
}

#ifdef HAVE_HELM_LIBRARY
TEST(HELMAPI, RealLibraryIsFoundByItsBareNameNextToTheProgram)
{
    THELMAPI api;
    // Bind with no argument locates the library by its bare name.
    ASSERT_TRUE(api.Bind());
    EXPECT_TRUE(api.Bind());  // binding again refills the table
    for (const void *entry : {(const void *)api.HELM_EnumComPorts, (const void *)api.HELM_EnumModemPorts,
                              (const void *)api.HELM_Open, (const void *)api.HELM_Close,
                              (const void *)api.HELM_RegisterNotificationCallback,
                              (const void *)api.HELM_SetNotifyOn, (const void *)api.HELM_SetNotifyOff,
                              (const void *)api.HELM_GetPortName, (const void *)api.HELM_GetPortBaudRate,
                              (const void *)api.HELM_SetDeviceMode, (const void *)api.HELM_ATCommandByCode,
                              (const void *)api.HELM_ATCommandByString, (const void *)api.HELM_GetDataURC,
                              (const void *)api.HELM_GetDiagURC, (const void *)api.HELM_ReleaseDiagURC,
                              (const void *)api.HELM_DloadCommand, (const void *)api.HELM_NmeaCommand,
                              (const void *)api.HELM_GetNmeaURC, (const void *)api.HELM_ReleaseNmeaURC})
        EXPECT_NE(entry, nullptr);
    // An export is reachable through the table: a handle never opened.
    EXPECT_EQ(api.HELM_Close(19), HELM_INVALID_PARAMETER);
}
#endif
