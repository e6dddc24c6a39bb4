/*
 * Writes a Direct3D 9 texture to a stream as one struct chunk and reads such a chunk back into a
 * new texture. The chunk holds a 72-byte texture block (platform id, filter and addressing, name
 * and mask name) and a 16-byte raster block (format word, device format, size, depth, level count,
 * type and a flag byte). After those come the palette, when the format has one, and then, for each
 * cube face and each written level, a 4-byte little-endian byte count and the pixels.
 * RwD3D9NativeTextureGetSize measures exactly what RwD3D9NativeTextureWrite emits, and the write
 * checks each level against that measure. The read builds the raster with MakeRaster, refuses one
 * that differs from the stored block, and fills each level through a raster lock; the high nibble
 * of cubeFace selects the face.
 */
#include "engine/d3d9/RwD3D9NativeTexture.h"

#include <d3d9.h>

#include <cstring>

#include "engine/core/RwRaster.h"
#include "engine/core/RwStream.h"
#include "engine/core/RwTexture.h"
#include "engine/d3d9/RwD3D9Device.h"
#include "engine/d3d9/RwD3D9Raster.h"

namespace {

// The chunk header and the two block sizes; GetSize adds palette and level bytes to their sum.
constexpr RwUInt32 kHeaderBytes = 12;
constexpr RwUInt32 kTextureBlockBytes = 72;
constexpr RwUInt32 kRasterBlockBytes = 16;
constexpr RwUInt32 kFixedBytes = kHeaderBytes + kTextureBlockBytes + kRasterBlockBytes;  // 100
// The largest piece given to one RwStreamWrite call.
constexpr RwUInt32 kPiece = 1024;

enum : RwUInt8 { kFlagAlpha = 1, kFlagCube = 2, kFlagAutoMipmap = 4, kFlagCompressed = 8 };

// Low byte first, whatever the host byte order.
void PutU32(RwUInt8* at, RwUInt32 v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<RwUInt8>(v >> (8 * i));
}
void PutU16(RwUInt8* at, RwUInt32 v) {
    at[0] = static_cast<RwUInt8>(v);
    at[1] = static_cast<RwUInt8>(v >> 8);
}
RwUInt32 GetU32(const RwUInt8* at) {
    return static_cast<RwUInt32>(at[0]) | static_cast<RwUInt32>(at[1]) << 8 | static_cast<RwUInt32>(at[2]) << 16 |
           static_cast<RwUInt32>(at[3]) << 24;
}
RwUInt32 GetU16(const RwUInt8* at) { return static_cast<RwUInt32>(at[0]) | static_cast<RwUInt32>(at[1]) << 8; }

// A 32-byte name field: the name up to its terminator (at most 31 characters), zeros after it,
// so that what lies past the terminator in memory never reaches a file.
void PutName(RwUInt8* at, const RwChar* name) {
    const size_t length = strnlen(name, 31);
    std::memset(at, 0, 32);
    std::memcpy(at, name, length);
}

// Takes the word in stored form, the raster's format byte shifted left by 8: 1024 for PAL8, 128
// for PAL4, else 0.
RwUInt32 PaletteBytes(RwUInt32 formatWord) {
    if (formatWord & rwRASTERFORMATPAL8) return 1024;
    if (formatWord & rwRASTERFORMATPAL4) return 128;
    return 0;
}

// The raster extension packs two things into each byte. In cubeFace, the low nibble marks a cube
// and the high nibble picks the face that locks and surfaces address. In autoMipmap, the low
// nibble means the device makes the lower levels and the high nibble marks compressed pixels.
bool IsCube(const RwD3D9RasterExt* ext) { return (ext->cubeFace & 0x0F) != 0; }
bool DeviceMakesLevels(const RwD3D9RasterExt* ext) { return (ext->autoMipmap & 0x0F) != 0; }
bool IsCompressed(const RwD3D9RasterExt* ext) { return (ext->autoMipmap & 0xF0) != 0; }

// Bytes of a level as written: pitch x rows, or pitch x block rows for compressed pixels (a
// level of fewer than 4 rows is one block row).
RwUInt32 LevelBytes(RwUInt32 pitch, RwUInt32 rows, bool compressed) {
    // Example: pitch 512 and 64 compressed rows give 512 × 16 = 8192 bytes; 2 rows give 512.
    if (!compressed) return pitch * rows;
    return rows >= 4 ? pitch * (rows / 4) : pitch;
}

// What a lock of the level gives room for.
RwUInt64 LockedRoom(RwUInt32 pitch, RwUInt32 rows, bool compressed) {
    // Rounds block rows up and multiplies in 64 bits, so a large pitch cannot wrap. Example: 6
    // compressed rows give 2 block rows.
    const RwUInt64 blockRows = compressed ? (rows + 3) / 4 : rows;
    return static_cast<RwUInt64>(pitch) * blockRows;
}

RwInt32 WrittenLevels(RwRaster* raster, const RwD3D9RasterExt* ext) {
    // When the device generates the lower levels, only the top level is stored.
    return DeviceMakesLevels(ext) ? 1 : RwRasterGetNumLevels(raster);
}

bool LevelPitch(RwRaster* raster, RwUInt32 level, RwUInt32* pitch, RwUInt32* rows) {
    // The surface belongs to the face in cubeFace's high nibble; this function holds one reference
    // and releases it.
    IDirect3DSurface9* surface = RwD3D9RasterLevelSurface(raster, level);
    if (surface == nullptr) return false;
    D3DSURFACE_DESC desc = {};
    D3DLOCKED_RECT locked = {0, nullptr};
    // The lock only learns the pitch and is released at once; it is read-only with no dirty
    // update.
    bool ok = SUCCEEDED(surface->GetDesc(&desc)) &&
              SUCCEEDED(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY | D3DLOCK_NO_DIRTY_UPDATE));
    if (ok) surface->UnlockRect();
    surface->Release();
    *pitch = static_cast<RwUInt32>(locked.Pitch);
    *rows = desc.Height;
    return ok;
}

