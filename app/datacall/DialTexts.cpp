#include "DialTexts.h"

#include "LanguageTexts.h"

#include <optional>

namespace tessaro {

namespace {

std::optional<LangKey> DialStateKey(std::uint32_t state)
{
    switch (state) {
    case 0: return LangKey::IDI_RASCS_OPEN_PORT;
    case 1: return LangKey::IDI_RASCS_PORT_OPENED;
    case 2: return LangKey::IDI_RASCS_CONNECT_DEVICE;
    case 3: return LangKey::IDI_RASCS_DeviceConnected;
    case 4: return LangKey::IDI_RASCS_ALL_DEVICE_CONNECTED;
    case 5: return LangKey::IDI_RASCS_AUTHENTICATE;
    case 6: return LangKey::IDI_RASCS_AUTH_NOTIFY;
    case 7: return LangKey::IDI_RASCS_AUTH_RETRY;
    case 8: return LangKey::IDI_RASCS_AUTH_CALLBACK;
    case 9: return LangKey::IDI_RASCS_AUTH_CHNAGE_PASSWORD;
    case 10: return LangKey::IDI_RASCS_AUTH_PROJECT;
    case 11: return LangKey::IDI_RASCS_AUTH_LINK_SPEED;
    case 12: return LangKey::IDI_RASCS_AUTH_ACK;
    case 13: return LangKey::IDI_RASCS_REAUTHENTICATE;
    case 14: return LangKey::IDI_RASCS_AUTHENTICATED;
    case 15: return LangKey::IDI_RASCS_PREPARE_CALLBACK;
    case 16: return LangKey::IDI_RASCS_WAIT_MODEM_RESET;
    case 17: return LangKey::IDI_RASCS_WAIT_CALLBACK;
    case 18: return LangKey::IDI_RASCS_PROJECTED;
    case 19: return LangKey::IDI_RASCS_START_AUTHENTICATION;
    case 20: return LangKey::IDI_RASCS_CALLBACK_COMPLETE;
    case 21: return LangKey::IDI_RASCS_LOGON_NETWORK;
    case static_cast<std::uint32_t>(DialState::Connected): return LangKey::IDI_RAS_MSG_CONNECTED;
    case static_cast<std::uint32_t>(DialState::Disconnected): return LangKey::IDI_RAS_MSG_DISCONNECTED;
    default: return std::nullopt;
    }
}

}  // namespace

std::string DialStateText(std::uint32_t state)
{
    const std::optional<LangKey> key = DialStateKey(state);
    return key ? LangText(*key) : LangText(LangKey::IDI_NONE);
}

std::string PhonebookFailureText(std::string_view reason)
{
    return "RAS Get failed: " + CutText(reason, kMaxDialText);
}

std::string DialFailureText(DialupError error)
{
    return LangText(LangKey::IDI_DIALUP_DIAL_FAIL) + DialupErrorText(error);
}

std::string CutText(std::string_view text, std::size_t limit)
{
    if (text.size() <= limit)
        return std::string(text);
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return std::string(text.substr(0, end));
}

}  // namespace tessaro
