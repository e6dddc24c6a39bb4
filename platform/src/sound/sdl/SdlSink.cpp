// The SDL sink: an SDL2 audio device at 48 kHz float stereo with 1,024-frame buffers, mixed in
// SDL's audio thread. The core's calls hold the device lock around what the mixer reads.
#include "sound/core/SoundCore.h"

#include <SDL.h>

namespace plat {

namespace {

struct SdlState {
    SDL_AudioDeviceID device = 0;
};

void Callback(void* user, Uint8* stream, int length) {
    SystemCore& system = *static_cast<SystemCore*>(user);
    MixSystem(system, reinterpret_cast<float*>(stream), length / static_cast<int>(2 * sizeof(float)));
}

bool Open(SystemCore& system) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        LogSound("sdl sink", std::string("no audio: ") + SDL_GetError());
        return false;
    }
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = kMixRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = kMixBufferFrames;
    want.callback = Callback;
    want.userdata = &system;
    SDL_AudioSpec have;
    // No changes allowed: SDL converts to whatever the device takes.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
        LogSound("sdl sink", std::string("no device: ") + SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    SdlState* state = new SdlState;
    state->device = device;
    system.sinkState = state;
    LogSound("sdl sink", std::string("opened on ") + SDL_GetCurrentAudioDriver());
    SDL_PauseAudioDevice(device, 0);
    return true;
}

void Close(SystemCore& system) {
    SdlState* state = static_cast<SdlState*>(system.sinkState);
    SDL_CloseAudioDevice(state->device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    delete state;
    system.sinkState = nullptr;
}

void Lock(SystemCore& system) { SDL_LockAudioDevice(static_cast<SdlState*>(system.sinkState)->device); }
void Unlock(SystemCore& system) { SDL_UnlockAudioDevice(static_cast<SdlState*>(system.sinkState)->device); }
void Update(SystemCore&) {}  // the device pulls

}  // namespace

const SoundSink g_soundSdl = {"sdl", Open, Close, Lock, Unlock, Update};

}  // namespace plat
