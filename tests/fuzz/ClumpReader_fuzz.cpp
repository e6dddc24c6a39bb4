// Feeds arbitrary clump chunks (header included) to the clump stream reader, with the world
// library, the animation plug-ins and the particle plug-ins (with the game's particle classes)
// attached and the fixture's two textures in the dictionary, so that stored texture names can be
// found. Whatever the bytes, a failed read leaves no atomic behind.
#include <cstdint>

#include "engine/core/RwError.h"
#include "engine/core/RwStream.h"
#include "engine/world/RpClump.h"
#include "engine/world/RpDMorph.h"
#include "engine/world/RpHAnim.h"
#include "engine/world/RpPTank.h"
#include "engine/world/RpPrtStd.h"
#include "engine/world/RpSkin.h"
#include "engine/world/RpCollision.h"
#include "engine/world/RpRandom.h"
#include "engine/world/RpUserData.h"
#include "engine/world/RpWorld.h"
#include "tests/fuzz/FuzzEngine.h"
#include "tools/clumpwriter/ModelFixtures.h"

namespace {

bool Attach() {
    return RpWorldPluginAttach() && RpRandomPluginAttach() && RpCollisionPluginAttach() &&
           RpUserDataPluginAttach() && RpPTankPluginAttach() && RpPrtStdPluginAttach() && RpSkinPluginAttach() &&
           RtAnimPluginAttach() && RpHAnimPluginAttach() && RpDMorphPluginAttach();
}

// The game's particle classes live for the run, so that streams naming them without their
// tables (classes flag 0) resolve.
bool MakeParticleClasses() {
    return RpPrtStdEmitterClassMake(0x33) != nullptr && RpPrtStdEmitterClassMake(0x31) != nullptr &&
           RpPrtStdParticleClassMake(0x65) != nullptr && RpPrtStdParticleClassMake(0x61) != nullptr;
}

bool Start() {
    return fuzz::StartEngineWith(Attach) && clumpwriter::MakeDictionaryTexture("grass") != nullptr &&
           clumpwriter::MakeDictionaryTexture("wool") != nullptr && MakeParticleClasses();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    [[maybe_unused]] static const bool started = fuzz::MustStart(Start(), "ClumpReader_fuzz");
    if (size > (1u << 20)) return 0;
    RwMemory memory = {const_cast<RwUInt8*>(data), static_cast<RwUInt32>(size)};
    RwStream* stream = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &memory);
    if (stream == nullptr) return 0;
    if (RwStreamFindChunk(stream, rwID_CLUMP, nullptr, nullptr)) {
        if (RpClump* clump = RpClumpStreamRead(stream)) {
            fuzz::NoteRead();
            RpClumpDestroy(clump);
        }
    }
    RwStreamClose(stream, nullptr);
    if (clumpwriter::CountUsedAtomics() != 0) __builtin_trap();
    RwError error;
    RwErrorGet(&error);
    return 0;
}
