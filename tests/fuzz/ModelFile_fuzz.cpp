// Feeds arbitrary bytes to the presentation layer's readers of its own files: the first byte
// chooses a model file (CModel::LoadModel: the table of contents, then the clumps and delta-morph
// clips it promises, however it lies), a clip of an animations folder (CModel::LoadAnimations)
// or a particle-effect file (CParticleEmitter::Initialise). Every model and emitter is released
// before the next input, so what a failed read leaves behind shows as a leak.
#include "engine/world/RpDMorph.h"
#include "engine/world/RpHAnim.h"
#include "engine/world/RpPTank.h"
#include "engine/world/RpPrtStd.h"
#include "engine/world/RpSkin.h"
#include "engine/world/RpWorld.h"
#include "engine/world/RtAnim.h"
#include "present/CModel.h"
#include "present/CParticleEmitter.h"
#include "tests/fuzz/FuzzEngine.h"

#include <cstdint>
#include <filesystem>

namespace {

bool Attach() {
    return RpWorldPluginAttach() && RpSkinPluginAttach() && RtAnimPluginAttach() && RpHAnimPluginAttach() &&
           RpDMorphPluginAttach() && RpPTankPluginAttach() && RpPrtStdPluginAttach();
}

bool Start() {
    if (!fuzz::StartEngineWithFiles(Attach)) return false;
    std::filesystem::create_directories("input_animations");
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    [[maybe_unused]] static const bool started = fuzz::MustStart(Start(), "ModelFile_fuzz");
    if (size < 1 || size > (1u << 20)) return 0;
    const uint8_t kind = data[0] % 3;
    ++data;
    --size;
    if (kind == 0) {
        const std::string path = fuzz::PutFile("input.rws", data, size);
        CModel model;
        if (model.LoadModel(path.c_str())) {
            fuzz::NoteRead();
            for (uint32_t i = 0; i < model.GetNumClumps(); ++i) {
                if (RpClump* clone = model.GetClumpClone(i)) RpClumpDestroy(clone);
            }
        }
    } else if (kind == 1) {
        fuzz::PutFile("input_animations/01.rws", data, size);
        CModel model;
        model.LoadAnimations("", "input");
    } else {
        const std::string path = fuzz::PutFile("input.ini", data, size);
        CParticleEmitter emitter;
        emitter.Initialise(path.c_str());
    }
    return 0;
}
