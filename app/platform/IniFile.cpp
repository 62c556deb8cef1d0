/*
 * Holds a profile file as a list of lines, each classified once as a section header, a key=value
 * pair or anything else. Each line keeps its raw text, so saving reproduces unchanged lines except
 * for their line ending. Parse splits the bytes, noting a leading byte order mark and the first
 * line's ending. Lookups go FindSection, SectionEnd, FindKey, case-insensitively in ASCII, and
 * take the first match. Writes replace or insert whole lines classified by the same ClassifyLine;
 * ToText joins all lines with the one remembered ending for Save.
 */
#include "IniFile.h"

#include "AtomicFile.h"

#include <algorithm>
#include <unordered_set>

namespace tessaro {
namespace {

// Recognised only at the very start; Parse drops it and ToText puts it back.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The characters the profile functions skip around names and values.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' || c == '\x1a';
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string AsciiLowerCase(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), AsciiLower);
    return lower;
}

// Only ASCII letters fold, so bytes above 127 must match exactly.
bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

// One matching pair is removed: 'abc' and "abc" give abc, while "abc' or a lone quote stay
// unchanged.
std::string_view StripQuotes(std::string_view value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// Names and values are written on one line whatever the caller passes.
std::string OneLine(std::string_view text)
{
    std::string line(text);
    // Without this, a value could start a new line that the next Parse would read as a key or
    // section.
    std::replace_if(
        line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; }, ' ');
    return line;
}

int DigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

// Skips leading bytes up to space, takes one optional sign, and lets a lowercase 0x, 0o or 0b
// prefix pick the base. It then reads digits until the first one invalid in that base. For
// example, "0x1F" gives 31, "-12abc" gives -12, "08" gives 8, and text without digits gives 0.
int32_t ParseProfileInteger(std::string_view text)
{
    // The classic read goes through a 30-character buffer.
    text = text.substr(0, 29);
    size_t i = 0;
    while (i < text.size() && static_cast<unsigned char>(text[i]) <= ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    // The prefix needs a character after the 0, so a lone "0" stays decimal; "0x" alone switches
    // base, reads no digits and gives 0.
    if (i + 1 < text.size() && text[i] == '0') {
        switch (text[i + 1]) {
        case 'x': base = 16; i += 2; break;
        case 'o': base = 8; i += 2; break;
        case 'b': base = 2; i += 2; break;
        default: break;
        }
    }
    // Unsigned arithmetic wraps modulo 2^32, so "4294967297" gives 1.
    uint32_t total = 0;
    for (; i < text.size(); ++i) {
        int digit = DigitValue(text[i]);
        if (digit < 0 || digit >= base)
            break;
        total = total * static_cast<uint32_t>(base) + static_cast<uint32_t>(digit);
    }
    // Negating in unsigned and casting gives the two's-complement value: "-1" becomes 0xFFFFFFFF,
    // then -1.
    if (negative)
        total = 0u - total;
    return static_cast<int32_t>(total);
}

// A header needs a ']' after the '['; the last ']' ends the name. A line starting with ';' is
// never a key. A key's name ends at the first '=', so values may contain '='.
IniFile::Line IniFile::ClassifyLine(std::string text)
{
    Line line;
    std::string_view content = Trim(text);
    if (!content.empty() && content.front() == '[') {
        size_t close = content.rfind(']');
        if (close != std::string_view::npos && close > 0) {
            line.kind = LineKind::Section;
            line.name = Trim(content.substr(1, close - 1));
        }
    } else if (!content.empty() && content.front() != ';') {
        size_t equals = content.find('=');
        if (equals != std::string_view::npos) {
            line.kind = LineKind::Key;
            line.name = Trim(content.substr(0, equals));
            line.value = Trim(content.substr(equals + 1));
        }
    }
    line.text = std::move(text);
    return line;
}

IniFile IniFile::Parse(std::string_view bytes)
{
    IniFile file;
    if (bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        file.byteOrderMark_ = true;
        bytes.remove_prefix(kByteOrderMark.size());
    }
    bool firstLine = true;
    while (!bytes.empty()) {
        size_t end = bytes.find('\n');
        std::string_view text = bytes.substr(0, end);
        bool hasLineEnd = end != std::string_view::npos;
        // A final line without a line end is kept, and ToText later ends it with lineEnd_ like
        // every other line.
        bytes.remove_prefix(hasLineEnd ? end + 1 : bytes.size());
        bool crlf = !text.empty() && text.back() == '\r';
        if (crlf)
            text.remove_suffix(1);
        // Only the first line decides the ending written back; later lines' CRLF or LF choice is
        // not kept.
        if (firstLine && hasLineEnd)
            file.lineEnd_ = crlf ? "\r\n" : "\n";
        firstLine = false;
        file.lines_.push_back(ClassifyLine(std::string(text)));
    }
    return file;
}

std::optional<IniFile> IniFile::Load(const std::filesystem::path& path, std::error_code& error)
{
    std::optional<std::string> bytes = ReadWholeFile(path, error);
    if (!bytes) {
        // A missing file is an empty profile, with error cleared, so a later Save creates it. Any
        // other failure yields nullopt with error set.
        if (error == std::errc::no_such_file_or_directory) {
            error.clear();
            return IniFile();
        }
        return std::nullopt;
    }
    return Parse(*bytes);
}

std::optional<size_t> IniFile::FindSection(std::string_view section) const
{
    // With duplicate headers only the first is found, so keys under a later duplicate are neither
    // read nor written.
    section = Trim(section);
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].kind == LineKind::Section && EqualsIgnoringCase(lines_[i].name, section))
            return i;
    }
    return std::nullopt;
}

