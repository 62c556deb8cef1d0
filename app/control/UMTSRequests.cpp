/*
 * Reads the kind and code of whichever record a TUMTSRequest holds, taken from that record type's
 * static kKind and kCode members; the empty std::monostate alternative gives okNone and 0.
 */
#include "UMTSRequests.h"

namespace tessaro {

std::uint8_t KindOf(const TUMTSRequest &request)
{
    return std::visit(
        [](const auto &record) -> std::uint8_t {
            // decay_t strips the const reference that visit passes, so the type comparison with
            // std::monostate can hold.
            if constexpr (std::is_same_v<std::decay_t<decltype(record)>, std::monostate>)
                return okNone;
            else
                return std::decay_t<decltype(record)>::kKind;
        },
        request);
}

std::uint16_t CodeOf(const TUMTSRequest &request)
{
    return std::visit(
        [](const auto &record) -> std::uint16_t {
            if constexpr (std::is_same_v<std::decay_t<decltype(record)>, std::monostate>)
                return 0;
            else
                return std::decay_t<decltype(record)>::kCode;
        },
        request);
}

}  // namespace tessaro
