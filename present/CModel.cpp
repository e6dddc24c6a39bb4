/*
 * Loads a model file into arrays of clumps and delta-morph animations, plus a folder of animation
 * clips and two cel-shading ramp textures. LoadModel makes two passes over the file.
 * LoadNumObjectsFromStream counts clumps and morphs, from a table-of-contents chunk when one is
 * found or by walking every chunk header otherwise. The arrays are then allocated to those counts,
 * and LoadObjectsFromStream fills them. Release destroys every loaded object and both textures,
 * and the getters hand out stored clumps or clones of them.
 */
#include "present/CModel.h"

#include <windows.h>

#include "app/Log.h"
#include "engine/core/RwRaster.h"
#include "engine/core/RwStream.h"
#include "present/LoadPNGTexture.h"

#include <string>
#include <vector>

namespace {

constexpr RwUInt32 kChunkClump = 0x10;
constexpr RwUInt32 kChunkAnimation = 0x1B;
constexpr RwUInt32 kChunkDMorph = 0x1E;
constexpr RwUInt32 kChunkTableOfContents = 0x24;

RwStream* OpenRead(const char* path) { return RwStreamOpen(rwSTREAMFILENAME, rwSTREAMREAD, path); }

template <typename T>
T** NewArray(uint32_t count) {
    // Zero gives null rather than an empty array. The arrays are zero-initialised, so slots left
    // unfilled stay null for Release's checks.
    return count > 0 ? new T*[count]() : nullptr;
}

// The names in a folder matching the pattern, in the platform's sorted order.
std::vector<std::string> ListFiles(const std::string& pattern) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern.c_str(), &found);
    // A pattern that matches nothing gives an empty list, not a failure.
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        names.push_back(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

void DestroyTexture(RwTexture*& texture) {
    if (texture == nullptr) return;
    RwRaster* raster = RwTextureGetRaster(texture);
    // The raster is detached before it is destroyed, so the texture never points at a destroyed
    // raster.
    RwTextureSetRaster(texture, nullptr);
    if (raster != nullptr) RwRasterDestroy(raster);
    RwTextureDestroy(texture);
    // The reference is nulled, so a second call on the same member returns at the null check.
    texture = nullptr;
}

// The last clip of an animation file, or null.
RtAnimAnimation* LoadAnimation(const std::string& path) {
    RwStream* stream = OpenRead(path.c_str());
    if (stream == nullptr) {
        LogFailure("CModel::LoadAnimation()", "FAILED: Stream not opened");
        return nullptr;
    }
    RtAnimAnimation* last = nullptr;
    RwChunkHeaderInfo info;
    bool ok = true;
    // Chunks of other types are skipped by their length; a failed skip or a failed read ends the
    // loop.
    while (ok && RwStreamReadChunkHeaderInfo(stream, &info) != nullptr) {
        if (info.type != kChunkAnimation) {
            ok = RwStreamSkip(stream, info.length) != nullptr;
            continue;
        }
        RtAnimAnimation* animation = RtAnimAnimationStreamRead(stream);
        if (animation == nullptr) {
            LogFailure("CModel::LoadAnimation()", "FAILED: Unable to load animation.");
            ok = false;
        }
        // An earlier clip of the same file is not kept: the file's clip is its last.
        if (last != nullptr) RtAnimAnimationDestroy(last);
        last = animation;
    }
    RwStreamClose(stream, nullptr);
    // A failed read discards even a clip read earlier, so a partly broken file yields null rather
    // than an older clip.
    if (!ok && last != nullptr) {
        RtAnimAnimationDestroy(last);
        last = nullptr;
    }
    return last;
}

}  // namespace

CModel::CModel()
    : m_uNumClumps(0), m_ppClumps(nullptr), m_uNumAnimations(0), m_ppAnimations(nullptr), m_uNumDMorphs(0),
      m_ppDMorphs(nullptr), m_pLightTexture(nullptr), m_pBorderTexture(nullptr) {}

CModel::~CModel() { CModel::Release(); }

bool CModel::Initialise() { return true; }

void CModel::ReleaseAnimations() {
    for (uint32_t i = 0; i < m_uNumAnimations; ++i) {
        if (m_ppAnimations[i] != nullptr) RtAnimAnimationDestroy(m_ppAnimations[i]);
    }
    delete[] m_ppAnimations;
    m_ppAnimations = nullptr;
    m_uNumAnimations = 0;
}

void CModel::Release() {
    // Each slot is null-checked, because a load that stopped early leaves the tail of a
    // zero-initialised array null.
    for (uint32_t i = 0; i < m_uNumDMorphs; ++i) {
        if (m_ppDMorphs[i] != nullptr) RpDMorphAnimationDestroy(m_ppDMorphs[i]);
    }
    delete[] m_ppDMorphs;
    m_ppDMorphs = nullptr;
    m_uNumDMorphs = 0;
    ReleaseAnimations();
    for (uint32_t i = 0; i < m_uNumClumps; ++i) {
        if (m_ppClumps[i] != nullptr) RpClumpDestroy(m_ppClumps[i]);
    }
    delete[] m_ppClumps;
    m_ppClumps = nullptr;
    // The counts return to zero along with the arrays, so a later Release or load sees an empty
    // model.
    m_uNumClumps = 0;
    DestroyTexture(m_pLightTexture);
    DestroyTexture(m_pBorderTexture);
}