// The level's surface height, or 0 when there is no surface.
RwUInt32 RowsOf(RwRaster* raster, RwUInt32 level) {
    IDirect3DSurface9* surface = RwD3D9RasterLevelSurface(raster, level);
    D3DSURFACE_DESC desc = {};
    if (surface != nullptr) {
        surface->GetDesc(&desc);
        surface->Release();
    }
    return desc.Height;
}

bool Write(RwStream* stream, const void* bytes, RwUInt32 length) {
    const RwUInt8* from = static_cast<const RwUInt8*>(bytes);
    // Stops at the first failed piece; bytes already written stay in the stream.
    while (length > 0) {
        const RwUInt32 piece = length < kPiece ? length : kPiece;
        if (RwStreamWrite(stream, from, piece) == nullptr) return false;
        from += piece;
        length -= piece;
    }
    return true;
}

// A short read counts as a failure.
bool Read(RwStream* stream, void* bytes, RwUInt32 length) { return RwStreamRead(stream, bytes, length) == length; }

// Returns null so that callers can return its result directly.
RwRaster* Fail(RwRaster* raster) {
    if (raster != nullptr) RwRasterDestroy(raster);
    return nullptr;
}

// Counts the levels of a full chain, halving the longer side down to 1. Example: 256 × 64 gives
// 256, 128, 64, 32, 16, 8, 4, 2, 1, which is 9.
RwUInt32 FullChain(RwUInt32 width, RwUInt32 height) {
    RwUInt32 levels = 1;
    for (RwUInt32 side = width > height ? width : height; side > 1; side >>= 1) ++levels;
    return levels;
}

// The 16-byte raster block as stored.
struct StoredRaster {
    RwUInt32 formatWord;
    RwUInt32 d3dFormat;
    RwInt32 width;
    RwInt32 height;
    RwInt32 depth;
    RwUInt32 levels;
    RwInt32 type;
    RwUInt8 flags;
};

// Width and height are 16-bit fields, depth and levels one byte each; the type byte is cut to its
// raster type bits.
StoredRaster ParseRasterBlock(const RwUInt8* block) {
    return {GetU32(block),     GetU32(block + 4), static_cast<RwInt32>(GetU16(block + 8)),
            static_cast<RwInt32>(GetU16(block + 10)), block[12], block[13],
            block[14] & rwRASTERTYPEMASK, block[15]};
}

