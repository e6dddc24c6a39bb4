// The core of the sound layer: systems, sounds, voices, groups and the mixer. It reaches an
// output only through SoundSink, and decoders only through decode/Decode.h.
#pragma once
#include <fmod.hpp>

#include "sound/decode/Decode.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat {

constexpr int kMixRate = 48000;          // frames per second, float stereo
constexpr int kMixBufferFrames = 1024;   // the SDL device's buffer
constexpr uint64_t kMaxDecodedBytes = 64ull << 20;

struct SystemCore;

// One output. open/close run on the game's thread; the core mixes from inside the sink (the
// audio thread for "sdl", System::update for "null") and holds lock/unlock around its state.
struct SoundSink {
    const char* name;
    bool (*open)(SystemCore& system);  // false: the core falls back to "null" with a log line
    void (*close)(SystemCore& system);
    void (*lock)(SystemCore& system);
    void (*unlock)(SystemCore& system);
    void (*update)(SystemCore& system);  // called by System::update
};
extern const SoundSink g_soundNull, g_soundSdl;

struct SoundCore : FMOD::Sound {
    SystemCore* system = nullptr;
    std::string stem;  // file name without folder and extension: the event log's name
    int id = 0;
    FMOD_MODE mode = 0;
    float minDistance = 1.0f;
    float maxDistance = 10000.0f;
    // A sound: the whole file decoded once. A stream: the file's bytes, decoded while mixed.
    int channels = 1;
    int rate = kMixRate;
    std::vector<float> samples;  // interleaved
    uint64_t frames = 0;
    bool stream = false;
    std::vector<unsigned char> bytes;
    StreamDecoderPtr decoder;  // the stream's one voice decodes through this
    std::vector<float> window;  // decoded frames from the voice's cursor frame 0 on
    bool streamDone = false;    // the decoder reached the end (and the voice does not loop)
};

struct GroupCore : FMOD::ChannelGroup {
    SystemCore* system = nullptr;
    std::string name;
    float volume = 1.0f;
};

// A voice: one slot of the channel table. Its generation changes whenever it ends, so the
// ChannelCore handles given out for an older play no longer reach it.
struct Voice {
    uint32_t generation = 0;
    bool active = false;
    SoundCore* sound = nullptr;
    GroupCore* group = nullptr;
    bool paused = false;
    bool loop = false;
    float volume = 1.0f;
    FMOD_VECTOR position{0.0f, 0.0f, 0.0f};
    uint64_t cursor = 0;  // 32.32 fixed point, in source frames (a stream's: in its window)
};

struct ChannelCore : FMOD::Channel {
    uint64_t systemSerial = 0;
    int slot = 0;
    uint32_t generation = 0;
};

struct SystemCore : FMOD::System {
    uint64_t serial = 0;
    const SoundSink* sink = nullptr;
    void* sinkState = nullptr;
    bool initialised = false;
    std::vector<Voice> voices;
    std::vector<SoundCore*> sounds;
    std::vector<GroupCore*> groups;
    FMOD_VECTOR listener{0.0f, 0.0f, 0.0f};
    FMOD_VECTOR forward{0.0f, 0.0f, 1.0f};
    FMOD_VECTOR up{0.0f, 1.0f, 0.0f};
    float rolloffScale = 1.0f;
    int nextSoundId = 1;
    std::string lastListener;  // the listener's last log line: one line per change
};

// Mixes `frames` stereo frames into `out` (interleaved, overwritten). Called by a sink with the
// lock held.
void MixSystem(SystemCore& system, float* out, int frames);

// The event log and the captured output (plat/Test.h).
void SoundEvent(const std::string& line);
void LogSound(const char* where, const std::string& what);
void CaptureSamples(const float* samples, int frames);

// Ends a voice: its handles go stale and the log says "end slot:generation stem".
void EndVoice(SystemCore& system, int slot);

}  // namespace plat
