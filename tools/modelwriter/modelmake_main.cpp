// modelmake: turns model texts (format in tools/modelwriter/ModelText.h) into model files and
// their clips.
//
//   modelmake INPUT.txt OUTPUT.rws [INPUT.txt OUTPUT.rws ...]
//
// Each OUTPUT.rws holds the table of contents and the clump (and, for a model with `morphs`, its
// delta-morph animations); each clip is written beside it as
// OUTPUT_animations/<clip name>.rws (name the clips so that they sort into their numbers). Many
// pairs share one start of the engine, which is most of a model's cost. Every text is read
// before anything is written, and every file is written under a temporary name and renamed into
// place, so bad input writes nothing and a failure leaves no half file. Exit status 0 on success,
// 1 on bad input (file and line named) or a failed write, 2 on bad usage.
#include <plat/Test.h>
#include <windows.h>

#include "engine/core/RwEngine.h"
#include "engine/world/RpDMorph.h"
#include "engine/world/RpHAnim.h"
#include "engine/world/RpSkin.h"
#include "engine/world/RpWorld.h"
#include "engine/world/RtAnim.h"
#include "tools/clumpwriter/AnimatedModels.h"
#include "tools/modelwriter/ModelText.h"
#include "tools/modelwriter/SaveFile.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace {

struct Job {
    std::string input;
    std::filesystem::path output;
    modelwriter::ModelText model;
};

// The model file and its clips' files, or false.
bool Build(const Job& job, std::vector<std::pair<std::filesystem::path, std::vector<uint8_t>>>& files) {
    RpClump* clump = modelwriter::BuildClump(job.model);
    if (clump == nullptr) {
        return false;
    }
    // A model whose build plays as delta morphs carries one animation for each of its atomics.
    RpDMorphAnimation* morph = job.model.morphs ? modelwriter::BuildMorphClip(job.model) : nullptr;
    if (job.model.morphs && morph == nullptr) {
        RpClumpDestroy(clump);
        return false;
    }
    const std::vector<const RpDMorphAnimation*> morphs(morph != nullptr ? job.model.parts.size() : 0, morph);
    files.push_back({job.output, clumpwriter::ModelFileBytes({clump}, morphs)});
    RpClumpDestroy(clump);
    if (morph != nullptr) RpDMorphAnimationDestroy(morph);
    std::filesystem::path clips = job.output;
    clips.replace_extension();
    clips += "_animations";
    for (const modelwriter::Clip& clip : job.model.clips) {
        RtAnimAnimation* animation = modelwriter::BuildClip(job.model, clip);
        if (animation == nullptr) {
            return false;
        }
        files.push_back({clips / (clip.name + ".rws"), clumpwriter::AnimationFileBytes(animation)});
        RtAnimAnimationDestroy(animation);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc % 2 != 1) {
        std::fprintf(stderr, "usage: modelmake INPUT.txt OUTPUT.rws [INPUT.txt OUTPUT.rws ...]\n");
        return 2;
    }
    std::vector<Job> jobs;
    for (int i = 1; i + 1 < argc; i += 2) {
        Job job{argv[i], argv[i + 1], {}};
        std::ifstream file(job.input, std::ios::binary);
        if (!file) {
            std::fprintf(stderr, "modelmake: cannot read %s\n", job.input.c_str());
            return 1;
        }
        std::ostringstream text;
        text << file.rdbuf();
        modelwriter::TextError error;
        if (!modelwriter::ParseModelText(text.str(), job.model, error)) {
            std::fprintf(stderr, "%s:%d: %s\n", job.input.c_str(), error.line, error.reason.c_str());
            return 1;
        }
        jobs.push_back(std::move(job));
    }

    // The engine draws nothing here: the recording device over a headless window is enough.
    HWND window = plat::OpenHeadlessWindow(1024, 768);
    RwEngineOpenParams params = {&window};
    if (!RwEngineInit(nullptr, 0, 0) || !RpWorldPluginAttach() || !RpSkinPluginAttach() || !RtAnimPluginAttach() ||
        !RpHAnimPluginAttach() || !RpDMorphPluginAttach() || !RwEngineOpen(&params) || !RwEngineStart()) {
        std::fprintf(stderr, "modelmake: the engine did not start\n");
        return 1;
    }
    std::vector<std::pair<std::filesystem::path, std::vector<uint8_t>>> files;
    const Job* failed = nullptr;
    for (const Job& job : jobs) {
        if (failed == nullptr && !Build(job, files)) {
            failed = &job;
        }
    }
    RwEngineStop();
    RwEngineClose();
    RwEngineTerm();
    for (const auto& [path, bytes] : files) {
        std::error_code made;
        if (failed == nullptr) {
            std::filesystem::create_directories(path.parent_path(), made);
        }
        if (failed == nullptr && (made || !modelwriter::SaveReplacing(path, bytes))) {
            std::fprintf(stderr, "modelmake: could not write %s\n", path.string().c_str());
            return 1;
        }
    }
    if (failed != nullptr) {
        std::fprintf(stderr, "modelmake: could not build %s\n", failed->input.c_str());
        return 1;
    }
    return 0;
}
