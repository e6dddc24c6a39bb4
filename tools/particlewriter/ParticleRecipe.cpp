/*
 * Builds standard particle emitters from an EmitterDescription and writes the same description as
 * an effect file's text. MakeBareEmitter makes the two classes and an emitter atomic, MakeEmitter
 * fills that emitter's property blocks, and MakeEmitterClump hands the atomic to a clump.
 * MakeReference clones a made emitter onto its own frame and tank at a position, stopped;
 * StartEmitting and StopEmitting toggle it. ReleaseEmitter and ReleaseReference undo these and
 * reset their argument, so they can be called on partly built or already released values.
 */
#include "tools/particlewriter/ParticleRecipe.h"

#include <cstdio>

#include "engine/core/RwFrame.h"
#include "engine/world/RpPTank.h"

namespace particlewriter {

namespace {

template <typename T>
T* Block(RpPrtStdEmitter* emitter, RwInt32 id) {
    // Finds the property block with that id inside the emitter by its offset in the class's
    // property table, and answers null when the class has no such property.
    const RwInt32 offset = RpPrtStdPropertyOffset(emitter->emtClass->propTab, id);
    return offset < 0 ? nullptr : reinterpret_cast<T*>(reinterpret_cast<RwUInt8*>(emitter) + offset);
}

// %.9g keeps enough digits for a float to read back unchanged: 0.1f is written as 0.100000001.
std::string Real(RwReal value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.9g", static_cast<double>(value));
    return text;
}

}  // namespace

// Resets out first, so on any failure ReleaseEmitter finds null in whatever was not made yet and
// frees only what was; an atomic is made only when both classes exist.
bool MakeBareEmitter(RwUInt32 emitterMask, RwUInt32 particleMask, RwInt32 perBatch, ParticleEmitter* out) {
    *out = ParticleEmitter();
    out->emitterClass = RpPrtStdEmitterClassMake(emitterMask);
    out->particleClass = RpPrtStdParticleClassMake(particleMask);
    if (out->emitterClass != nullptr && out->particleClass != nullptr) {
        out->atomic = RpPrtStdAtomicCreate(out->emitterClass, nullptr);
    }
    if (out->atomic != nullptr) out->emitter = RpPrtStdAtomicGetEmitter(out->atomic);
    if (out->emitter == nullptr ||
        RpPrtStdEmitterSetParticleClass(out->emitter, out->particleClass, perBatch) == nullptr) {
        ReleaseEmitter(out);
        return false;
    }
    return true;
}

bool MakeEmitter(const EmitterDescription& d, RwTexture* texture, ParticleEmitter* out) {
    // The class masks depend only on useTextureColour, and the colour block looked up below is
    // checked for null before it is filled.
    if (!MakeBareEmitter(d.useTextureColour ? 0x31 : 0x33, d.useTextureColour ? 0x61 : 0x65, d.perBatch, out)) {
        return false;
    }
    RpPrtStdEmitterStandard* s = Block<RpPrtStdEmitterStandard>(out->emitter, rpPRTSTDPROPERTYCODEEMITTERSTANDARD);
    RpPrtStdEmitterPrtColor* colour = Block<RpPrtStdEmitterPrtColor>(out->emitter, rpPRTSTDPROPERTYCODEEMITTERPRTCOLOR);
    RpPrtStdEmitterPrtSize* size = Block<RpPrtStdEmitterPrtSize>(out->emitter, rpPRTSTDPROPERTYCODEEMITTERPRTSIZE);
    s->prtColor = {255, 255, 255, 128};
    // Each particle shows the whole texture, from UV 0 0 to 1 1.
    s->prtUV[0] = {0.0f, 0.0f};
    s->prtUV[1] = {1.0f, 1.0f};
    s->maxPrt = d.maxParticles;
    s->emtSize = d.emitterSize;
    s->emtPrtEmit = d.perEmission;
    s->emtPrtEmitBias = d.perEmissionBias;
    s->emtEmitGap = d.gap;
    s->emtEmitGapBias = d.gapBias;
    s->prtLife = d.life;
    s->prtLifeBias = d.lifeBias;
    s->prtInitVel = d.speed;
    s->prtInitVelBias = d.speedBias;
    s->prtInitDir = d.direction;
    s->prtInitDirBias = d.directionBias;
    s->force = d.force;
    if (colour != nullptr) {
        colour->prtStartCol = d.startColour;
        colour->prtEndCol = d.endColour;
    }
    size->prtStartSize = d.startSize;
    size->prtStartSizeBias = d.startSizeBias;
    size->prtEndSize = d.endSize;
    size->prtEndSizeBias = d.endSizeBias;
    // Only the pointer is stored; ReleaseReference later destroys the texture it finds in a
    // reference's standard block.
    s->texture = texture;
    return true;
}

void ReleaseEmitter(ParticleEmitter* e) {
    // The atomic goes before the two classes it was made from, and the final reset makes a second
    // release do nothing.
    if (e->atomic != nullptr) RpAtomicDestroy(e->atomic);
    if (e->emitterClass != nullptr) RpPrtStdEmitterClassDestroy(e->emitterClass);
    if (e->particleClass != nullptr) RpPrtStdParticleClassDestroy(e->particleClass);
    *e = ParticleEmitter();
}

bool MakeReference(const ParticleEmitter& source, const RwV3d& position, ParticleReference* out) {
    *out = ParticleReference();
    // The clone gets its own tank and frame here; on failure the frame, not yet attached to the
    // atomic, is destroyed on its own.
    out->atomic = RpAtomicClone(source.atomic);
    if (out->atomic == nullptr) return false;
    out->emitter = RpPrtStdAtomicGetEmitter(out->atomic);
    RwFrame* frame = RwFrameCreate();
    if (out->emitter == nullptr || frame == nullptr || RpPrtStdEmitterCreateTank(out->emitter) == nullptr) {
        if (frame != nullptr) RwFrameDestroy(frame);
        ReleaseReference(out);
        return false;
    }
    RpPTank* tank = RpPTankAtomicGetTank(TankOf(*out));
    tank->srcBlend = 5;
    tank->dstBlend = 6;
    tank->vertexAlphaBlend = 1;
    tank->instFlags |= 0x10000000u;
    RwFrameTranslate(frame, &position, rwCOMBINEREPLACE);
    RpAtomicSetFrame(out->atomic, frame);
    // A new reference starts silent, with no particles, until StartEmitting.
    StopEmitting(out);
    return true;
}

// Null when the emitter has no tank, as before RpPrtStdEmitterCreateTank succeeds.
RpAtomic* TankOf(const ParticleReference& reference) {
    const RpPrtStdEmitterPTank* tank = RpPrtStdEmitterGetPTank(reference.emitter);
    return tank != nullptr ? tank->pTank : nullptr;
}

// Only sets the emit flag; this call emits nothing itself.
void StartEmitting(ParticleReference* reference) { reference->emitter->flag |= rpPRTSTDEMITTERFLAGEMIT; }

void StopEmitting(ParticleReference* reference) {
    RpPrtStdEmitter* emitter = reference->emitter;
    emitter->flag &= ~static_cast<RwUInt32>(rpPRTSTDEMITTERFLAGEMIT);
    // Clearing the flag stops new particles, and zeroing the tank count and destroying every
    // active batch removes those already out; the loop ends only because each destroy takes the
    // head batch off activeBatch.
    if (RpPrtStdEmitterPTank* tank = RpPrtStdEmitterGetPTank(emitter)) tank->numPrt = 0;
    while (emitter->activeBatch != nullptr) RpPrtStdParticleBatchDestroy(emitter->activeBatch);
}

void ReleaseReference(ParticleReference* reference) {
    if (reference->atomic == nullptr) return;
    if (reference->emitter != nullptr) {
        StopEmitting(reference);
        RpPrtStdEmitterStandard* s = RpPrtStdEmitterGetStandard(reference->emitter);
        if (s->texture != nullptr) RwTextureDestroy(s->texture);
        s->texture = nullptr;
    }
    // The frame is read before the atomic is destroyed, since it cannot be asked for afterwards,
    // and is destroyed last.
    RwFrame* frame = RpAtomicGetFrame(reference->atomic);
    RpAtomicDestroy(reference->atomic);
    if (frame != nullptr) RwFrameDestroy(frame);
    *reference = ParticleReference();
}

// Null on failure, with out released. On success out holds only the two classes, which
// ReleaseEmitter frees without touching the clump's atomic.
RpClump* MakeEmitterClump(const EmitterDescription& description, RwTexture* texture, ParticleEmitter* out) {
    if (!MakeEmitter(description, texture, out)) return nullptr;
    RpClump* clump = RpClumpCreate();
    RwFrame* frame = RwFrameCreate();
    if (clump == nullptr || frame == nullptr) {
        if (clump != nullptr) RpClumpDestroy(clump);
        if (frame != nullptr) RwFrameDestroy(frame);
        ReleaseEmitter(out);
        return nullptr;
    }
    RpClumpSetFrame(clump, frame);
    RpAtomicSetFrame(out->atomic, frame);
    RpClumpAddAtomic(clump, out->atomic);
    out->atomic = nullptr;  // the clump's now
    return clump;
}

std::string EffectFileText(const EmitterDescription& d) {
    std::string text;
    // Sections are separated by one blank line, with none before the first ("[PARTICLE_COLOUR]\n",
    // then "\n[MAX_PARTICLES]\n"), and each key is written as "name = value".
    auto section = [&](const char* name) { text += std::string(text.empty() ? "" : "\n") + "[" + name + "]\n"; };
    auto key = [&](const char* name, const std::string& value) { text += std::string(name) + " = " + value + "\n"; };
    section("PARTICLE_COLOUR");
    key("useTextureColour", d.useTextureColour ? "true" : "false");
    // The four channels are read as consecutive RwReal values from red onward, so the colour type
    // must keep red, green, blue and alpha in that order with no gaps.
    const RwReal* start = &d.startColour.red;
    const RwReal* end = &d.endColour.red;
    const char* channels[4] = {"Red", "Green", "Blue", "Alpha"};
    for (int i = 0; i < 4; ++i) key(("prtStartCol" + std::string(channels[i])).c_str(), Real(start[i]));
    for (int i = 0; i < 4; ++i) key(("prtEndCol" + std::string(channels[i])).c_str(), Real(end[i]));
    section("MAX_PARTICLES");
    key("maxPrt", std::to_string(d.maxParticles));
    section("EMITTER_SIZE");
    key("emtSizeX", Real(d.emitterSize.x));
    key("emtSizeY", Real(d.emitterSize.y));
    key("emtSizeZ", Real(d.emitterSize.z));
    section("PARTICLE_EMISSION");
    key("emtPrtEmit", std::to_string(d.perEmission));
    key("emtPrtEmitBias", std::to_string(d.perEmissionBias));
    key("emtEmitGap", Real(d.gap));
    key("emtEmitGapBias", Real(d.gapBias));
    section("PARTICLE_LIFE");
    key("prtLife", Real(d.life));
    key("prtLifeBias", Real(d.lifeBias));
    section("INITIAL_VELOCITY");
    key("prtInitVel", Real(d.speed));
    key("prtInitVelBias", Real(d.speedBias));
    section("INITIAL_DIRECTION");
    key("prtInitDirX", Real(d.direction.x));
    key("prtInitDirY", Real(d.direction.y));
    key("prtInitDirZ", Real(d.direction.z));
    key("prtInitDirBiasX", Real(d.directionBias.x));
    key("prtInitDirBiasY", Real(d.directionBias.y));
    key("prtInitDirBiasZ", Real(d.directionBias.z));
    section("FORCE");
    key("forceX", Real(d.force.x));
    key("forceY", Real(d.force.y));
    key("forceZ", Real(d.force.z));
    section("PARTICLE_SIZE");
    key("prtStartSizeX", Real(d.startSize.x));
    key("prtStartSizeY", Real(d.startSize.y));
    key("prtStartSizeBiasX", Real(d.startSizeBias.x));
    key("prtStartSizeBiasY", Real(d.startSizeBias.y));
    key("prtEndSizeX", Real(d.endSize.x));
    key("prtEndSizeY", Real(d.endSize.y));
    key("prtEndSizeBiasX", Real(d.endSizeBias.x));
    key("prtEndSizeBiasY", Real(d.endSizeBias.y));
    section("EMITTER_ROTATE");
    key("emtAutoRotate", d.autoRotate ? "true" : "false");
    key("emtRotateX", Real(d.rotate.x));
    key("emtRotateY", Real(d.rotate.y));
    key("emtRotateZ", Real(d.rotate.z));
    section("TEXTURE");
    // Always written false; only the texture name comes from the description.
    key("themeDependant", "false");
    key("texture", d.texture);
    return text;
}

}  // namespace particlewriter
