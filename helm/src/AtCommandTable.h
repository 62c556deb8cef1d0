#pragma once

#include <cstddef>
#include <cstdint>

namespace helm {

// How an AT command line is built from a table row.
enum class AtForm : std::int32_t {
    Test = 0,        // AT$<name>=?  (no row uses it)
    Read = 1,        // AT$<name>?
    Set = 2,         // AT$<name>=<parameter>
    Execute = 3,     // AT$<name>
    Terminator = 4,  // ends the table
};

struct AtCommandRow {
    std::int32_t code;
    AtForm form;
    const char *name;
};

// 190 rows followed by a terminating row with an empty name.
extern const AtCommandRow kAtCommandTable[];
extern const std::size_t kAtCommandCount;

// The row with the code, or null. The search stops at the terminating row.
const AtCommandRow *findAtCommand(std::int32_t code);

}  // namespace helm
