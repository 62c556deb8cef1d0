/*
 * Gives SQLite a name order that follows the user's language and a LIKE that ignores case in any
 * script, both built on ICU. TNameCollator holds one ICU collator, picked from a locale name that
 * CollationLocale turns into an ICU locale, falling back to root; CollationFunction hands each
 * SQLite comparison to its Compare. NameLikeMatches case-folds both texts into code points and
 * runs WildcardMatch over them, and LikeFunction wraps it for SQL. RegisterNameFunctions has to
 * run on a connection before any statement there names the collation or the function.
 */
#include "UnicodeNames.h"

#include <sqlite3.h>

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/stringpiece.h>
#include <unicode/unistr.h>

#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace tessaro {

namespace {

// Strips a POSIX name down to an ICU id at the first "." or "@", so "pl_PL.UTF-8" becomes "pl_PL";
// an empty name, "C", "POSIX", a bogus locale or ICU's POSIX variant all give root.
icu::Locale CollationLocale(std::string_view name)
{
    std::string id(name);
    // POSIX names carry an encoding and a modifier ICU does not want.
    if (const auto cut = id.find_first_of(".@"); cut != std::string::npos)
        id.erase(cut);
    // "C.UTF-8" reaches this check as "C" after the cut, so it also gets the root order.
    if (id.empty() || id == "C" || id == "POSIX")
        return icu::Locale::getRoot();
    icu::Locale locale(id.c_str());
    // ICU's stand-in for the C locale orders by code point, case first.
    if (locale.isBogus() || std::string_view(locale.getVariant()) == "POSIX")
        return icu::Locale::getRoot();
    return locale;
}

// Folding makes "ŁUK" and "łuk" equal and turns "ß" into "ss". If the normalizer cannot be had or
// fails, the unfolded text is returned and matching becomes case-sensitive.
std::u32string CaseFolded(std::string_view text)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* fold = icu::Normalizer2::getNFKCCasefoldInstance(status);
    const icu::UnicodeString source =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // The status is checked before calling normalize because fold is unusable when
    // getNFKCCasefoldInstance failed.
    icu::UnicodeString folded = U_SUCCESS(status) ? fold->normalize(source, status) : source;
    if (U_FAILURE(status))
        folded = source;
    std::u32string out;
    out.reserve(static_cast<std::size_t>(folded.length()));
    // moveIndex32 steps over a whole surrogate pair, so each char32At gives one code point. The
    // reserve uses the UTF-16 length, which is never below the code point count.
    for (int32_t i = 0; i < folded.length(); i = folded.moveIndex32(i, 1))
        out.push_back(static_cast<char32_t>(folded.char32At(i)));
    return out;
}

// Wildcard match over code points: greedy, and on a mismatch the last "%"
// takes one more character. Linear in practice, quadratic at worst.
bool WildcardMatch(const std::u32string& pattern, const std::u32string& text)
{
    std::size_t p = 0, t = 0;
    // starPattern is the position of the last "%" seen and starText is where the text stood when
    // it was taken. npos means no "%" yet, so a mismatch fails at once.
    std::size_t starPattern = std::u32string::npos, starText = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == U'%') {
            starPattern = p++;
            starText = t;
        } else if (p < pattern.size() && (pattern[p] == U'_' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (starPattern != std::u32string::npos) {
            // Backtracks: "%a%b" against "aXbYb" first matches "b" at index 2, then fails on "Y",
            // and retries with the second "%" taking "Y" and later the last "b".
            p = starPattern + 1;
            t = ++starText;
        } else {
            return false;
        }
    }
    // Once the text is used up, only "%" may remain: "_" against "" fails and "%" against ""
    // matches.
    while (p < pattern.size() && pattern[p] == U'%')
        ++p;
    return p == pattern.size();
}

// Asks for the text before its byte count, which SQLite needs so the count describes the converted
// text; a null pointer reads as empty.
std::string_view TextArgument(sqlite3_value* value)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    return text ? std::string_view(text, static_cast<std::size_t>(sqlite3_value_bytes(value))) : std::string_view();
}

