/*
 * Turns an effect file into an engine particle emitter. Initialise reads the file through
 * EffectFile, picks the emitter and particle classes by whether the texture supplies colour, and
 * builds an emitter atomic from them. It then writes the file's values straight into the emitter's
 * property blocks, which GetStandard, GetColour and GetSize find by offset. Each failing engine
 * step returns false at once and leaves what was already made for the next Release or the
 * destructor, but missing keys never make it fail. The texture is looked up by name in the level
 * texture dictionary.
 */
#include "present/CParticleEmitter.h"

#include "app/CWoolrun.h"
#include "app/Log.h"
#include "engine/world/RpAtomic.h"
#include "game/common/CINIParser.h"
#include "game/level/CLevel.h"
#include "present/CModelManager.h"

#include <string>

namespace {

// Each property block lives inside the emitter's own memory, at an offset taken from the emitter
// class's property table. A negative offset means the class has no such block and gives null, and
// so does a null emitter.
template <typename T>
T* Block(RpPrtStdEmitter* emitter, RwInt32 id) {
    if (emitter == nullptr) return nullptr;
    const RwInt32 offset = RpPrtStdPropertyOffset(emitter->emtClass->propTab, id);
    return offset < 0 ? nullptr : reinterpret_cast<T*>(reinterpret_cast<RwUInt8*>(emitter) + offset);
}

// The effect file's keys: a missing key is worth a warning and reads as 0, false or empty. The
// emitter is made all the same, but a file that cannot be read or lacks a key is named once in a
// failure line.
class EffectFile {
public:
    explicit EffectFile(const char* path) : m_path(path != nullptr ? path : "") {
        // A file that cannot be read is reported here, so later missing keys add warnings but no
        // second failure line.
        if (!m_ini.LoadINIFile(path)) Damaged("could not be read");
    }
    int32_t Int(const char* section, const char* key) const {
        int32_t value = 0;
        if (!m_ini.GetInt(section, key, &value)) Missing("CParticleEmitter::ReadInt32Value()", "Could not get Int32", section, key);
        return value;
    }
    float Real(const char* section, const char* key) const {
        float value = 0.0f;
        if (!m_ini.GetFloat(section, key, &value)) Missing("CParticleEmitter::ReadRealValue()", "Could not get Real", section, key);
        return value;
    }
    bool Bool(const char* section, const char* key) const {
        int32_t value = 0;
        if (!m_ini.GetBool(section, key, &value)) Missing("CParticleEmitter::ReadBoolValue()", "Could not get Bool", section, key);
        return value != 0;
    }
    std::string String(const char* section, const char* key) const {
        std::string value;
        if (!m_ini.GetString(section, key, &value)) {
            Missing("CParticleEmitter::ReadStringValue()", "Could not get String", section, key);
        }
        return value;
    }
    RwV3d Vector(const char* section, const char* x, const char* y, const char* z) const {
        // The elements of a braced list are evaluated left to right, so any warnings come in x, y,
        // z order.
        return {Real(section, x), Real(section, y), Real(section, z)};
    }
    RwV2d Pair(const char* section, const char* x, const char* y) const { return {Real(section, x), Real(section, y)}; }
    RwRGBAReal4 Colour(const char* section, const char* r, const char* g, const char* b, const char* a) const {
        return {Real(section, r), Real(section, g), Real(section, b), Real(section, a)};
    }

private:
    // Each missing key logs its own warning, but the failure line names only the first problem.
    // For example, a file lacking both maxPrt and emtSizeX gets a single line saying it has no
    // maxPrt in [MAX_PARTICLES].
    void Missing(const char* where, const char* what, const char* section, const char* key) const {
        LogMessage(kLogWarning, where, what);
        Damaged((std::string("has no ") + key + " in [" + section + "]").c_str());
    }
    void Damaged(const char* what) const {
        if (m_reported) return;
        m_reported = true;
        LogFailure("CParticleEmitter::Initialise()", ("FAILED: " + m_path + " " + what).c_str());
    }

    std::string m_path;
    CINIParser m_ini;
    // Mutable so that the const readers can set it when they report.
    mutable bool m_reported = false;
};

}  // namespace