// The raster a stored texture needs, with its device object; null when the device cannot hold it
// as stored (nothing is left behind).
RwRaster* MakeRaster(const StoredRaster& stored) {
    const RwUInt32 formatWord = stored.formatWord;
    const RwUInt32 d3dFormat = stored.d3dFormat;
    const RwInt32 width = stored.width;
    const RwInt32 height = stored.height;
    const RwInt32 depth = stored.depth;
    const RwUInt32 levels = stored.levels;
    const RwInt32 type = stored.type;
    const RwUInt8 flags = stored.flags;
    // Refuses empty sizes, zero levels and more levels than a full chain allows, before anything
    // is created.
    if (width == 0 || height == 0 || levels == 0 || levels > FullChain(static_cast<RwUInt32>(width), static_cast<RwUInt32>(height))) {
        return nullptr;
    }
    if ((formatWord & ~static_cast<RwUInt32>(rwRASTERFORMATMASK)) != 0) return nullptr;
    // No device format has the top bit set (the four-character codes are ASCII): such a word
    // is not a format at all and must not reach the device's checks as one.
    if (d3dFormat > 0x7FFFFFFFu) return nullptr;
    const bool cube = (flags & kFlagCube) != 0;
    const bool compressed = (flags & kFlagCompressed) != 0;
    // Plain 2D textures are made by the raster module.
    if (!compressed && !cube) {
        RwRaster* raster;
        // With no format bits besides the mipmap flags, the device format alone decides the
        // raster.
        if ((formatWord & ~static_cast<RwUInt32>(rwRASTERFORMATMIPMAP | rwRASTERFORMATAUTOMIPMAP)) == 0) {
            raster = RwD3D9RasterCreateWithD3DFormat(width, height, d3dFormat,
                                                     static_cast<RwInt32>(formatWord & 0x9000) | type);
        } else {
            raster = RwRasterCreate(width, height, depth, type | static_cast<RwInt32>(formatWord));
            // Clears the compressed nibble and keeps the low one.
            if (raster != nullptr) RwD3D9RasterExtGet(raster)->autoMipmap &= 0x0F;
        }
        return raster;
    }
    // Refused before the device is touched.
    if (compressed && !RwD3D9CheckTextureFormat(d3dFormat)) return nullptr;
    IDirect3DDevice9* device = RwD3D9GetCurrentD3DDevice();
    if (device == nullptr) return nullptr;
    // The raster is made without pixels so that the device texture below becomes its object; the
    // flag is cleared only after that succeeds.
    RwRaster* raster = RwRasterCreate(width, height, depth, type | rwRASTERDONTALLOCATE | static_cast<RwInt32>(formatWord));
    if (raster == nullptr) return nullptr;
    RwD3D9RasterExt* ext = RwD3D9RasterExtGet(raster);
    // raster->format holds the word shifted down by 8, so the mipmap flag is tested shifted too;
    // without it the texture gets one level.
    const UINT deviceLevels = (raster->format & (rwRASTERFORMATMIPMAP >> 8)) ? levels : 1;
    const bool autoMips = (formatWord & 0x9000) == 0x9000;
    DWORD usage = 0;
    HRESULT hr;
    if (!cube) {
        // Device-made levels are used only when both the word and the format allow them.
        if (autoMips && RwD3D9CheckAutoMipmapFormat(d3dFormat)) {
            ext->autoMipmap = 1;
            usage = D3DUSAGE_AUTOGENMIPMAP;
        }
        IDirect3DTexture9* texture = nullptr;
        hr = device->CreateTexture(static_cast<UINT>(width), static_cast<UINT>(height), deviceLevels, usage,
                                   static_cast<D3DFORMAT>(d3dFormat), D3DPOOL_MANAGED, &texture, nullptr);
        ext->object = texture;
    } else {
        const DWORD mipFilters = D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR;
        // A cube with more than one level needs mip filtering on cube textures; without it the
        // raster is destroyed.
        if (levels > 1 && !(RwD3D9GetCaps()->CubeTextureFilterCaps & mipFilters)) return Fail(raster);
        ext->cubeFace = 1;
        if (autoMips && RwD3D9CheckAutoMipmapCubeFormat(d3dFormat)) {
            ext->autoMipmap = 1;
            usage = D3DUSAGE_AUTOGENMIPMAP;
        }
        IDirect3DCubeTexture9* texture = nullptr;
        // The edge of the cube is taken from the width.
        hr = device->CreateCubeTexture(static_cast<UINT>(width), deviceLevels, usage, static_cast<D3DFORMAT>(d3dFormat),
                                       D3DPOOL_MANAGED, &texture, nullptr);
        ext->object = texture;
    }
    if (FAILED(hr)) {
        ext->object = nullptr;
        return Fail(raster);
    }
    raster->flags &= static_cast<RwUInt8>(~rwRASTERDONTALLOCATE);
    ext->d3dFormat = d3dFormat;
    ext->alpha = (flags & kFlagAlpha) ? 1 : 0;
    if (compressed) ext->autoMipmap |= 0x10;
    return raster;
}

}  // namespace

