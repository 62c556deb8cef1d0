// The data column of a stored part: any text either decodes or is refused.
#include "uSMSMsgUtil.h"

#include <cctype>
#include <cstdlib>

using namespace tessaro;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t encoding = data[0];
    const std::string_view hex(reinterpret_cast<const char*>(data) + 1, size - 1);

    if (const auto bytes = HexToBytes(hex)) {
        // Decoded bytes written back give the same digits, upper-cased.
        const std::string again = BytesToHex(*bytes);
        if (again.size() != hex.size() / 2 * 2) std::abort();
        for (std::size_t i = 0; i < again.size(); ++i) {
            if (again[i] != std::toupper(static_cast<unsigned char>(hex[i]))) std::abort();
        }
    }
    if (const auto wide = HexToWideText(hex)) {
        if (wide->size() != hex.size() / 4) std::abort();
        // Whatever the characters, the UTF-8 form converts back unchanged.
        const std::string utf8 = WideToUtf8(*wide);
        if (WideToUtf8(Utf8ToWide(utf8)) != utf8) std::abort();
    }
    (void)StoredPartText(encoding, hex);

    // Arbitrary bytes as UTF-8 text: conversion settles after one round.
    const std::string once = WideToUtf8(Utf8ToWide(hex));
    if (WideToUtf8(Utf8ToWide(once)) != once) std::abort();
    return 0;
}
