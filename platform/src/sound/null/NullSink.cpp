// The null sink: no device. System::update mixes up to the clock (real or virtual), 48 frames
// per millisecond, and hands the samples to the capture of plat/Test.h.
#include "sound/core/SoundCore.h"

#include <plat/Test.h>

namespace plat {

namespace {

struct NullState {
    uint64_t start = 0;
    uint64_t mixed = 0;  // frames
    std::vector<float> buffer;
};

bool Open(SystemCore& system) {
    NullState* state = new NullState;
    state->start = NowNanoseconds();
    state->buffer.resize(2 * kMixBufferFrames);
    system.sinkState = state;
    return true;
}

void Close(SystemCore& system) {
    delete static_cast<NullState*>(system.sinkState);
    system.sinkState = nullptr;
}

void NoLock(SystemCore&) {}  // mixed on the caller's thread

void Update(SystemCore& system) {
    NullState& state = *static_cast<NullState*>(system.sinkState);
    const uint64_t now = NowNanoseconds();
    const uint64_t target = now > state.start ? (now - state.start) * 48 / 1000000 : 0;
    while (state.mixed < target) {
        const uint64_t left = target - state.mixed;
        const int frames = left < kMixBufferFrames ? static_cast<int>(left) : kMixBufferFrames;
        MixSystem(system, state.buffer.data(), frames);
        CaptureSamples(state.buffer.data(), frames);
        state.mixed += static_cast<uint64_t>(frames);
    }
}

}  // namespace

const SoundSink g_soundNull = {"null", Open, Close, NoLock, NoLock, Update};

}  // namespace plat
