/*
 * Serialises a StoredNativeTexture into one struct chunk, field by field, and builds a fixed set
 * of such chunks as seeds. The seeds use deterministic filler bytes as their pixel data. The
 * fields are written in declaration order, except that filterAddressing is trimmed to 16 bits. The
 * levels go last, each prefixed by its own length. Nothing checks the level count, flags or
 * dimensions against the level bytes, so any mismatch is carried into the output.
 */
#include "tools/imagewriter/NativeTextureWriter.h"

#include "tools/imagewriter/TexDictionaryWriter.h"

namespace imagewriter {

namespace {

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutName(std::vector<uint8_t>& out, const std::string& name) {
    // Copies at most 31 characters and zero-fills to 32 bytes, so a zero byte always ends the
    // name.
    for (size_t i = 0; i < 32; ++i) out.push_back(i < name.size() && i < 31 ? static_cast<uint8_t>(name[i]) : 0);
}

std::vector<uint8_t> Pattern(size_t bytes, uint8_t seed) {
    std::vector<uint8_t> out(bytes);
    // Filler byte i is i * 13 + seed modulo 256, so buffers with different seeds differ.
    for (size_t i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(i * 13 + seed);
    return out;
}

}  // namespace

std::vector<uint8_t> NativeTextureChunk(const StoredNativeTexture& t) {
    std::vector<uint8_t> body;
    PutU32(body, 9);
    // Only the low 16 bits of the filter and addressing word are kept, stored in a 32-bit field.
    PutU32(body, t.filterAddressing & 0xFFFF);
    PutName(body, t.name);
    PutName(body, t.mask);
    PutU32(body, t.formatWord);
    PutU32(body, t.d3dFormat);
    // Width and height are each stored as 16 bits, low byte first.
    body.push_back(static_cast<uint8_t>(t.width));
    body.push_back(static_cast<uint8_t>(t.width >> 8));
    body.push_back(static_cast<uint8_t>(t.height));
    body.push_back(static_cast<uint8_t>(t.height >> 8));
    body.push_back(t.depth);
    body.push_back(t.levels);
    body.push_back(t.type);
    body.push_back(t.flags);
    // The palette bytes are appended raw, with no length before them.
    body.insert(body.end(), t.palette.begin(), t.palette.end());
    // Entries are written in vector order, faces and levels alike, each prefixed by its u32 byte
    // count.
    for (const std::vector<uint8_t>& level : t.levelBytes) {
        PutU32(body, static_cast<uint32_t>(level.size()));
        body.insert(body.end(), level.begin(), level.end());
    }
    std::vector<uint8_t> out;
    PutChunkHeader(out, kChunkStruct, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::vector<std::vector<uint8_t>> NativeTextureSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    StoredNativeTexture chain;  // 8888, 8 x 8 with its 4 levels
    chain.formatWord = 0x8500;
    chain.width = chain.height = 8;
    chain.levels = 4;
    // Sides 8, 4, 2 and 1 at 4 bytes per pixel give 256, 64, 16 and 4 bytes. Halving 1 gives 0,
    // which ends the loop.
    for (uint16_t side = 8; side >= 1; side /= 2) chain.levelBytes.push_back(Pattern(size_t(side) * side * 4, uint8_t(side)));
    seeds.push_back(NativeTextureChunk(chain));

    StoredNativeTexture opaque;  // 888
    opaque.formatWord = 0x0600;
    opaque.d3dFormat = 22;
    opaque.flags = 0;
    opaque.levelBytes = {Pattern(4 * 4 * 4, 3)};
    seeds.push_back(NativeTextureChunk(opaque));

    StoredNativeTexture palettised;  // P8 with a palette of 8888 colours
    palettised.formatWord = 0x2500;
    palettised.d3dFormat = 41;
    palettised.depth = 8;
    palettised.palette = Pattern(1024, 5);
    palettised.levelBytes = {Pattern(4 * 4, 9)};
    seeds.push_back(NativeTextureChunk(palettised));

    StoredNativeTexture dxt;  // DXT1, 8 x 8 with 4 levels: 2 block rows, then one each
    dxt.formatWord = 0x8200;
    dxt.d3dFormat = 0x31545844;
    dxt.width = dxt.height = 8;
    dxt.depth = 16;
    dxt.levels = 4;
    dxt.flags = 8;
    // 8 x 8 is four 4 x 4 blocks of 8 bytes each, so 32 bytes; the 4, 2 and 1 levels each fill a
    // single 8-byte block.
    dxt.levelBytes = {Pattern(32, 1), Pattern(8, 2), Pattern(8, 3), Pattern(8, 4)};
    seeds.push_back(NativeTextureChunk(dxt));

    StoredNativeTexture cube;  // six faces of one level
    cube.flags = 3;
    // Six faces, each a single 4 x 4 level of 64 bytes.
    for (int face = 0; face < 6; ++face) cube.levelBytes.push_back(Pattern(4 * 4 * 4, uint8_t(face)));
    seeds.push_back(NativeTextureChunk(cube));

    StoredNativeTexture automatic;  // the device makes the levels: level 0 alone
    automatic.formatWord = 0x9500;
    automatic.levels = 1;
    automatic.flags = 5;
    automatic.levelBytes = {Pattern(4 * 4 * 4, 7)};
    seeds.push_back(NativeTextureChunk(automatic));
    return seeds;
}

}  // namespace imagewriter
