// Loading a theme's models from the built tree (<build>/data/) as the game's model loader does:
// count the clumps and delta morphs (from the table of contents when the file has one, else by
// walking its chunks twice: the search for a table, then the count), then read every object;
// with the theme's texture dictionaries. Beside it the same models written without their tables
// of contents, in one run: the table should make the set-up at most 0.8 x the walk. Each model
// set is the theme's whole folder and the characters, a superset of what its first level asks.
// The copies without tables lie in the build folder while the benchmark runs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/RtFSManager.h"
#include "engine/core/RtWinFS.h"
#include "engine/core/RwStream.h"
#include "engine/core/RwTexDictionaryStream.h"
#include "engine/core/RwTexture.h"
#include "engine/world/RpClump.h"
#include "engine/world/RpDMorph.h"
#include "engine/world/RtAnim.h"
#include "tests/support/AnimationFixture.h"
#include "tests/support/StartedEngine.h"

namespace {

namespace fs = std::filesystem;
const fs::path kBuild = WOOLRUN_BUILD_DIR;
const fs::path kData = kBuild / "data";

// The engine's file system, rooted at the build folder as the game is: paths are relative to it.
struct FileSystem {
    FileSystem() {
        ok = RtFSManagerOpen(-1);
        RtFileSystem* unc = ok ? RtWinFSCreate(20, (kBuild.string() + "\\").c_str(), "unc") : nullptr;
        ok = unc != nullptr && RtFSManagerRegister(unc);
        if (ok) RtFSManagerSetDefaultFileSystem(unc);
    }
    ~FileSystem() { RtFSManagerClose(); }
    bool ok = false;
};

std::string Relative(const std::string& path) { return fs::relative(path, kBuild).generic_string(); }

struct Counts {
    RwUInt32 clumps = 0;
    RwUInt32 morphs = 0;
};

bool Walk(const std::string& path, Counts& counts) {
    RwStream* stream = RwStreamOpen(rwSTREAMFILENAME, rwSTREAMREAD, Relative(path).c_str());
    if (stream == nullptr) return false;
    RwChunkHeaderInfo info;
    while (RwStreamReadChunkHeaderInfo(stream, &info)) {
        counts.clumps += info.type == rwID_CLUMP ? 1 : 0;
        counts.morphs += info.type == rwID_DMORPHANIMATION ? 1 : 0;
        if (RwStreamSkip(stream, info.length) == nullptr) break;
    }
    RwStreamClose(stream, nullptr);
    return true;
}

// The loader's count: the table of contents, or (without one) a walk after the failed search.
bool Count(const std::string& path, Counts& counts) {
    RwStream* stream = RwStreamOpen(rwSTREAMFILENAME, rwSTREAMREAD, Relative(path).c_str());
    if (stream == nullptr) return false;
    if (RwStreamFindChunk(stream, rwID_TOC, nullptr, nullptr)) {
        RtTableOfContents* toc = RtTableOfContentsStreamRead(stream);
        RwStreamClose(stream, nullptr);
        if (toc == nullptr) return false;
        for (RwUInt32 i = 0; i < toc->numEntries; ++i) {
            const RwUInt32 type = RtTableOfContentsGetEntry(toc, static_cast<RwInt32>(i))->id;
            counts.clumps += type == rwID_CLUMP ? 1 : 0;
            counts.morphs += type == rwID_DMORPHANIMATION ? 1 : 0;
        }
        RtTableOfContentsDestroy(toc);
        return true;
    }
    RwStreamClose(stream, nullptr);
    return Walk(path, counts);
}

// Reads every clump and delta morph of the file after those already read, into arrays sized by
// the count; false when the file holds other than it counted.
bool Load(const std::string& path, std::vector<RpClump*>& clumps, std::vector<RpDMorphAnimation*>& morphs) {
    Counts counts;
    if (!Count(path, counts)) return false;
    counts.clumps += static_cast<RwUInt32>(clumps.size());
    counts.morphs += static_cast<RwUInt32>(morphs.size());
    clumps.reserve(counts.clumps);
    morphs.reserve(counts.morphs);
    RwStream* stream = RwStreamOpen(rwSTREAMFILENAME, rwSTREAMREAD, Relative(path).c_str());
    if (stream == nullptr) return false;
    RwChunkHeaderInfo info;
    bool ok = true;
    while (ok && RwStreamReadChunkHeaderInfo(stream, &info)) {
        if (info.type == rwID_CLUMP) {
            RpClump* clump = RpClumpStreamRead(stream);
            ok = clump != nullptr;
            if (ok) clumps.push_back(clump);
        } else if (info.type == rwID_DMORPHANIMATION) {
            RpDMorphAnimation* morph = RpDMorphAnimationStreamRead(stream);
            ok = morph != nullptr;
            if (ok) morphs.push_back(morph);
        } else {
            ok = RwStreamSkip(stream, info.length) != nullptr;
        }
    }
    RwStreamClose(stream, nullptr);
    return ok && clumps.size() == counts.clumps && morphs.size() == counts.morphs;
}

struct ModelSet {
    std::vector<std::string> files;
    std::vector<std::string> dictionaries;
};

ModelSet ThemeSet(const std::string& theme) {
    ModelSet set;
    for (const fs::path& folder : {kData / "models" / theme, kData / "models/characters"}) {
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            const std::string parent = entry.path().parent_path().filename().string();
            const bool clip = parent.find("_animations") != std::string::npos;
            if (entry.is_regular_file() && entry.path().extension() == ".rws" && !clip) {
                set.files.push_back(entry.path().string());
            }
        }
    }
    set.dictionaries = {(kData / "texturedictionaries" / (theme + "pitxd.rws")).string(),
                        (kData / "texturedictionaries/particleeffectspitxd.rws").string()};
    return set;
}

