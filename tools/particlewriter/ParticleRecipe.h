// Particle emitters for tests, seeds and benchmarks, made the way the game's effect objects make
// them: an emitter description (the keys of an effect file) becomes an emitter atomic with its
// classes, and a reference clones it with a tank of its own. EffectFileText writes the same
// description as an effect file.
#pragma once

#include <string>

#include "engine/core/RwTexture.h"
#include "engine/world/RpClump.h"
#include "engine/world/RpPrtStd.h"

namespace particlewriter {

struct EmitterDescription {
    bool useTextureColour = false;  // classes 0x31/0x61, else 0x33/0x65
    RwInt32 maxParticles = 100;     // the effect file's maximum (standard word 1)
    RwInt32 perBatch = 100;         // the emitter's maximum per batch and its tank's
    RwV3d emitterSize = {0.0f, 0.0f, 0.0f};
    RwInt32 perEmission = 4;
    RwInt32 perEmissionBias = 0;
    RwReal gap = 0.5f;
    RwReal gapBias = 0.0f;
    RwReal life = 1.0f;
    RwReal lifeBias = 0.0f;
    RwReal speed = 10.0f;
    RwReal speedBias = 0.0f;
    RwV3d direction = {0.0f, 1.0f, 0.0f};
    RwV3d directionBias = {0.0f, 0.0f, 0.0f};
    RwV3d force = {0.0f, -10.0f, 0.0f};
    RwRGBAReal4 startColour = {255.0f, 0.0f, 0.0f, 255.0f};
    RwRGBAReal4 endColour = {55.0f, 0.0f, 200.0f, 55.0f};
    RwV2d startSize = {2.0f, 2.0f};
    RwV2d startSizeBias = {0.0f, 0.0f};
    RwV2d endSize = {4.0f, 4.0f};
    RwV2d endSizeBias = {0.0f, 0.0f};
    bool autoRotate = false;
    RwV3d rotate = {0.0f, 0.0f, 0.0f};
    std::string texture = "grass";
};

// The effect object: the emitter atomic and its two counted classes.
struct ParticleEmitter {
    RpAtomic* atomic = nullptr;
    RpPrtStdEmitter* emitter = nullptr;
    RpPrtStdEmitterClass* emitterClass = nullptr;
    RpPrtStdParticleClass* particleClass = nullptr;
};
// An emitter atomic of the classes those masks make, its standard block as created.
bool MakeBareEmitter(RwUInt32 emitterMask, RwUInt32 particleMask, RwInt32 perBatch, ParticleEmitter* out);
// Fills the standard, colour and size blocks; the texture (may be null) is not referenced.
bool MakeEmitter(const EmitterDescription& description, RwTexture* texture, ParticleEmitter* out);
void ReleaseEmitter(ParticleEmitter* emitter);

// A clone of the emitter atomic with its tank (render states 5, 6, 1, update bit 0x10000000)
// on a frame at the position, emission off.
struct ParticleReference {
    RpAtomic* atomic = nullptr;
    RpPrtStdEmitter* emitter = nullptr;
};
bool MakeReference(const ParticleEmitter& source, const RwV3d& position, ParticleReference* out);
void StartEmitting(ParticleReference* reference);
// Emission off, every batch destroyed, the tank's count 0.
void StopEmitting(ParticleReference* reference);
// Stops, drops the clone's texture reference and destroys the clone with its frame.
void ReleaseReference(ParticleReference* reference);
// The clone's tank atomic (null before it has one).
RpAtomic* TankOf(const ParticleReference& reference);

// A clump of one frame holding the emitter's atomic: the clump owns the atomic, out keeps the
// classes (release them with ReleaseEmitter once the clump is destroyed).
RpClump* MakeEmitterClump(const EmitterDescription& description, RwTexture* texture, ParticleEmitter* out);

// While it lives, emitter atomics are written with that stream version and classes flag.
class ScopedEmitterStreamFormat {
public:
    ScopedEmitterStreamFormat(RwUInt32 version, bool withClasses) {
        RpPrtStdSetStreamWriteFormat(version, withClasses ? TRUE : FALSE);
    }
    ~ScopedEmitterStreamFormat() { RpPrtStdSetStreamWriteFormat(rpPRTSTDSTREAMVERSION, TRUE); }
    ScopedEmitterStreamFormat(const ScopedEmitterStreamFormat&) = delete;
    ScopedEmitterStreamFormat& operator=(const ScopedEmitterStreamFormat&) = delete;
};

// The description as an effect file, its sections and keys in the order the game reads them.
std::string EffectFileText(const EmitterDescription& description);

}  // namespace particlewriter
