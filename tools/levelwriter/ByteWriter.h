// Appends the game's stored values to a byte buffer: integers most significant byte first, the
// floats of levels big-endian and the floats of decoration and profile files little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace levelwriter {

class ByteWriter {
public:
    explicit ByteWriter(std::vector<uint8_t>& out) : m_out(out) {}

    void U8(uint8_t value) { m_out.push_back(value); }
    void U16BE(uint16_t value);
    void U32BE(uint32_t value);
    void F32BE(float value);  // level files: the float's bits, most significant byte first
    void F32LE(float value);  // decoration and profile files: memory order
    // A fixed character field: the text cut to `width` bytes, the rest filled with NULs. A text of
    // exactly `width` bytes has no NUL; the game's reader appends one.
    void Chars(const std::string& text, size_t width);

private:
    std::vector<uint8_t>& m_out;
};

uint32_t FloatBits(float value);

}  // namespace levelwriter
