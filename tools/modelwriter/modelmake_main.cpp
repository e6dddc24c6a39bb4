// modelmake: turns a model text (format in tools/modelwriter/ModelText.h) into a model file and
// its clips.
//
//   modelmake INPUT.txt OUTPUT.rws
//
// OUTPUT.rws holds the table of contents and the clump; each clip is written beside it as
// OUTPUT_animations/<clip name>.rws (name the clips so that they sort into their numbers). Every
// file is written under a temporary name and renamed into place, so a failure leaves no half
// file. Exit status 0 on success, 1 on bad input (file and line named, nothing written) or a
// failed write, 2 on bad usage.
#include <plat/Test.h>
#include <windows.h>

#include "engine/core/RwEngine.h"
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

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: modelmake INPUT.txt OUTPUT.rws\n");
        return 2;
    }
    const std::string input = argv[1];
    const std::filesystem::path output = argv[2];
    std::ifstream file(input, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "modelmake: cannot read %s\n", input.c_str());
        return 1;
    }
    std::ostringstream text;
    text << file.rdbuf();
    modelwriter::ModelText model;
    modelwriter::TextError error;
    if (!modelwriter::ParseModelText(text.str(), model, error)) {
        std::fprintf(stderr, "%s:%d: %s\n", input.c_str(), error.line, error.reason.c_str());
        return 1;
    }

    // The engine draws nothing here: the recording device over a headless window is enough.
    HWND window = plat::OpenHeadlessWindow(1024, 768);
    RwEngineOpenParams params = {&window};
    if (!RwEngineInit(nullptr, 0, 0) || !RpWorldPluginAttach() || !RpSkinPluginAttach() || !RtAnimPluginAttach() ||
        !RpHAnimPluginAttach() || !RwEngineOpen(&params) || !RwEngineStart()) {
        std::fprintf(stderr, "modelmake: the engine did not start\n");
        return 1;
    }
    bool ok = true;
    std::vector<std::pair<std::filesystem::path, std::vector<uint8_t>>> files;
    if (RpClump* clump = modelwriter::BuildClump(model)) {
        files.push_back({output, clumpwriter::ModelFileBytes({clump}, {})});
        RpClumpDestroy(clump);
    } else {
        ok = false;
    }
    std::filesystem::path clips = output;
    clips.replace_extension();
    clips += "_animations";
    for (const modelwriter::Clip& clip : model.clips) {
        RtAnimAnimation* animation = ok ? modelwriter::BuildClip(model, clip) : nullptr;
        ok = animation != nullptr;
        if (ok) {
            files.push_back({clips / (clip.name + ".rws"), clumpwriter::AnimationFileBytes(animation)});
            RtAnimAnimationDestroy(animation);
        }
    }
    RwEngineStop();
    RwEngineClose();
    RwEngineTerm();
    std::error_code made;
    if (ok && !model.clips.empty()) {
        std::filesystem::create_directories(clips, made);
    }
    for (const auto& [path, bytes] : files) {
        ok = ok && !made && modelwriter::SaveReplacing(path, bytes);
    }
    if (!ok) {
        std::fprintf(stderr, "modelmake: could not write %s\n", output.string().c_str());
        return 1;
    }
    return 0;
}
