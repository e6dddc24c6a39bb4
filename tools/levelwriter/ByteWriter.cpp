/*
 * Big-endian values are built from smaller writes (U32BE from two U16BE, each from two U8), floats
 * are written through their raw bits, and Chars cuts or NUL-pads text to a fixed width.
 */
#include "tools/levelwriter/ByteWriter.h"

#include <cstring>

namespace levelwriter {

uint32_t FloatBits(float value)
{
    uint32_t bits = 0;
    // memcpy copies the float's object representation, a well-defined way to read its bits.
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

void ByteWriter::U16BE(uint16_t value)
{
    U8(static_cast<uint8_t>(value >> 8));
    U8(static_cast<uint8_t>(value));
}

void ByteWriter::U32BE(uint32_t value)
{
    U16BE(static_cast<uint16_t>(value >> 16));
    U16BE(static_cast<uint16_t>(value));
}

void ByteWriter::F32BE(float value) { U32BE(FloatBits(value)); }

void ByteWriter::F32LE(float value)
{
    const uint32_t bits = FloatBits(value);
    // Low byte first: 1.0f, bits 0x3F800000, is written as 00 00 80 3F.
    for (int shift = 0; shift < 32; shift += 8)
        U8(static_cast<uint8_t>(bits >> shift));
}

void ByteWriter::Chars(const std::string& text, size_t width)
{
    const size_t used = text.size() < width ? text.size() : width;
    m_out.insert(m_out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(used));
    // For example, "ab" at width 4 gives 'a', 'b', 0, 0.
    m_out.insert(m_out.end(), width - used, 0);
}

}  // namespace levelwriter