RwBool RwD3D9NativeTextureGetSize(void* sizeOut, void* textureIn, RwInt32) {
    RwTexture* texture = static_cast<RwTexture*>(textureIn);
    RwUInt32* size = static_cast<RwUInt32*>(sizeOut);
    RwRaster* raster = texture->raster;
    if (raster == nullptr) {
        *size = kHeaderBytes + kTextureBlockBytes;
        return TRUE;
    }
    RwD3D9RasterExt* ext = RwD3D9RasterExtGet(raster);
    RwUInt32 total = kFixedBytes + PaletteBytes(static_cast<RwUInt32>(raster->format) << 8);
    const RwInt32 levels = WrittenLevels(raster, ext);
    const RwUInt8 face = ext->cubeFace;
    // The face bits are cleared so that face 0 is measured; the caller's face is restored after.
    ext->cubeFace &= 0x0F;
    RwUInt32 faceBytes = 0;
    for (RwInt32 level = 0; level < levels; ++level) {
        RwUInt32 pitch = 0, rows = 0;
        if (LevelPitch(raster, static_cast<RwUInt32>(level), &pitch, &rows)) {
            // Each level adds its 4-byte count; a level that cannot be measured adds nothing.
            faceBytes += 4 + LevelBytes(pitch, rows, IsCompressed(ext));
        }
    }
    ext->cubeFace = face;
    // Each of the six faces counts as face 0's size. Example: one 64 × 64 level with pitch 256
    // gives 100 + 4 + 16384 = 16488.
    total += IsCube(ext) ? 6 * faceBytes : faceBytes;
    *size = total;
    return TRUE;
}