CParticleEmitter::CParticleEmitter()
    : m_pEmitter(nullptr), m_pEmitterClass(nullptr), m_pParticleClass(nullptr), m_pAtomic(nullptr),
      m_pTexture(nullptr), m_bAutoRotate(false), m_rotate{0.0f, 0.0f, 0.0f} {}

CParticleEmitter::~CParticleEmitter() { CParticleEmitter::Release(); }

void CParticleEmitter::Release() {
    // The atomic is destroyed before the classes it was made from; the emitter pointer belongs to
    // the atomic and is only nulled.
    if (m_pAtomic != nullptr) RpAtomicDestroy(m_pAtomic);
    if (m_pEmitterClass != nullptr) RpPrtStdEmitterClassDestroy(m_pEmitterClass);
    if (m_pParticleClass != nullptr) RpPrtStdParticleClassDestroy(m_pParticleClass);
    m_pAtomic = nullptr;
    m_pEmitter = nullptr;
    m_pEmitterClass = nullptr;
    m_pParticleClass = nullptr;
    m_pTexture = nullptr;
    m_bAutoRotate = false;
    m_rotate = {0.0f, 0.0f, 0.0f};
}

RpPrtStdEmitterStandard* CParticleEmitter::GetStandard() const {
    return Block<RpPrtStdEmitterStandard>(m_pEmitter, rpPRTSTDPROPERTYCODEEMITTERSTANDARD);
}
RpPrtStdEmitterPrtColor* CParticleEmitter::GetColour() const {
    return Block<RpPrtStdEmitterPrtColor>(m_pEmitter, rpPRTSTDPROPERTYCODEEMITTERPRTCOLOR);
}
RpPrtStdEmitterPrtSize* CParticleEmitter::GetSize() const {
    return Block<RpPrtStdEmitterPrtSize>(m_pEmitter, rpPRTSTDPROPERTYCODEEMITTERPRTSIZE);
}