// The same files without their tables of contents (the first chunk), in a folder of their own.
ModelSet WithoutTables(const ModelSet& set, const fs::path& folder) {
    ModelSet copy = set;
    fs::create_directories(folder);
    for (size_t i = 0; i < set.files.size(); ++i) {
        std::ifstream in(set.files[i], std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        size_t skip = 0;
        if (bytes.size() >= 12 && static_cast<unsigned char>(bytes[0]) == rwID_TOC) {
            skip = 12 + (static_cast<unsigned char>(bytes[4]) | static_cast<unsigned char>(bytes[5]) << 8 |
                         static_cast<unsigned char>(bytes[6]) << 16 | static_cast<size_t>(static_cast<unsigned char>(bytes[7])) << 24);
        }
        copy.files[i] = (folder / (std::to_string(i) + ".rws")).string();
        std::ofstream out(copy.files[i], std::ios::binary);
        out.write(bytes.data() + skip, static_cast<std::streamsize>(bytes.size() - skip));
    }
    return copy;
}

// One level's set-up: the dictionaries and every model; the objects are freed outside the timing.
bool SetUp(const ModelSet& set, benchmark::State* state, size_t* objects) {
    std::vector<RwTexDictionary*> dictionaries;
    for (const std::string& path : set.dictionaries) {
        RwStream* stream = RwStreamOpen(rwSTREAMFILENAME, rwSTREAMREAD, Relative(path).c_str());
        RwTexDictionary* d = stream != nullptr && RwStreamFindChunk(stream, rwID_PITEXDICTIONARY, nullptr, nullptr)
                                 ? RwTexDictionaryStreamRead(stream)
                                 : nullptr;
        if (stream != nullptr) RwStreamClose(stream, nullptr);
        if (d == nullptr) return false;
        dictionaries.push_back(d);
    }
    std::vector<RpClump*> clumps;
    std::vector<RpDMorphAnimation*> morphs;
    bool ok = true;
    for (const std::string& path : set.files) ok = ok && Load(path, clumps, morphs);
    if (state != nullptr) state->PauseTiming();
    *objects = clumps.size() + morphs.size();
    for (RpClump* c : clumps) RpClumpDestroy(c);
    for (RpDMorphAnimation* m : morphs) RpDMorphAnimationDestroy(m);
    for (RwTexDictionary* d : dictionaries) RwTexDictionaryDestroy(d);
    if (state != nullptr) state->ResumeTiming();
    return ok;
}

const char* const kThemes[] = {"farmtheme", "citytheme", "mountaintheme", "bushtheme"};

void LevelSetUp(benchmark::State& state, bool tables) {
    test::StartedEngine engine(test::AttachAnimationPlugins);
    FileSystem files;
    const std::string theme = kThemes[state.range(0)];
    const ModelSet with = ThemeSet(theme);
    const fs::path folder = kBuild / ("ModelSetLoad_bench-" + theme);
    const ModelSet set = tables ? with : WithoutTables(with, folder);
    // Both forms hold the same objects: counted and read first, outside the timing.
    size_t withObjects = 0, setObjects = 0;
    if (!engine.ok || !files.ok || with.files.empty() || !SetUp(with, nullptr, &withObjects) || !SetUp(set, nullptr, &setObjects) ||
        withObjects != setObjects) {
        state.SkipWithError("the theme's models do not load alike (build woolrun_data)");
        return;
    }
    for (auto _ : state) {
        size_t objects = 0;
        if (!SetUp(set, &state, &objects)) {
            state.SkipWithError("a model failed");
            break;
        }
    }
    state.counters["files"] = static_cast<double>(set.files.size());
    if (!tables) fs::remove_all(folder);
}

void WithTablesOfContents(benchmark::State& state) { LevelSetUp(state, true); }
void WithoutTablesOfContents(benchmark::State& state) { LevelSetUp(state, false); }

}  // namespace

BENCHMARK(WithTablesOfContents)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WithoutTablesOfContents)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
