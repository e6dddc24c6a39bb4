// The per-frame CLevel::Update of a 32 x 18 level whose four pens let out 100 sheep (white and
// black) onto ledges, drops, a ladder, water and a goal, at 1/60 s: for the first level of the
// process, and for the same level after 100 earlier loads of it. The entities' ids come from
// program-wide counters that every load advances, so a frame that cost more after many loads
// would show the level's work growing with the levels loaded before. Both runs play the same
// frames, and their sheep must come out the same (the second run fails otherwise) before the
// times are compared. Beside them, the level load, with reading the level file as its peer.
//
// The benchmarks run in the order they are registered: the first level must be the first load.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/CWoolrun.h"
#include "game/characters/CBlackSheep.h"
#include "game/level/CLevel.h"
#include "game/characters/CSheep.h"
#include "tests/bench/HundredSheepLevel.h"
#include "tests/bench/Smoke.h"
#include "tests/support/SimulationHarness.h"

namespace {

constexpr float kDt = 1.0f / 60.0f;
constexpr int64_t kFrames = 600;     // timed frames: 10 s of play
constexpr int kEarlierLoads = 100;
const char kName[] = "bench.wnl";

using bench::kWarmUp;

// A level host outside GoogleTest: the simulation harness's set-up, load and frames.
class Host : public testsupport::SimulationTest {
public:
    Host() { SetUp(); }
    ~Host() override { TearDown(); }
    void TestBody() override {}

    bool Ready() const { return m_pApplication != nullptr && !HasFailure(); }
    bool LoadLevel() { return LoadScenario(bench::kHundredSheepLevel, kName); }
    bool LoadAgain() { return Load(kName); }
    void Play(float seconds) { Run(kDt, seconds); }
    CLevel* Current() const { return Level(); }

    // Every released sheep's state and position, and the tallies.
    std::string Sheep() const {
        const testsupport::SimulationReport report = Report();
        std::string out = std::to_string(report.released.white) + "/" + std::to_string(report.released.black) +
                          " saved " + std::to_string(report.saved.white) + "/" + std::to_string(report.saved.black) +
                          " dead " + std::to_string(report.dead.white) + "/" + std::to_string(report.dead.black) + "\n";
        auto add = [&out](const CSheep* sheep) {
            const CCharacter::State* state = sheep->GetCurrentState();
            const RwV3d* p = sheep->GetPosition();
            char line[128];
            std::snprintf(line, sizeof(line), "%s %a %a %a\n", state != nullptr ? state->GetName().c_str() : "-",
                          p->x, p->y, p->z);
            out += line;
        };
        for (uint32_t i = 0; Level()->GetWhiteSheep(i) != nullptr; ++i) add(Level()->GetWhiteSheep(i));
        for (uint32_t i = 0; Level()->GetBlackSheep(i) != nullptr; ++i) add(Level()->GetBlackSheep(i));
        return out;
    }
};

Host* TheHost() {
    static Host* host = new Host();  // lives as long as the process: the first load is the process's
    return host;
}

std::string g_firstSheep;  // after the first level's timed frames

// Loads the level (after `earlier` loads of it), lets out the sheep and times kFrames updates.
// The sheep afterwards go to `sheep`.
void TimeFrames(benchmark::State& state, int earlier, std::string* sheep) {
    Host* host = TheHost();
    if (!host->Ready()) {
        state.SkipWithError("the application did not start");
        return;
    }
    for (int i = 0; i < earlier; ++i) {
        if (!host->LoadLevel()) {
            state.SkipWithError("an earlier load failed");
            return;
        }
    }
    if (!host->LoadLevel()) {
        state.SkipWithError("the level did not load");
        return;
    }
    host->Play(kWarmUp);
    CLevel* level = host->Current();
    // Each frame is timed as well: one run cannot be repeated (the first level is the first only
    // once), and on a shared machine the median frame is what a preempted frame cannot move.
    std::vector<double> frames;
    frames.reserve(static_cast<size_t>(kFrames));
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        level->Update(kDt);
        frames.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::nth_element(frames.begin(), frames.begin() + static_cast<long>(frames.size() / 2), frames.end());
    state.counters["median_us"] = frames.empty() ? 0.0 : frames[frames.size() / 2];
    *sheep = host->Sheep();
    state.counters["released"] = static_cast<double>(level->GetNumActiveWhiteSheep() + level->GetNumActiveBlackSheep());
    state.counters["saved"] = static_cast<double>(level->GetNumWhiteSheepSaved() + level->GetNumBlackSheepSaved());
    state.counters["dead"] = static_cast<double>(level->GetNumWhiteSheepDead() + level->GetNumBlackSheepDead());
}

void LevelUpdateFirstLevel(benchmark::State& state) { TimeFrames(state, 0, &g_firstSheep); }

void LevelUpdateAfter100Loads(benchmark::State& state) {
    std::string sheep;
    TimeFrames(state, kEarlierLoads, &sheep);
    if (g_firstSheep.empty() || sheep != g_firstSheep) {
        state.SkipWithError("the sheep came out differently from the first level's");
    }
}

void LevelLoad(benchmark::State& state) {
    Host* host = TheHost();
    if (!host->Ready() || !host->LoadLevel()) {
        state.SkipWithError("the level did not load");
        return;
    }
    for (auto _ : state) {
        if (!host->LoadAgain()) {
            state.SkipWithError("a load failed");
            break;
        }
    }
}

// The peer: the level file's bytes read from disk.
void LevelFileRead(benchmark::State& state) {
    Host* host = TheHost();
    if (!host->Ready() || !host->LoadLevel()) {
        state.SkipWithError("the level did not load");
        return;
    }
    const std::string path = std::string("data/levels/") + kName;
    size_t bytes = 0;
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        const std::vector<char> read((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        bytes = read.size();
        benchmark::DoNotOptimize(read.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

}  // namespace

BENCHMARK(LevelUpdateFirstLevel)->Iterations(bench::Iterations(kFrames))->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(LevelUpdateAfter100Loads)->Iterations(bench::Iterations(kFrames))->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(LevelLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LevelFileRead)->Unit(benchmark::kMicrosecond)->UseRealTime();