size_t IniFile::SectionEnd(size_t sectionLine) const
{
    size_t i = sectionLine + 1;
    while (i < lines_.size() && lines_[i].kind != LineKind::Section)
        ++i;
    return i;
}

std::optional<size_t> IniFile::FindKey(size_t sectionLine, std::string_view key) const
{
    key = Trim(key);
    size_t end = SectionEnd(sectionLine);
    for (size_t i = sectionLine + 1; i < end; ++i) {
        if (lines_[i].kind == LineKind::Key && EqualsIgnoringCase(lines_[i].name, key))
            return i;
    }
    return std::nullopt;
}

std::optional<std::string> IniFile::Find(std::string_view section, std::string_view key) const
{
    std::optional<size_t> sectionLine = FindSection(section);
    if (!sectionLine)
        return std::nullopt;
    std::optional<size_t> keyLine = FindKey(*sectionLine, key);
    if (!keyLine)
        return std::nullopt;
    // Quotes are stripped on reading only. A key present with an empty value gives an empty
    // string, not nullopt.
    return std::string(StripQuotes(lines_[*keyLine].value));
}

std::vector<std::pair<std::string, std::string>> IniFile::Entries(std::string_view section) const
{
    std::vector<std::pair<std::string, std::string>> entries;
    std::optional<size_t> sectionLine = FindSection(section);
    if (!sectionLine)
        return entries;
    std::unordered_set<std::string> seen;
    size_t end = SectionEnd(*sectionLine);
    for (size_t i = *sectionLine + 1; i < end; ++i) {
        const Line& line = lines_[i];
        // Deduplicating on lowercased names keeps the first of Name= and name=, the same one Find
        // returns, in file order.
        if (line.kind == LineKind::Key && seen.insert(AsciiLowerCase(line.name)).second)
            entries.emplace_back(line.name, StripQuotes(line.value));
    }
    return entries;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const
{
    std::optional<std::string> value = Find(section, key);
    return value ? *value : std::string(defaultValue);
}

int32_t IniFile::ReadInteger(std::string_view section, std::string_view key,
                             int32_t defaultValue) const
{
    std::optional<std::string> value = Find(section, key);
    // An empty value gives the default, but other unparseable text such as "yes" parses to 0.
    if (!value || value->empty())
        return defaultValue;
    return ParseProfileInteger(*value);
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const
{
    // Any nonzero integer is true; "true" or "yes" parse to 0 and read as false.
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    std::string sectionName = OneLine(Trim(section));
    std::string keyName = OneLine(Trim(key));
    // The new line is classified like a parsed one, so it reads back the same after Save and Load.
    Line keyLine = ClassifyLine(keyName + "=" + OneLine(value));

    std::optional<size_t> sectionLine = FindSection(sectionName);
    if (!sectionLine) {
        // A new section is appended at the end of the file, its key directly after the header.
        lines_.push_back(ClassifyLine("[" + sectionName + "]"));
        lines_.push_back(std::move(keyLine));
        return;
    }
    if (std::optional<size_t> existing = FindKey(*sectionLine, keyName)) {
        // The first matching line is replaced whole, including any text after the value; later
        // duplicates stay.
        lines_[*existing] = std::move(keyLine);
        return;
    }
    // After the section's last non-blank line, so that blank lines that
    // separate it from the next section stay where they are.
    size_t insertAt = SectionEnd(*sectionLine);
    // Take a header at 0, keys at 1 and 2, a blank line at 3 and the next header at 4. SectionEnd
    // gives 4, the loop steps back to 3, and the key lands before the blank. Comment lines are not
    // blank, so the key goes after them.
    while (insertAt > *sectionLine + 1 && Trim(lines_[insertAt - 1].text).empty())
        --insertAt;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(keyLine));
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, int32_t value)
{
    WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value)
{
    WriteString(section, key, value ? "1" : "0");
}

std::string IniFile::ToText() const
{
    std::string text;
    if (byteOrderMark_)
        text += kByteOrderMark;
    for (const Line& line : lines_) {
        text += line.text;
        text += lineEnd_;
    }
    return text;
}

bool IniFile::Save(const std::filesystem::path& path, mode_t mode, std::error_code& error) const
{
    // The remembered ending and byte order mark go out with the text; mode is passed to
    // WriteFileAtomically.
    return WriteFileAtomically(path, ToText(), mode, error);
}

}  // namespace tessaro
