#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace tessaro {

// An initialisation file with the semantics of the classic profile-file
// functions: "[Section]" headers and "key=value" lines, section and key names
// matched without regard to ASCII case, blanks around names and values
// ignored, the first matching section and key winning. A write replaces the
// key's line or adds a line at the end of its section (adding the section at
// the end of the file); every other line - comments (";" first), unknown keys, blank
// lines, their order - is written back exactly as it was read.
//
// Parsing accepts any bytes: LF or CRLF line ends, a UTF-8 byte order mark,
// NUL bytes and malformed lines are all tolerated. Text is kept as bytes; the
// caller decides the encoding.
class IniFile {
public:
    IniFile() = default;

    static IniFile Parse(std::string_view bytes);

    // Reads a file. A file that does not exist gives an empty IniFile; a file
    // that exists but cannot be read gives nullopt (and `error`), so that a
    // caller about to write it back does not replace content it never saw.
    static std::optional<IniFile> Load(const std::filesystem::path& path, std::error_code& error);

    // The value of a key, blanks trimmed and one pair of enclosing quotes
    // (" or ') removed; nullopt when the section or the key is missing. A key
    // with nothing after its "=" has the empty value.
    std::optional<std::string> Find(std::string_view section, std::string_view key) const;

    // Every key of a section at once, as Find would give each: names as
    // written, values trimmed and unquoted, the first of equal names (in any
    // case) only, in file order. Empty when the section is missing. For
    // readers of many keys (language files), which would otherwise search
    // the file once per key.
    std::vector<std::pair<std::string, std::string>> Entries(std::string_view section) const;

    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;
    // Missing key or empty value: the default. Otherwise the value converted
    // as ParseProfileInteger does.
    int32_t ReadInteger(std::string_view section, std::string_view key, int32_t defaultValue) const;
    // Any non-zero integer is true.
    bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;

    // Line breaks and NUL bytes in names or values are written as blanks, so a
    // value can never add lines (and keys) of its own.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int32_t value);
    // Written as 1 or 0.
    void WriteBool(std::string_view section, std::string_view key, bool value);

    // The whole file as it would be written: the byte order mark when the
    // source had one, lines ended the way the source's first line was ended.
    std::string ToText() const;

    // Writes ToText() atomically (see WriteFileAtomically) with `mode`.
    bool Save(const std::filesystem::path& path, mode_t mode, std::error_code& error) const;

private:
    enum class LineKind { Other, Section, Key };
    struct Line {
        std::string text;  // as read or written, without its line end
        LineKind kind = LineKind::Other;
        std::string name;   // section or key name, trimmed
        std::string value;  // key value, trimmed, quotes not yet removed
    };

    static Line ClassifyLine(std::string text);
    std::optional<size_t> FindSection(std::string_view section) const;
    std::optional<size_t> FindKey(size_t sectionLine, std::string_view key) const;
    size_t SectionEnd(size_t sectionLine) const;

    std::vector<Line> lines_;
    std::string lineEnd_ = "\n";
    bool byteOrderMark_ = false;
};

// Converts a value the way the classic profile-integer read does: at most the
// first 29 characters count; leading blanks and control characters skipped;
// an optional "+" or "-"; then "0x" (hexadecimal), "0o" (octal) or "0b"
// (binary) in lower case, otherwise decimal; digits up to the first character
// that is not one; arithmetic modulo 2^32. Text without digits gives 0.
int32_t ParseProfileInteger(std::string_view text);

}  // namespace tessaro