bool CModel::ReadStreamTableOfContents(RwStream* stream) {
    RtTableOfContents* table = RtTableOfContentsStreamRead(stream);
    if (table == nullptr) {
        return LogFailure("CModel::ReadStreamTableOfContents()", "FAILED: Reading Table of Contents");
    }
    for (RwUInt32 i = 0; i < table->numEntries; ++i) {
        // Only clump and delta-morph entries count, and they add to the zeroed counts set by the
        // caller.
        if (table->entry[i].id == kChunkClump) ++m_uNumClumps;
        if (table->entry[i].id == kChunkDMorph) ++m_uNumDMorphs;
    }
    RtTableOfContentsDestroy(table);
    return true;
}

bool CModel::LoadNumObjectsFromStream(const char* path) {
    const char* const notOpened = "FAILED: CModel::LoadNumObjectsFromStream() - Stream not opened";
    RwStream* stream = OpenRead(path);
    if (stream == nullptr) return LogFailureText(notOpened);
    m_uNumClumps = 0;
    m_uNumDMorphs = 0;
    // A table of contents gives the counts without walking the file. Otherwise the stream is
    // reopened at the start, since the search has already moved through it.
    if (RwStreamFindChunk(stream, kChunkTableOfContents, nullptr, nullptr)) {
        const bool read = ReadStreamTableOfContents(stream);
        RwStreamClose(stream, nullptr);
        return read || LogFailureText("FAILED: CModel::LoadNumObjectsFromStream() - Unable to read through stream");
    }
    RwStreamClose(stream, nullptr);
    stream = OpenRead(path);
    if (stream == nullptr) return LogFailureText(notOpened);
    RwChunkHeaderInfo info;
    bool ok = true;
    while (ok && RwStreamReadChunkHeaderInfo(stream, &info) != nullptr) {
        if (info.type == kChunkClump) ++m_uNumClumps;
        if (info.type == kChunkDMorph) ++m_uNumDMorphs;
        // A failed skip ends the walk, but the counts found so far still return success.
        ok = RwStreamSkip(stream, info.length) != nullptr;
    }
    RwStreamClose(stream, nullptr);
    return true;
}

bool CModel::LoadObjectsFromStream(const char* path) {
    RwStream* stream = OpenRead(path);
    if (stream == nullptr) return LogFailureText("FAILED: CModel::LoadObjectsFromStream() - Stream not opened");
    uint32_t clumps = 0;
    uint32_t morphs = 0;
    bool ok = true;
    RwChunkHeaderInfo info;
    while (ok && RwStreamReadChunkHeaderInfo(stream, &info) != nullptr) {
        if (info.type == kChunkClump) {
            // A table that undercounts would send the reader past the array: the file fails.
            RpClump* clump = clumps < m_uNumClumps ? RpClumpStreamRead(stream) : nullptr;
            if (clump == nullptr) {
                LogFailureText("FAILED: CModel::LoadClump() - Unable to read clump chunk");
                ok = LogFailureText("FAILED: CModel::LoadObjectsFromStream() - Loading a Clump");
            } else {
                // Each counter advances only on a successful read, and any failure stops the loop,
                // so each array fills from slot 0 without gaps.
                m_ppClumps[clumps++] = clump;
            }
        } else if (info.type == kChunkDMorph) {
            RpDMorphAnimation* morph = morphs < m_uNumDMorphs ? RpDMorphAnimationStreamRead(stream) : nullptr;
            if (morph == nullptr) {
                LogFailureText("FAILED: CModel::LoadDMorph - Unable to read dmorph chunk");
                ok = LogFailureText("FAILED: CModel::LoadObjectsFromStream() - Loading a dmorph animation");
            } else {
                m_ppDMorphs[morphs++] = morph;
            }
        } else {
            // Any other chunk, the table of contents included, is skipped whole by its length.
            ok = RwStreamSkip(stream, info.length) != nullptr;
        }
    }
    RwStreamClose(stream, nullptr);
    return ok;
}

