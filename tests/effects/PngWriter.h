// A small PNG writer for the tests' pictures: 8-bit RGBA, stored (uncompressed) deflate blocks.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

inline bool WriteRgbaPng(const std::string& path, uint32_t width, uint32_t height,
                         const std::vector<uint8_t>& rgba) {
    // Returns the remainder without its final inversion, so the caller must XOR the result with
    // 0xFFFFFFFF, as chunk does.
    auto crc = [](const uint8_t* data, std::size_t n, uint32_t c = 0xFFFFFFFFu) {
        for (std::size_t i = 0; i < n; ++i) {
            c ^= data[i];
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        }
        return c;
    };
    auto be32 = [](std::vector<uint8_t>& v, uint32_t x) {
        for (int s = 24; s >= 0; s -= 8)
            v.push_back(uint8_t(x >> s));
    };
    std::vector<uint8_t> raw;
    raw.reserve(std::size_t(height) * (width * 4 + 1));
    for (uint32_t y = 0; y < height; ++y) {
        // Filter byte 0 leaves the row's bytes as they are; a row 2 pixels wide therefore takes 9
        // bytes.
        raw.push_back(0);
        raw.insert(raw.end(), rgba.begin() + std::ptrdiff_t(y) * width * 4,
                   rgba.begin() + std::ptrdiff_t(y + 1) * width * 4);
    }
    std::vector<uint8_t> z = {0x78, 0x01};
    for (std::size_t at = 0; at < raw.size() || raw.empty();) {
        // A stored block has a 16-bit length, so 70000 bytes become blocks of 65535 and 4465, and
        // only the last is flagged 1. An empty picture still gets one final block of length 0,
        // after which the break ends the loop.
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
        z.push_back(at + n == raw.size() ? 1 : 0);
        z.push_back(uint8_t(n));
        z.push_back(uint8_t(n >> 8));
        z.push_back(uint8_t(~n));
        z.push_back(uint8_t(~n >> 8));
        z.insert(z.end(), raw.begin() + std::ptrdiff_t(at), raw.begin() + std::ptrdiff_t(at + n));
        at += n;
        if (raw.empty())
            break;
    }
    // The checksum runs over the uncompressed bytes, not the blocks, and is written big-endian
    // although the block lengths above are little-endian.
    uint32_t a = 1, b = 0;
    for (uint8_t c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    be32(z, (b << 16) | a);
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
        // The length counts the data alone, whereas the CRC covers the four type bytes as well.
        be32(png, uint32_t(data.size()));
        std::vector<uint8_t> body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        png.insert(png.end(), body.begin(), body.end());
        be32(png, crc(body.data(), body.size()) ^ 0xFFFFFFFFu);
    };
    std::vector<uint8_t> header;
    be32(header, width);
    be32(header, height);
    header.insert(header.end(), {8, 6, 0, 0, 0});
    chunk("IHDR", header);
    chunk("IDAT", z);
    chunk("IEND", {});
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    return bool(out);
}