RwBool RwD3D9NativeTextureWrite(void* streamIn, void* textureIn, RwInt32) {
    RwStream* stream = static_cast<RwStream*>(streamIn);
    RwTexture* texture = static_cast<RwTexture*>(textureIn);
    RwRaster* raster = texture->raster;
    if (raster == nullptr) return FALSE;
    RwD3D9RasterExt* ext = RwD3D9RasterExtGet(raster);
    RwUInt32 size = 0;
    RwD3D9NativeTextureGetSize(&size, texture, 0);
    // The chunk length leaves out its own 12-byte header.
    if (!RwStreamWriteChunkHeader(stream, rwID_STRUCT, size - kHeaderBytes, rwLIBRARYVERSION, rwLIBRARYBUILD)) {
        return FALSE;
    }
    RwUInt8 block[kTextureBlockBytes + kRasterBlockBytes] = {};
    PutU32(block, rwD3D9NATIVETEXTUREPLATFORM);
    // Only the low 16 bits are stored; the read masks the same way.
    PutU32(block + 4, texture->filterAddressing & 0xFFFFu);
    PutName(block + 8, texture->name);
    PutName(block + 40, texture->mask);
    RwUInt8* r = block + kTextureBlockBytes;
    const RwUInt32 formatWord = static_cast<RwUInt32>(raster->format) << 8;
    PutU32(r, formatWord);
    PutU32(r + 4, ext->d3dFormat);
    PutU16(r + 8, static_cast<RwUInt32>(raster->width));
    PutU16(r + 10, static_cast<RwUInt32>(raster->height));
    r[12] = static_cast<RwUInt8>(raster->depth);
    // The full level count is stored even when only level 0 is written; the read uses the auto
    // flag to read one level.
    r[13] = static_cast<RwUInt8>(RwRasterGetNumLevels(raster));
    r[14] = raster->type;
    r[15] = static_cast<RwUInt8>((ext->alpha ? kFlagAlpha : 0) | (IsCube(ext) ? kFlagCube : 0) |
                                 (DeviceMakesLevels(ext) ? kFlagAutoMipmap : 0) | (IsCompressed(ext) ? kFlagCompressed : 0));
    if (!Write(stream, block, sizeof(block))) return FALSE;
    if (const RwUInt32 paletteBytes = PaletteBytes(formatWord)) {
        // Unlocked whether or not the write succeeded.
        RwUInt8* palette = RwRasterLockPalette(raster, rwRASTERLOCKREAD);
        if (palette == nullptr) return FALSE;
        const bool ok = Write(stream, palette, paletteBytes);
        RwRasterUnlockPalette(raster);
        if (!ok) return FALSE;
    }
    const RwInt32 levels = WrittenLevels(raster, ext);
    const RwInt32 faces = IsCube(ext) ? 6 : 1;
    const RwUInt8 savedFace = ext->cubeFace;
    bool ok = true;
    for (RwInt32 face = 0; ok && face < faces; ++face) {
        // Keeps the cube mark in the low nibble and puts the face in the high nibble, so the locks
        // below address this face.
        ext->cubeFace = static_cast<RwUInt8>((savedFace & 0x0F) | face << 4);
        for (RwInt32 level = 0; ok && level < levels; ++level) {
            // The header told the size measured level by level: a level measured otherwise now
            // (or not at all) fails the write rather than contradict it.
            RwUInt32 pitch = 0, rows = 0;
            if (!LevelPitch(raster, static_cast<RwUInt32>(level), &pitch, &rows)) {
                ok = false;
                break;
            }
            // Locked before measuring, so raster->stride is this lock's stride.
            RwUInt8* pixels = RwRasterLock(raster, static_cast<RwUInt8>(level), rwRASTERLOCKREAD);
            if (pixels == nullptr) {
                ok = false;
                break;
            }
            const RwUInt32 bytes = LevelBytes(static_cast<RwUInt32>(raster->stride),
                                              RowsOf(raster, static_cast<RwUInt32>(level)), IsCompressed(ext));
            if (bytes != LevelBytes(pitch, rows, IsCompressed(ext))) {
                RwRasterUnlock(raster);
                ok = false;
                break;
            }
            RwUInt8 count[4];
            PutU32(count, bytes);
            ok = Write(stream, count, 4) && Write(stream, pixels, bytes);
            RwRasterUnlock(raster);
        }
    }
    // Restores the caller's face on success and on failure.
    ext->cubeFace = savedFace;
    return ok ? TRUE : FALSE;
}

