// One loaded model: the clumps and delta-morph clips of one model file, the keyframe clips of its
// animations folder and its two cel ramps. The model manager creates, owns and releases it;
// model references instance its clumps. It never draws.
#pragma once
#include <cstdint>
#include "engine/core/RwTexture.h"
#include "engine/world/RpClump.h"
#include "engine/world/RpDMorph.h"
#include "engine/world/RtAnim.h"

class CModel {
public:
    CModel();
    virtual ~CModel();
    virtual void Release();
    virtual bool Initialise();
    // The file's clumps (0x10) and delta-morph clips (0x1E), counted from its table of contents
    // or, without one, by walking its chunks. A file holding more of either than it was counted
    // for fails: nothing is read past the arrays.
    bool LoadModel(const char* path);
    // Every "*.rws" of directory + number + "_animations/", in sorted order: the first is clip 1.
    // No folder: none and success. A file without a clip fails and the model keeps none.
    bool LoadAnimations(const char* directory, const char* number);
    // directory + number + "_cel/light.png" and "border.png", else the built-in ramps.
    bool LoadCelShadingTextures(const char* directory, const char* number);
    RpClump* GetClumpClone(uint32_t index) const;  // the caller owns it; null past the end

    uint32_t GetNumClumps() const { return m_uNumClumps; }
    RpClump* GetClump(uint32_t index) const { return index < m_uNumClumps ? m_ppClumps[index] : nullptr; }
    uint32_t GetNumAnimations() const { return m_uNumAnimations; }
    RtAnimAnimation** GetAnimations() const { return m_ppAnimations; }
    uint32_t GetNumDMorphs() const { return m_uNumDMorphs; }
    RpDMorphAnimation** GetDMorphs() const { return m_ppDMorphs; }
    RwTexture* GetLightTexture() const { return m_pLightTexture; }
    RwTexture* GetBorderTexture() const { return m_pBorderTexture; }

    // The built-in ramps: light 127 x3, 191 x5, 255 x8; border 0 x2, 255 x6.
    static RwTexture* CreateDefaultRamp(bool light);

private:
    bool LoadNumObjectsFromStream(const char* path);
    bool ReadStreamTableOfContents(RwStream* stream);
    bool LoadObjectsFromStream(const char* path);
    void ReleaseAnimations();

    uint32_t            m_uNumClumps;
    RpClump**           m_ppClumps;
    uint32_t            m_uNumAnimations;
    RtAnimAnimation**   m_ppAnimations;
    uint32_t            m_uNumDMorphs;
    RpDMorphAnimation** m_ppDMorphs;
    RwTexture*          m_pLightTexture;
    RwTexture*          m_pBorderTexture;
};