// A NULL argument gives NULL. Exceptions thrown while folding become an SQL error and do not cross
// the C callback.
void LikeFunction(sqlite3_context* context, int, sqlite3_value** arguments)
{
    if (sqlite3_value_type(arguments[0]) == SQLITE_NULL || sqlite3_value_type(arguments[1]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    try {
        sqlite3_result_int(context, NameLikeMatches(TextArgument(arguments[0]), TextArgument(arguments[1])) ? 1 : 0);
    } catch (const std::exception& failure) {
        sqlite3_result_error(context, failure.what(), -1);
    }
}

// The context pointer is the TNameCollator registered with the collation. The lengths are byte
// counts of texts that are not NUL-terminated.
int CollationFunction(void* collator, int lengthA, const void* a, int lengthB, const void* b)
{
    return static_cast<const TNameCollator*>(collator)->Compare(
        std::string_view(static_cast<const char*>(a), static_cast<std::size_t>(lengthA)),
        std::string_view(static_cast<const char*>(b), static_cast<std::size_t>(lengthB)));
}

// SQLite calls this when the connection closes or the collation is replaced.
void DestroyCollator(void* collator) { delete static_cast<TNameCollator*>(collator); }

}  // namespace

struct TNameCollator::Impl {
    std::unique_ptr<icu::Collator> collator;
};

// If the locale's collator cannot be made, the root collator is used; the constructor throws only
// when that fails too.
TNameCollator::TNameCollator(std::string_view locale) : m_impl(std::make_unique<Impl>())
{
    UErrorCode status = U_ZERO_ERROR;
    m_impl->collator.reset(icu::Collator::createInstance(CollationLocale(locale), status));
    if (U_FAILURE(status) || !m_impl->collator) {
        status = U_ZERO_ERROR;
        m_impl->collator.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    }
    if (!m_impl->collator)
        throw std::runtime_error("no Unicode collator available");
    // Secondary strength: letters and accents count, case does not.
    m_impl->collator->setStrength(icu::Collator::SECONDARY);
    // ICU calls do nothing when given a failure status, so the status is cleared first. A failure
    // of setAttribute is then ignored.
    status = U_ZERO_ERROR;
    // With normalization on, composed and decomposed forms of one letter compare equal.
    m_impl->collator->setAttribute(UCOL_NORMALIZATION_MODE, UCOL_ON, status);
}

TNameCollator::~TNameCollator() = default;

int TNameCollator::Compare(std::string_view a, std::string_view b) const
{
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result = m_impl->collator->compareUTF8(
        icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
        icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
    // On an ICU error, plain byte order still gives an answer; otherwise UCollationResult is
    // already -1, 0 or 1.
    if (U_FAILURE(status))
        return a.compare(b);
    return result;
}

// The first non-empty variable decides, so LC_ALL=C gives root even when LANG is set. Any other
// value is returned raw, e.g. "pl_PL.UTF-8", and TNameCollator's constructor strips it.
std::string NameLocaleFromEnvironment()
{
    for (const char* variable : {"LC_ALL", "LC_COLLATE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) {
            const std::string_view name(value);
            return name == "C" || name == "POSIX" || name.starts_with("C.") ? std::string() : std::string(name);
        }
    }
    return {};
}

bool NameLikeMatches(std::string_view pattern, std::string_view text)
{
    return WildcardMatch(CaseFolded(pattern), CaseFolded(text));
}

// Both registrations are tried even if the first is refused. On refusal the unique_ptr deletes the
// collator. The function is registered as deterministic and has no user data.
bool RegisterNameFunctions(sqlite3* connection, std::string_view locale)
{
    auto collator = std::make_unique<TNameCollator>(locale);
    // SQLite owns the collator once registered; a refused one stays ours.
    const int collation = sqlite3_create_collation_v2(connection, kNameCollation, SQLITE_UTF8, collator.get(),
                                                      CollationFunction, DestroyCollator);
    if (collation == SQLITE_OK)
        collator.release();
    const int like = sqlite3_create_function_v2(connection, kNameLikeFunction, 2,
                                                SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, LikeFunction, nullptr,
                                                nullptr, nullptr);
    return collation == SQLITE_OK && like == SQLITE_OK;
}

}  // namespace tessaro