bool CModel::LoadModel(const char* path) {
    // The counts are zeroed on failure, so Release has nothing to walk when no arrays exist.
    if (path == nullptr || !LoadNumObjectsFromStream(path)) {
        m_uNumClumps = 0;
        m_uNumDMorphs = 0;
        return LogFailureText("FAILED: CModel::LoadModel() - Could not load number of objects from stream");
    }
    m_ppClumps = NewArray<RpClump>(m_uNumClumps);
    m_ppDMorphs = NewArray<RpDMorphAnimation>(m_uNumDMorphs);
    // No texture dictionary is current while the objects are read, and the caller's dictionary is
    // restored afterwards, so the read does not use it.
    RwTexDictionary* previous = RwTexDictionaryGetCurrent();
    RwTexDictionarySetCurrent(nullptr);
    const bool loaded = LoadObjectsFromStream(path);
    RwTexDictionarySetCurrent(previous);
    // On failure the arrays keep whatever was read, and Release frees it.
    if (!loaded) return LogFailureText("FAILED: CModel::LoadModel() - Could not load objects from stream");
    // An empty or cut file still loads, as an empty model, but it is no model anyone made.
    if (m_uNumClumps == 0 && m_uNumDMorphs == 0) {
        LogFailure("CModel::LoadModel()", (std::string("FAILED: ") + path + " holds no clump and no delta morph").c_str());
    }
    return true;
}

bool CModel::LoadAnimations(const char* directory, const char* number) {
    const std::string folder = std::string(directory) + number + "_animations/";
    const std::vector<std::string> files = ListFiles(folder + "*.rws");
    // Earlier clips are freed before loading, so a folder with no .rws files leaves the model with
    // none and still succeeds.
    ReleaseAnimations();
    if (files.empty()) return true;
    // The array is sized to the file count, while m_uNumAnimations grows only as clips load, so
    // Release frees just those.
    m_ppAnimations = NewArray<RtAnimAnimation>(static_cast<uint32_t>(files.size()));
    for (const std::string& file : files) {
        RtAnimAnimation* animation = LoadAnimation(folder + file);
        if (animation == nullptr) {
            ReleaseAnimations();  // the clips read so far go too
            return LogFailureText("FAILED: CModel::LoadAnimations() - Load Animation Failed.");
        }
        m_ppAnimations[m_uNumAnimations++] = animation;
    }
    return true;
}

RwTexture* CModel::CreateDefaultRamp(bool light) {
    static const RwUInt8 kLight[16] = {127, 127, 127, 191, 191, 191, 191, 191, 255, 255, 255, 255, 255, 255, 255, 255};
    static const RwUInt8 kBorder[8] = {0, 0, 255, 255, 255, 255, 255, 255};
    const RwUInt8* levels = light ? kLight : kBorder;
    const RwInt32 width = light ? 16 : 8;
    // This is a one-row 32-bit raster, 16 texels wide for the light ramp and 8 for the border.
    RwRaster* raster = RwRasterCreate(width, 1, 32, rwRASTERTYPETEXTURE | rwRASTERFORMAT888);
    if (raster == nullptr) return nullptr;
    RwUInt8* texels = RwRasterLock(raster, 0, rwRASTERLOCKWRITE);
    if (texels == nullptr) {
        RwRasterDestroy(raster);
        return nullptr;
    }
    for (RwInt32 x = 0; x < width; ++x) {
        // All four bytes of a texel get the same level from the table.
        for (RwInt32 byte = 0; byte < 4; ++byte) texels[4 * x + byte] = levels[x];
    }
    RwRasterUnlock(raster);
    RwTexture* texture = RwTextureCreate(raster);
    if (texture == nullptr) {
        // The raster is not yet owned by any texture here, so it is destroyed directly.
        RwRasterDestroy(raster);
        return nullptr;
    }
    RwTextureSetFilterMode(texture, static_cast<RwTextureFilterMode>(6));
    return texture;
}

bool CModel::LoadCelShadingTextures(const char* directory, const char* number) {
    const char* const where = "CModel::LoadCelShadingTextures()";
    const std::string folder = std::string(directory) + number + "_cel/";
    bool ok = true;
    // Both textures are destroyed first, so a reload does not keep the old ramps.
    DestroyTexture(m_pLightTexture);
    DestroyTexture(m_pBorderTexture);
    m_pLightTexture = LoadPNGTexture((folder + "light.png").c_str(), "light");
    if (m_pLightTexture == nullptr) {
        LogFailure(where, "FAILED: Light texture not found");
        // A missing PNG falls back to a generated ramp. Only a failure to build that fallback
        // makes the result false.
        m_pLightTexture = CreateDefaultRamp(true);
        if (m_pLightTexture == nullptr) ok = LogFailure(where, "FAILED: Could not create light texture");
    }
    // The border is attempted even when the light ramp failed, so one bad texture does not stop
    // the other.
    m_pBorderTexture = LoadPNGTexture((folder + "border.png").c_str(), "border");
    if (m_pBorderTexture == nullptr) {
        LogFailure(where, "FAILED: Border texture not found");
        m_pBorderTexture = CreateDefaultRamp(false);
        if (m_pBorderTexture == nullptr) ok = LogFailure(where, "FAILED: Could not create border texture");
    }
    return ok;
}

RpClump* CModel::GetClumpClone(uint32_t index) const {
    RpClump* clump = GetClump(index);
    // Each call makes a clone that the caller owns; when GetClump gives null, so does this.
    return clump != nullptr ? RpClumpClone(clump) : nullptr;
}
