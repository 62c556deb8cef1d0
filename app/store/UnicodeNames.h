#pragma once

// Name order and name matching that follow Unicode instead of SQLite's
// built-in NOCASE and LIKE, which fold only ASCII letters (so "Łukasz" sorted
// after "Zenon" and "łuk" did not find "Łukasz").
//
// Both are registered on each connection the store opens and named in the
// statements that order, search and compare names. They are deliberately not
// part of the schema: a file must stay readable by the sqlite3 tool and by
// earlier builds, which know neither of them.

#include <memory>
#include <string>
#include <string_view>

struct sqlite3;

namespace tessaro {

// The collation's name in statements: "ORDER BY UI_NAME COLLATE UNICODE_NOCASE".
inline constexpr const char* kNameCollation = "UNICODE_NOCASE";
// The matching function's name: "unicode_like(:pattern, UI_NAME)".
inline constexpr const char* kNameLikeFunction = "unicode_like";

// Compares names as the user's language orders them, ignoring case but not
// accents: "łódź" equals "ŁÓDŹ", "Ł" follows "L", "lodz" differs from "łódź".
class TNameCollator {
public:
    // locale: an ICU or POSIX locale name ("pl", "pl_PL.UTF-8"); empty, "C"
    // and "POSIX" give the Unicode root order.
    explicit TNameCollator(std::string_view locale);
    ~TNameCollator();
    TNameCollator(const TNameCollator&) = delete;
    TNameCollator& operator=(const TNameCollator&) = delete;

    // <0, 0 or >0; texts are UTF-8 (invalid sequences compare as U+FFFD).
    int Compare(std::string_view a, std::string_view b) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// The collation locale of the user's environment (LC_ALL, LC_COLLATE, LANG),
// empty when none is set or it is C/POSIX.
std::string NameLocaleFromEnvironment();

// LIKE without regard to case for any script: "%" matches any run of
// characters, "_" exactly one; there is no escape character. Both texts are
// compared in their compatibility case-folded form, so "łuk" and "ŁUK" both
// match "Łukasz".
bool NameLikeMatches(std::string_view pattern, std::string_view text);

// Registers the collation (with a collator for `locale`) and the matching
// function on one connection. Returns false when SQLite refused either.
bool RegisterNameFunctions(sqlite3* connection, std::string_view locale);

}  // namespace tessaro
