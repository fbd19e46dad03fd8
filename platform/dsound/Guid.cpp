/*
 * Turns GUIDs into text and derives GUIDs from names. MakeNameBasedGuid lays out namespace and
 * name as bytes, hashes them with Sha1 and folds the first 16 of the 20 digest bytes into a GUID.
 * Bytes are placed by shifts throughout, so the result does not depend on the machine's byte
 * order. The text functions are a pair: what UuidToStringW allocates, RpcStringFreeW releases.
 */
#include "platform/dsound/Guid.h"

#include <array>
#include <cstdio>
#include <cwchar>
#include <vector>

RPC_STATUS UuidToStringW(const UUID* uuid, RPC_WSTR* text) {
    if (!text)
        return RPC_S_INVALID_ARG;
    const GUID value = uuid ? *uuid : GUID{};
    // 32 digits and 4 hyphens; the terminator is added where the buffer is allocated and printed.
    constexpr std::size_t kLength = 36;
    auto* out = new (std::nothrow) wchar_t[kLength + 1];
    if (!out)
        return RPC_S_OUT_OF_MEMORY;
    std::swprintf(out, kLength + 1, L"%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                  static_cast<unsigned>(value.Data1), value.Data2, value.Data3, value.Data4[0],
                  value.Data4[1], value.Data4[2], value.Data4[3], value.Data4[4], value.Data4[5],
                  value.Data4[6], value.Data4[7]);
    *text = out;
    return RPC_S_OK;
}

// Uses delete[], so the string must come from UuidToStringW. Clearing the pointer makes a second
// call harmless.
RPC_STATUS RpcStringFreeW(RPC_WSTR* text) {
    if (!text)
        return RPC_S_INVALID_ARG;
    delete[] * text;
    *text = nullptr;
    return RPC_S_OK;
}

namespace {

// SHA-1 (FIPS 180-4) of a short message; only name-based UUIDs use it.
std::array<std::uint8_t, 20> Sha1(const std::vector<std::uint8_t>& message) {
    std::uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    std::vector<std::uint8_t> data = message;
    const std::uint64_t bits = static_cast<std::uint64_t>(message.size()) * 8;
    // Pads to whole 64-byte blocks: a 0x80 byte, zeros up to 56 modulo 64, then the bit count in 8
    // bytes, highest first. A 36-byte message becomes 37, gets 19 zeros to reach 56 and ends at
    // 64.
    data.push_back(0x80);
    while (data.size() % 64 != 56)
        data.push_back(0);
    for (int i = 7; i >= 0; --i)
        data.push_back(static_cast<std::uint8_t>(bits >> (i * 8)));
    // n must lie between 1 and 31, since shifting a 32-bit value by 32 is undefined; the calls
    // here use 1, 5 and 30.
    const auto rotl = [](std::uint32_t v, int n) { return (v << n) | (v >> (32 - n)); };
    for (std::size_t block = 0; block < data.size(); block += 64) {
        std::uint32_t w[80];
        for (int i = 0; i < 16; ++i)
            w[i] = (std::uint32_t{data[block + 4 * i]} << 24) |
                   (std::uint32_t{data[block + 4 * i + 1]} << 16) |
                   (std::uint32_t{data[block + 4 * i + 2]} << 8) | data[block + 4 * i + 3];
        for (int i = 16; i < 80; ++i)
            w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (int i = 0; i < 80; ++i) {
            std::uint32_t f, k;
            if (i < 20)
                f = (b & c) | (~b & d), k = 0x5A827999;
            else if (i < 40)
                f = b ^ c ^ d, k = 0x6ED9EBA1;
            else if (i < 60)
                f = (b & c) | (b & d) | (c & d), k = 0x8F1BBCDC;
            else
                f = b ^ c ^ d, k = 0xCA62C1D6;
            const std::uint32_t t = rotl(a, 5) + f + e + k + w[i];
            e = d, d = c, c = rotl(b, 30), b = a, a = t;
        }
        h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e;
    }
    std::array<std::uint8_t, 20> digest{};
    // Each word gives four bytes, highest first: byte 5 is h[1] shifted right by 16.
    for (int i = 0; i < 20; ++i)
        digest[i] = static_cast<std::uint8_t>(h[i / 4] >> (24 - 8 * (i % 4)));
    return digest;
}

} // namespace

GUID MakeNameBasedGuid(const GUID& nameSpace, std::string_view name) {
    // The namespace goes in network byte order, then the name.
    std::vector<std::uint8_t> message = {
        static_cast<std::uint8_t>(nameSpace.Data1 >> 24),
        static_cast<std::uint8_t>(nameSpace.Data1 >> 16),
        static_cast<std::uint8_t>(nameSpace.Data1 >> 8),
        static_cast<std::uint8_t>(nameSpace.Data1),
        static_cast<std::uint8_t>(nameSpace.Data2 >> 8),
        static_cast<std::uint8_t>(nameSpace.Data2),
        static_cast<std::uint8_t>(nameSpace.Data3 >> 8),
        static_cast<std::uint8_t>(nameSpace.Data3),
    };
    message.insert(message.end(), nameSpace.Data4, nameSpace.Data4 + 8);
    message.insert(message.end(), name.begin(), name.end());
    const auto digest = Sha1(message);
    GUID guid{};
    guid.Data1 = (std::uint32_t{digest[0]} << 24) | (std::uint32_t{digest[1]} << 16) |
                 (std::uint32_t{digest[2]} << 8) | digest[3];
    guid.Data2 = static_cast<std::uint16_t>((digest[4] << 8) | digest[5]);
    // Keeps the low 12 bits and puts version 5 in the top four: 0xABCD becomes 0x5BCD.
    guid.Data3 = static_cast<std::uint16_t>((((digest[6] << 8) | digest[7]) & 0x0FFF) | 0x5000);
    for (int i = 0; i < 8; ++i)
        guid.Data4[i] = digest[8 + i];
    // The top two bits become binary 10, the variant mark: 0xFF turns into 0xBF.
    guid.Data4[0] = static_cast<std::uint8_t>((guid.Data4[0] & 0x3F) | 0x80);
    return guid;
}