bool CParticleEmitter::Initialise(const char* path) {
    // Releasing first lets Initialise run again on the same object without leaking the earlier
    // classes and atomic.
    Release();
    const EffectFile file(path);
    // Read before any engine object is made, because it chooses both class masks and whether a
    // colour block is filled in.
    const bool textureColour = file.Bool("PARTICLE_COLOUR", "useTextureColour");
    m_pEmitterClass = RpPrtStdEmitterClassMake(textureColour ? 0x31 : 0x33);
    if (m_pEmitterClass == nullptr) return LogFailureText("FAILED: CParticleEmitter::Initialise() - Could not create emitter class");
    m_pParticleClass = RpPrtStdParticleClassMake(textureColour ? 0x61 : 0x65);
    if (m_pParticleClass == nullptr) {
        return LogFailureText("FAILED: CParticleEmitter::Initialise() - Could not create particle class");
    }
    m_pAtomic = RpPrtStdAtomicCreate(m_pEmitterClass, nullptr);
    if (m_pAtomic == nullptr) return LogFailureText("FAILED: CParticleEmitter::Initialise() - Could not create emitter atomic");
    // The emitter belongs to the atomic, so Release only forgets it and destroys the atomic
    // instead.
    m_pEmitter = RpPrtStdAtomicGetEmitter(m_pAtomic);
    if (m_pEmitter == nullptr) {
        return LogFailureText("FAILED: CParticleEmitter::Initialise() - Could not get Emitter from atomic");
    }
    if (RpPrtStdEmitterSetParticleClass(m_pEmitter, m_pParticleClass, 100) == nullptr) {
        return LogFailureText("FAILED: CParticleEmitter::Initialise() - Could not set Particle Class to Emitter");
    }
    RpPrtStdEmitterStandard* s = GetStandard();
    // With texture colour the colour block is never asked for, so only the standard and size
    // blocks are required below.
    RpPrtStdEmitterPrtColor* colour = textureColour ? nullptr : GetColour();
    RpPrtStdEmitterPrtSize* size = GetSize();
    if (s == nullptr || size == nullptr) return LogFailureText("FAILED: CParticleEmitter::Initialise() - Could not create emitter class");
    // The file does not set these: a fixed base colour and a UV range from 0 to 1 on both axes.
    s->prtColor = {255, 255, 255, 128};
    s->prtUV[0] = {0.0f, 0.0f};
    s->prtUV[1] = {1.0f, 1.0f};
    s->maxPrt = file.Int("MAX_PARTICLES", "maxPrt");
    s->emtSize = file.Vector("EMITTER_SIZE", "emtSizeX", "emtSizeY", "emtSizeZ");
    s->emtPrtEmit = file.Int("PARTICLE_EMISSION", "emtPrtEmit");
    s->emtPrtEmitBias = file.Int("PARTICLE_EMISSION", "emtPrtEmitBias");
    s->emtEmitGap = file.Real("PARTICLE_EMISSION", "emtEmitGap");
    s->emtEmitGapBias = file.Real("PARTICLE_EMISSION", "emtEmitGapBias");
    s->prtLife = file.Real("PARTICLE_LIFE", "prtLife");
    s->prtLifeBias = file.Real("PARTICLE_LIFE", "prtLifeBias");
    s->prtInitVel = file.Real("INITIAL_VELOCITY", "prtInitVel");
    s->prtInitVelBias = file.Real("INITIAL_VELOCITY", "prtInitVelBias");
    s->prtInitDir = file.Vector("INITIAL_DIRECTION", "prtInitDirX", "prtInitDirY", "prtInitDirZ");
    s->prtInitDirBias = file.Vector("INITIAL_DIRECTION", "prtInitDirBiasX", "prtInitDirBiasY", "prtInitDirBiasZ");
    s->force = file.Vector("FORCE", "forceX", "forceY", "forceZ");
    if (colour != nullptr) {
        colour->prtStartCol = file.Colour("PARTICLE_COLOUR", "prtStartColRed", "prtStartColGreen", "prtStartColBlue",
                                          "prtStartColAlpha");
        colour->prtEndCol =
            file.Colour("PARTICLE_COLOUR", "prtEndColRed", "prtEndColGreen", "prtEndColBlue", "prtEndColAlpha");
    }
    size->prtStartSize = file.Pair("PARTICLE_SIZE", "prtStartSizeX", "prtStartSizeY");
    size->prtStartSizeBias = file.Pair("PARTICLE_SIZE", "prtStartSizeBiasX", "prtStartSizeBiasY");
    size->prtEndSize = file.Pair("PARTICLE_SIZE", "prtEndSizeX", "prtEndSizeY");
    size->prtEndSizeBias = file.Pair("PARTICLE_SIZE", "prtEndSizeBiasX", "prtEndSizeBiasY");
    m_bAutoRotate = file.Bool("EMITTER_ROTATE", "emtAutoRotate");
    m_rotate = file.Vector("EMITTER_ROTATE", "emtRotateX", "emtRotateY", "emtRotateZ");
    const CLevel* level = CLevel::GetCurrent();
    // && binds tighter than ?:, so the theme name becomes the key only when themeDependant is true
    // and a level is current; otherwise the key is texture. themeDependant is read either way, and
    // a warning is logged whenever it is absent.
    const std::string key = file.Bool("TEXTURE", "themeDependant") && level != nullptr ? level->GetThemeName() : "texture";
    const std::string name = file.String("TEXTURE", key.c_str());
    const CWoolrun* application = CWoolrun::PeekInstance();
    RwTexDictionary* dictionary = application != nullptr && application->GetModelManager() != nullptr
                                      ? application->GetModelManager()->GetLevelTextureDictionary()
                                      : nullptr;
    // Null when there is no application, model manager, dictionary or matching name. Initialise
    // still returns true and leaves the emitter without a texture.
    m_pTexture = dictionary != nullptr ? RwTexDictionaryFindNamedTexture(dictionary, name.c_str()) : nullptr;
    s->texture = m_pTexture;
    return true;
}

void CParticleEmitter::SetColour(const RwRGBA& colour) {
    RpPrtStdEmitterPrtColor* block = GetColour();
    // When the emitter class has no colour block, the call does nothing.
    if (block == nullptr) return;
    // Channels are converted without scaling, so 255 becomes 255.0. Start and end get the same
    // value, so the colour stays the same over a particle's life.
    const RwRGBAReal4 real = {static_cast<RwReal>(colour.red), static_cast<RwReal>(colour.green),
                              static_cast<RwReal>(colour.blue), static_cast<RwReal>(colour.alpha)};
    block->prtStartCol = real;
    block->prtEndCol = real;
}
