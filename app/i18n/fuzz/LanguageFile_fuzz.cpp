// Any bytes as a language file, read the way the program reads one, and its
// texts used as formats: never a crash, always a full set of texts.
#include "IniFile.h"
#include "LanguageTexts.h"
#include "TextFormat.h"
#include "ULanguageManager.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    tessaro::IniFile file = tessaro::ParseLanguageFile(bytes);
    static const tessaro::LanguageSet builtIn = tessaro::BuiltInEnglishSet();
    for (tessaro::Language language : {tessaro::Language::English, tessaro::Language::Polish}) {
        tessaro::LanguageSet texts = tessaro::ReadLanguageSet(file, language, builtIn);
        if (texts.size() != static_cast<size_t>(tessaro::kLanguageKeyCount))
            std::abort();
        for (tessaro::LangKey key : {tessaro::LangKey::IDI_USIM_PIN_VERIFY_FAIL, tessaro::LangKey::IDI_USIM_WORDXXXX,
                                     tessaro::LangKey::IDI_SMS_SENDING_TO, tessaro::LangKey::IDI_SMS_SENT_MSG}) {
            const std::string& format = texts[static_cast<size_t>(tessaro::IndexOf(key))];
            (void)tessaro::FormatText(format, {2, 3});
            (void)tessaro::FormatText(format, {"name"});
            (void)tessaro::Placeholders(format);
        }
    }
    // The raw bytes as a format too, without going through a file.
    (void)tessaro::FormatText(bytes, {1, "text", -7});
    return 0;
}
