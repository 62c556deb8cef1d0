// Any bytes as an initialisation file: parsing, reading, writing and the
// text written back must not crash, and a written key must read back.
#include "IniFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The first line names a section and a key to use, so that the fuzzer can
    // reach the paths of keys that exist.
    size_t newline = bytes.find('\n');
    std::string_view probe = bytes.substr(0, newline);
    size_t split = probe.find('\x01');
    std::string_view section = probe.substr(0, split);
    std::string_view key = split == std::string_view::npos ? "k" : probe.substr(split + 1);

    tessaro::IniFile ini = tessaro::IniFile::Parse(bytes);
    (void)ini.Find(section, key);
    (void)ini.ReadInteger(section, key, 7);
    (void)ini.ReadBool("Setting", "Tray Enable", true);
    (void)tessaro::ParseProfileInteger(probe);
    for (const auto& [name, value] : ini.Entries(section)) {
        if (ini.Find(section, name) != value)
            std::abort();
    }

    ini.WriteString(section, key, probe);
    ini.WriteInteger("Setting", "Manual Type", 2);
    // What was written must read back, from memory and from the text.
    tessaro::IniFile reread = tessaro::IniFile::Parse(ini.ToText());
    if (ini.ReadInteger("Setting", "Manual Type", 0) != 2 ||
        reread.ReadInteger("Setting", "Manual Type", 0) != 2)
        std::abort();
    return 0;
}