RwBool RwD3D9NativeTextureRead(void* streamIn, void* textureOut, RwInt32) {
    RwStream* stream = static_cast<RwStream*>(streamIn);
    RwTexture** out = static_cast<RwTexture**>(textureOut);
    *out = nullptr;
    RwUInt32 length = 0, version = 0;
    if (!RwStreamFindChunk(stream, rwID_STRUCT, &length, &version)) return FALSE;
    // Chunks from versions outside the library's oldest-to-current range are refused.
    if (version < rwLIBRARYOLDESTVERSION || version > rwLIBRARYVERSION) return FALSE;
    RwUInt8 textureBlock[kTextureBlockBytes];
    if (!Read(stream, textureBlock, sizeof(textureBlock))) return FALSE;
    if (GetU32(textureBlock) != rwD3D9NATIVETEXTUREPLATFORM) return FALSE;
    RwUInt8 rasterBlock[kRasterBlockBytes];
    if (!Read(stream, rasterBlock, sizeof(rasterBlock))) return FALSE;
    const StoredRaster stored = ParseRasterBlock(rasterBlock);
    const RwUInt32 formatWord = stored.formatWord;
    const RwInt32 storedLevels = static_cast<RwInt32>(stored.levels);
    RwRaster* raster = MakeRaster(stored);
    if (raster == nullptr) return FALSE;
    RwD3D9RasterExt* ext = RwD3D9RasterExtGet(raster);
    // MakeRaster may choose another format, device format or size, or not make the levels itself;
    // any such mismatch is refused so that stored levels never go into a raster of another shape.
    if (((stored.flags & kFlagAutoMipmap) && !DeviceMakesLevels(ext)) ||
        static_cast<RwUInt32>(raster->format) << 8 != formatWord || ext->d3dFormat != stored.d3dFormat ||
        raster->width != stored.width || raster->height != stored.height) {
        Fail(raster);
        return FALSE;
    }
    if (const RwUInt32 paletteBytes = PaletteBytes(formatWord)) {
        RwUInt8* palette = RwRasterLockPalette(raster, rwRASTERLOCKWRITE);
        if (palette == nullptr) {
            Fail(raster);
            return FALSE;
        }
        const bool ok = Read(stream, palette, paletteBytes);
        RwRasterUnlockPalette(raster);
        if (!ok) {
            Fail(raster);
            return FALSE;
        }
    }
    // Level 0 written here must not make the other levels: they are in the stream.
    const RwUInt8 autoFlag = static_cast<RwUInt8>(rwRASTERFORMATAUTOMIPMAP >> 8);
    const RwUInt8 hadAuto = raster->format & autoFlag;
    raster->format &= static_cast<RwUInt8>(~autoFlag);
    // Matches the write: one stored level when the device makes the rest.
    const RwInt32 levels = DeviceMakesLevels(ext) ? 1 : storedLevels;
    const RwInt32 faces = IsCube(ext) ? 6 : 1;
    bool ok = true;
    for (RwInt32 face = 0; ok && face < faces; ++face) {
        ext->cubeFace = static_cast<RwUInt8>((ext->cubeFace & 0x0F) | face << 4);
        for (RwInt32 level = 0; ok && level < levels; ++level) {
            // No fetch, since every level is overwritten.
            RwUInt8* pixels = RwRasterLock(raster, static_cast<RwUInt8>(level), rwRASTERLOCKWRITE | rwRASTERLOCKNOFETCH);
            if (pixels == nullptr) {
                ok = false;
                break;
            }
            RwUInt8 countBytes[4];
            ok = Read(stream, countBytes, 4);
            const RwUInt32 count = ok ? GetU32(countBytes) : 0;
            // The room is the lock's, whatever the header's compressed flag claimed: a block format
            // locks block rows even when the flag said plain pixels.
            const bool blocks = IsCompressed(ext) || RwD3D9IsDxtFormat(ext->d3dFormat);
            const RwUInt64 room = LockedRoom(static_cast<RwUInt32>(raster->stride),
                                             RowsOf(raster, static_cast<RwUInt32>(level)), blocks);
            // The stored count is checked before reading, so it never writes past the locked
            // level. Example: pitch 512 with 2 block rows gives 1024 bytes of room.
            ok = ok && count <= room && Read(stream, pixels, count);
            RwRasterUnlock(raster);
        }
    }
    // Returns to face 0 and keeps the cube mark, even after a failure.
    ext->cubeFace &= 0x0F;
    raster->format |= hadAuto;
    if (!ok) {
        Fail(raster);
        return FALSE;
    }
    RwTexture* texture = RwTextureCreate(raster);
    if (texture == nullptr) {
        Fail(raster);
        return FALSE;
    }
    // Masks the same 16 bits the write stored.
    texture->filterAddressing = GetU32(textureBlock + 4) & 0xFFFFu;
    char name[rwTEXTUREBASENAMELENGTH];
    // Each 32-byte field is cut to 31 characters, so a field with no terminator still gives a
    // string.
    std::memcpy(name, textureBlock + 8, 32);
    name[31] = '\0';
    RwTextureSetName(texture, name);
    std::memcpy(name, textureBlock + 40, 32);
    name[31] = '\0';
    RwTextureSetMaskName(texture, name);
    *out = texture;
    return TRUE;
}
