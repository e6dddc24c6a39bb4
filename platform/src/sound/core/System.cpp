// Systems, sounds, channels and groups: validation, the channel table and the event log. The
// mixer (Mixer.cpp) runs in the sink; every change to what it reads is made under the sink's lock.
#include "sound/core/SoundCore.h"

#include <plat/Test.h>

#include "kernel/Paths.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <strings.h>

namespace plat {

namespace {

// SoundEvent drops the front line once the deque holds this many, so the log never grows past this
// count however long the run.
constexpr size_t kMaxEvents = 65536;          // a long headless run keeps only the latest lines
// Thirty times the largest sound of ours: anything longer is not one, and is refused unread.
constexpr uint64_t kMaxFileBytes = 16ull << 20;

// Process-wide state shared by every system. The shown code takes `mutex` only around events,
// recordEvents, listener, capture and captured, since EndVoice can log from inside the mixer.
struct SoundLayer {
    // System::init reads this. Empty picks "null" when headless and "sdl" otherwise, and any other
    // name makes init fail with FMOD_ERR_OUTPUT.
    std::string sinkChoice;  // "", "null" or "sdl"
    // The sink the last successful init settled on, after any fallback to "null".
    std::string sinkInUse;
    std::mutex mutex;        // events and capture: the audio thread writes them too
    std::deque<std::string> events;
    bool recordEvents = false;
    // Called from SoundEvent with `mutex` held, on whichever thread logged the line. It must not
    // call anything that takes `mutex` again, because std::mutex is not recursive.
    void (*listener)(const char* line) = nullptr;
    bool capture = false;
    std::vector<float> captured;
    // Serial to live system. WithVoice finds a handle's system here, so after System::release
    // erases the entry, that system's handles answer FMOD_ERR_INVALID_HANDLE. Serials only count
    // up, so a new system at a reused address never matches an old handle.
    std::map<uint64_t, SystemCore*> systems;
    uint64_t nextSerial = 1;
    // Channel handles live until the program exits, so a stale one can always answer. They are
    // made in large blocks: a play allocates nothing that outlives it.
    std::vector<std::unique_ptr<ChannelCore[]>> channelBlocks;
    size_t channelsUsed = 0;  // in the last block
};

SoundLayer& Layer() {
    static SoundLayer* layer = new SoundLayer;  // never destroyed: handles outlive static destruction
    return *layer;
}

// Handles per block. A new block is allocated only when the last one is full, and no block is ever
// freed.
constexpr size_t kChannelBlock = 65536;

// Hands out the next unused ChannelCore. Handles are never reused, so a stale one keeps its own
// serial, slot and generation and WithVoice can refuse it.
ChannelCore* NewChannelHandle() {
    SoundLayer& layer = Layer();
    if (layer.channelBlocks.empty() || layer.channelsUsed == kChannelBlock) {
        // A reallocation of the outer vector moves only the unique_ptrs. The blocks stay where
        // they are, so pointers already given to the game remain valid.
        layer.channelBlocks.reserve(layer.channelBlocks.size() + 16);
        layer.channelBlocks.emplace_back(new ChannelCore[kChannelBlock]);
        layer.channelsUsed = 0;
    }
    return &layer.channelBlocks.back()[layer.channelsUsed++];
}

// Formats with "%g", six significant digits: 0.5 gives "0.5", 1000000 gives "1e+06". Event lines
// carry this text.
std::string Number(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

// A null pointer passes because the callers treat null as "leave unchanged". Only the vectors
// actually given must have finite x, y and z.
bool Finite(const FMOD_VECTOR* v) {
    return v == nullptr || (std::isfinite(v->x) && std::isfinite(v->y) && std::isfinite(v->z));
}

std::string Vector(const FMOD_VECTOR& v) { return Number(v.x) + " " + Number(v.y) + " " + Number(v.z); }

// Slot 3 at generation 7 gives "3:7", the name channels have in every log line.
std::string ChannelName(int slot, uint32_t generation) {
    return std::to_string(slot) + ":" + std::to_string(generation);
}

// The lock the mixer honours, held for the life of the guard.
class Locked {
public:
    // Without a sink (before init, or after release or a failed init) the guard takes and releases
    // nothing.
    explicit Locked(SystemCore& system) : m_system(system) {
        if (m_system.sink != nullptr) {
            m_system.sink->lock(m_system);
        }
    }
    ~Locked() {
        if (m_system.sink != nullptr) {
            m_system.sink->unlock(m_system);
        }
    }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    SystemCore& m_system;
};

// These downcasts rely on every System, Sound and ChannelGroup passed in having been made by this
// layer, as SystemCore, SoundCore or GroupCore.
SystemCore* Core(FMOD::System* system) { return static_cast<SystemCore*>(system); }
SoundCore* Core(FMOD::Sound* sound) { return static_cast<SoundCore*>(sound); }
GroupCore* Core(FMOD::ChannelGroup* group) { return static_cast<GroupCore*>(group); }

// "C:\snd\door.open.wav" gives "door.open": the folder goes at the last / or \, then the text from
// the last dot. A name that starts with its only dot, such as ".wav", is kept whole.
std::string Stem(const char* path) {
    std::string name(path);
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) {
        name.erase(0, slash + 1);
    }
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) {
        name.erase(dot);
    }
    return name;
}

// Reads at most kMaxFileBytes. Each outcome maps to an FMOD code and a reason for the log, and
// Unreadable (or any other value) ends as "unreadable" with FMOD_ERR_FILE_NOTFOUND.
FMOD_RESULT ReadFile(const char* path, std::vector<unsigned char>& bytes, std::string& why) {
    switch (ReadRegularFile(NativePath(path), kMaxFileBytes, bytes)) {
        case FileRead::Read: return FMOD_OK;
        case FileRead::Missing: why = "file not found"; return FMOD_ERR_FILE_NOTFOUND;
        case FileRead::NotRegular: why = "not a regular file"; return FMOD_ERR_FILE_NOTFOUND;
        case FileRead::TooLarge: why = "file over 16 MB"; return FMOD_ERR_MEMORY;
        case FileRead::Unreadable: break;
    }
    why = "unreadable";
    return FMOD_ERR_FILE_NOTFOUND;
}

// A linear scan of the system's list. playSound uses it to refuse a sound that was released or
// belongs to another system.
bool OwnsSound(const SystemCore& system, const SoundCore* sound) {
    for (const SoundCore* s : system.sounds) {
        if (s == sound) {
            return true;
        }
    }
    return false;
}

// How loud a voice would be now: the least audible is stolen when the table is full.
float Audibility(const SystemCore& system, const Voice& v) {
    // The same group gain and inverse roll-off as the mixer, without panning, used only to rank
    // voices. For example, minDistance 1, distance 5 and rolloffScale 1 give 1 / (1 + 4) = 0.2.
    float gain = v.volume * (v.group != nullptr ? v.group->volume : 1.0f);
    if (v.sound != nullptr && (v.sound->mode & FMOD_3D) != 0) {
        const float dx = v.position.x - system.listener.x;
        const float dy = v.position.y - system.listener.y;
        const float dz = v.position.z - system.listener.z;
        const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
        const float minD = v.sound->minDistance;
        const float clamped = d < v.sound->maxDistance ? d : v.sound->maxDistance;
        if (clamped > minD) {
            gain *= minD / (minD + system.rolloffScale * (clamped - minD));
        }
    }
    return v.paused ? 0.0f : gain;  // a paused voice is heard by no one
}

// The voice a channel handle reaches, with the lock held, or an error code.
template <typename F>
FMOD_RESULT WithVoice(FMOD::Channel* channel, F&& f) {
    // The system lookup runs before the lock. Slot range, active and generation are then checked
    // under it, and `f` runs only if all pass, getting the name "slot:generation" and returning
    // the call's result.
    const ChannelCore* c = static_cast<ChannelCore*>(channel);
    SoundLayer& layer = Layer();
    auto found = layer.systems.find(c->systemSerial);
    if (found == layer.systems.end() || !found->second->initialised) {
        return FMOD_ERR_INVALID_HANDLE;  // its system is gone
    }
    SystemCore& system = *found->second;
    Locked lock(system);
    if (c->slot < 0 || static_cast<size_t>(c->slot) >= system.voices.size()) {
        return FMOD_ERR_INVALID_HANDLE;
    }
    Voice& v = system.voices[c->slot];
    if (!v.active || v.generation != c->generation) {
        return FMOD_ERR_INVALID_HANDLE;  // ended, stopped or stolen
    }
    return f(system, v, ChannelName(c->slot, c->generation));
}

// On any failure the unique_ptr deletes the half-built sound and *out stays null. No id is spent
// and only a "failed" event is logged.
FMOD_RESULT CreateSound(SystemCore& system, const char* path, FMOD_MODE mode, bool stream, FMOD::Sound** out) {
    const char* call = stream ? "createStream" : "createSound";
    if (out == nullptr || path == nullptr) {
        return FMOD_ERR_INVALID_PARAM;
    }
    *out = nullptr;
    std::unique_ptr<SoundCore> sound(new SoundCore);
    sound->system = &system;
    sound->stem = Stem(path);
    sound->mode = mode;
    std::string why;
    FMOD_RESULT result = ReadFile(path, sound->bytes, why);
    // A stream keeps its file bytes for the decoder. A WAV file asked for as a stream falls
    // through to the whole-file decode instead.
    if (result == FMOD_OK && stream && !IsWavFile(sound->bytes.data(), sound->bytes.size())) {
        sound->stream = true;
        sound->decoder = OpenStream(sound->bytes.data(), sound->bytes.size(), sound->channels, sound->rate, why);
        result = sound->decoder != nullptr ? FMOD_OK : FMOD_ERR_FORMAT;
    } else if (result == FMOD_OK) {
        Decoded decoded;
        result = DecodeWhole(sound->bytes.data(), sound->bytes.size(), decoded, why);
        // Once decoded, the file bytes are freed and the sound keeps only its float samples.
        sound->bytes.clear();
        sound->bytes.shrink_to_fit();
        sound->channels = decoded.channels;
        sound->rate = decoded.rate;
        sound->frames = decoded.frames;
        sound->samples = std::move(decoded.samples);
    }
    if (result != FMOD_OK) {
        LogSound(call, std::string(path) + ": " + why);
        SoundEvent(std::string(call) + " failed " + sound->stem);
        return result;
    }
    // Ids count up from 1 per system and only successful loads take one, so log lines name sounds
    // by load order.
    sound->id = system.nextSoundId++;
    SoundEvent(std::string(call) + " " + std::to_string(sound->id) + " " + sound->stem);
    Locked lock(system);
    system.sounds.push_back(sound.get());
    *out = sound.release();
    return FMOD_OK;
}

}  // namespace

// Nothing is kept, and the listener is not called, unless recording is on. The listener sees
// exactly the lines the log keeps.
void SoundEvent(const std::string& line) {
    SoundLayer& layer = Layer();
    std::lock_guard<std::mutex> guard(layer.mutex);
    if (!layer.recordEvents) {
        return;
    }
    if (layer.events.size() >= kMaxEvents) {
        layer.events.pop_front();
    }
    layer.events.push_back(line);
    if (layer.listener != nullptr) {
        layer.listener(line.c_str());
    }
}

void LogSound(const char* where, const std::string& what) {
    // The environment is read once, on the first call. Lines always go to the event log whatever
    // it holds.
    static const bool enabled = std::getenv("WOOLRUN_LOG") != nullptr;
    if (enabled) {
        std::fprintf(stderr, "[platform] %s - %s\n", where, what.c_str());
    }
    SoundEvent(std::string("log ") + where + " - " + what);
}

void CaptureSamples(const float* samples, int frames) {
    SoundLayer& layer = Layer();
    std::lock_guard<std::mutex> guard(layer.mutex);
    if (layer.capture) {
        layer.captured.insert(layer.captured.end(), samples, samples + 2 * static_cast<size_t>(frames));
    }
}

// The caller holds the lock: the mixer calls this from inside the sink, and the rest under Locked.
// An inactive slot is left alone, so ending twice logs once. The generation is not touched here;
// playSound raises it when it reuses the slot.
void EndVoice(SystemCore& system, int slot) {
    Voice& v = system.voices[slot];
    if (!v.active) {
        return;
    }
    v.active = false;
    // The stem is copied before the sound pointer is cleared, so the end line can still name it.
    const std::string stem = v.sound != nullptr ? v.sound->stem : std::string();
    v.sound = nullptr;
    v.group = nullptr;
    SoundEvent("end " + ChannelName(slot, v.generation) + " " + stem);
}

// --- plat/Test.h
void SelectSoundSink(const char* name) { Layer().sinkChoice = name != nullptr ? name : ""; }
std::string SoundSinkInUse() { return Layer().sinkInUse; }

std::vector<std::string> SoundEvents() {
    SoundLayer& layer = Layer();
    std::lock_guard<std::mutex> guard(layer.mutex);
    return std::vector<std::string>(layer.events.begin(), layer.events.end());
}

void RecordSoundEvents(bool on) {
    SoundLayer& layer = Layer();
    std::lock_guard<std::mutex> guard(layer.mutex);
    layer.recordEvents = on;
}

void SetSoundEventListener(void (*listener)(const char* line)) {
    SoundLayer& layer = Layer();
    std::lock_guard<std::mutex> guard(layer.mutex);
    layer.listener = listener;
}

void ClearSoundEvents() {
    SoundLayer& layer = Layer();
    std::lock_guard<std::mutex> guard(layer.mutex);
    layer.events.clear();
}

void CaptureSound(bool on) {
    SoundLayer& layer = Layer();
    std::lock_guard<std::mutex> guard(layer.mutex);
    layer.capture = on;
}

std::vector<float> CapturedSound() {
    SoundLayer& layer = Layer();
    std::lock_guard<std::mutex> guard(layer.mutex);
    return layer.captured;
}

// Clears only the chosen sink, the log and the capture. Systems, their serials, channel blocks and
// sinkInUse stay. shrink_to_fit gives the memory back between tests.
void ResetSoundLayer() {
    SoundLayer& layer = Layer();
    layer.sinkChoice.clear();
    std::lock_guard<std::mutex> guard(layer.mutex);
    layer.events.clear();
    layer.events.shrink_to_fit();
    layer.recordEvents = false;
    layer.listener = nullptr;
    layer.capture = false;
    layer.captured.clear();
    layer.captured.shrink_to_fit();
}

}  // namespace plat

namespace FMOD {

using plat::Core;
using plat::Locked;
using plat::Number;
using plat::SoundEvent;

// The new system is registered under a fresh serial but is not initialised: it has no voices until
// init, and playSound refuses it until then.
FMOD_RESULT System_Create(System** system) {
    if (system == nullptr) {
        return FMOD_ERR_INVALID_PARAM;
    }
    plat::SystemCore* core = new plat::SystemCore;
    plat::SoundLayer& layer = plat::Layer();
    core->serial = layer.nextSerial++;
    layer.systems[core->serial] = core;
    SoundEvent("System_Create");
    *system = core;
    return FMOD_OK;
}

FMOD_RESULT System::setPluginPath(const char* path) {
    if (path == nullptr) {
        return FMOD_ERR_INVALID_PARAM;
    }
    SoundEvent(std::string("setPluginPath ") + path);
    return FMOD_OK;
}

// Only the stems codec_wav and codec_mpeg with a .dll extension are accepted, case-insensitively.
// "plugins/CODEC_MPEG.DLL" yields handle 2, while "codec_wav.so" fails with
// FMOD_ERR_PLUGIN_MISSING.
FMOD_RESULT System::loadPlugin(const char* filename, unsigned int* handle, unsigned int priority) {
    (void)priority;
    if (filename == nullptr) {
        return FMOD_ERR_INVALID_PARAM;
    }
    // The decoders are built in: the two codec names load, and which one decodes a file is
    // decided by its content.
    const std::string stem = plat::Stem(filename);
    const bool wav = strcasecmp(stem.c_str(), "codec_wav") == 0;
    const bool mpeg = strcasecmp(stem.c_str(), "codec_mpeg") == 0;
    const char* dot = std::strrchr(filename, '.');
    if ((!wav && !mpeg) || dot == nullptr || strcasecmp(dot, ".dll") != 0) {
        plat::LogSound("loadPlugin", std::string(filename) + ": no such plug-in");
        SoundEvent(std::string("loadPlugin failed ") + filename);
        return FMOD_ERR_PLUGIN_MISSING;
    }
    if (handle != nullptr) {
        *handle = wav ? 1u : 2u;
    }
    SoundEvent(std::string("loadPlugin ") + filename);
    return FMOD_OK;
}

FMOD_RESULT System::setHardwareChannels(int min2d, int max2d, int min3d, int max3d) {
    SoundEvent("setHardwareChannels " + std::to_string(min2d) + " " + std::to_string(max2d) + " " +
               std::to_string(min3d) + " " + std::to_string(max3d));
    return FMOD_OK;
}

FMOD_RESULT System::setSoftwareChannels(int count) {
    SoundEvent("setSoftwareChannels " + std::to_string(count));
    return FMOD_OK;
}

FMOD_RESULT System::init(int maxChannels, FMOD_INITFLAGS flags, void* extraDriverData) {
    (void)extraDriverData;
    plat::SystemCore& s = *Core(this);
    // A second init and a count outside 1-4096 are refused. The table is sized before the sink
    // opens, so the voices the mixer walks already exist.
    if (s.initialised || maxChannels < 1 || maxChannels > 4096) {
        return FMOD_ERR_INVALID_PARAM;
    }
    s.voices.assign(static_cast<size_t>(maxChannels), plat::Voice());
    plat::SoundLayer& layer = plat::Layer();
    const std::string& choice = layer.sinkChoice;
    if (!choice.empty() && choice != "null" && choice != "sdl") {
        // Tests name a sink that does not exist to see a start without sound fail.
        plat::LogSound("System::init", "no sink named " + choice);
        return FMOD_ERR_OUTPUT;
    }
    // With no choice made, a headless run gets "null" and anything else gets "sdl".
    const bool useNull = choice == "null" || (choice.empty() && plat::IsHeadless());
    s.sink = useNull ? &plat::g_soundNull : &plat::g_soundSdl;
    if (!s.sink->open(s)) {
        // A machine without sound still starts the game.
        plat::LogSound("System::init", std::string("the ") + s.sink->name + " sink did not open; using the null sink");
        s.sink = &plat::g_soundNull;
        if (!s.sink->open(s)) {
            s.sink = nullptr;
            return FMOD_ERR_OUTPUT;
        }
    }
    // `initialised` is set only once a sink has opened. Until then update, playSound and WithVoice
    // refuse the system.
    layer.sinkInUse = s.sink->name;
    s.initialised = true;
    SoundEvent("init " + std::to_string(maxChannels) + " " + std::to_string(flags));
    SoundEvent(std::string("sink ") + s.sink->name);
    return FMOD_OK;
}

FMOD_RESULT System::set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale) {
    // Only the roll-off scale is stored. A negative scale could zero the roll-off denominator:
    // minDistance 1, distance 2 and scale -1 give 1 / (1 - 1).
    if (!std::isfinite(dopplerScale) || !std::isfinite(distanceFactor) || !std::isfinite(rolloffScale) ||
        rolloffScale < 0.0f) {
        return FMOD_ERR_INVALID_PARAM;
    }
    plat::SystemCore& s = *Core(this);
    {
        Locked lock(s);
        s.rolloffScale = rolloffScale;  // no Doppler; the distance factor is the game's 1.0
    }
    SoundEvent("set3DSettings " + Number(dopplerScale) + " " + Number(distanceFactor) + " " + Number(rolloffScale));
    return FMOD_OK;
}

FMOD_RESULT System::createChannelGroup(const char* name, ChannelGroup** group) {
    if (group == nullptr) {
        return FMOD_ERR_INVALID_PARAM;
    }
    plat::SystemCore& s = *Core(this);
    plat::GroupCore* g = new plat::GroupCore;
    g->system = &s;
    // A null name becomes "". The system owns the group until ChannelGroup::release or
    // System::release deletes it.
    g->name = name != nullptr ? name : "";
    {
        Locked lock(s);
        s.groups.push_back(g);
    }
    SoundEvent("createChannelGroup " + g->name);
    *group = g;
    return FMOD_OK;
}

FMOD_RESULT System::createSound(const char* path, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* info, Sound** sound) {
    (void)info;
    return plat::CreateSound(*Core(this), path, mode, false, sound);
}

FMOD_RESULT System::createStream(const char* path, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* info, Sound** sound) {
    (void)info;
    return plat::CreateSound(*Core(this), path, mode, true, sound);
}

FMOD_RESULT System::playSound(FMOD_CHANNELINDEX index, Sound* sound, bool paused, Channel** channel) {
    plat::SystemCore& s = *Core(this);
    plat::SoundCore* snd = Core(sound);
    if (channel != nullptr) {
        *channel = nullptr;
    }
    // Only FMOD_CHANNEL_FREE is accepted. *channel is nulled first, so every failure leaves the
    // caller no handle.
    if (index != FMOD_CHANNEL_FREE || channel == nullptr || !s.initialised || snd == nullptr) {
        return FMOD_ERR_INVALID_PARAM;
    }
    int slot = -1;
    uint32_t generation = 0;
    {
        Locked lock(s);
        if (!plat::OwnsSound(s, snd)) {
            return FMOD_ERR_INVALID_HANDLE;
        }
        if (snd->stream) {
            // A stream has one decoder: playing it again takes its channel.
            for (size_t i = 0; i < s.voices.size(); ++i) {
                // Its old voice ends, and the decoder is rewound and the window emptied, so the
                // new voice's cursor 0 is the stream's first frame.
                if (s.voices[i].active && s.voices[i].sound == snd) {
                    plat::EndVoice(s, static_cast<int>(i));
                }
            }
            if (!plat::RewindStream(*snd->decoder)) {
                plat::LogSound("playSound", snd->stem + ": the stream did not start again");
                return FMOD_ERR_FORMAT;
            }
            snd->window.clear();
            snd->streamDone = false;
        }
        // The first inactive slot wins, so free slots fill from the lowest index.
        for (size_t i = 0; i < s.voices.size() && slot < 0; ++i) {
            if (!s.voices[i].active) {
                slot = static_cast<int>(i);
            }
        }
        if (slot < 0) {
            // A full table: the least audible voice makes way.
            float quietest = 0.0f;
            // Every slot is active here. Strict < keeps the lowest index on a tie, and a paused
            // voice scores 0, so paused voices are taken first.
            for (size_t i = 0; i < s.voices.size(); ++i) {
                const float a = plat::Audibility(s, s.voices[i]);
                if (slot < 0 || a < quietest) {
                    slot = static_cast<int>(i);
                    quietest = a;
                }
            }
            plat::EndVoice(s, slot);
        }
        plat::Voice& v = s.voices[slot];
        // Voice() resets the generation to 0, so it is read first and restored one higher. Handles
        // of the slot's previous play then fail the generation check.
        generation = v.generation + 1;
        v = plat::Voice();
        v.generation = generation;
        v.active = true;
        v.sound = snd;
        v.paused = paused;
        // Looping starts from the sound's mode, and Channel::setMode can change it for this voice
        // alone.
        v.loop = (snd->mode & FMOD_LOOP_NORMAL) != 0;
    }
    // The handle is made after the lock is released. It records the slot and generation chosen
    // under the lock.
    plat::ChannelCore* handle = plat::NewChannelHandle();
    handle->systemSerial = s.serial;
    handle->slot = slot;
    handle->generation = generation;
    *channel = handle;
    SoundEvent("playSound " + std::to_string(snd->id) + " " + snd->stem + (paused ? " paused" : "") +
               " -> channel " + plat::ChannelName(slot, generation));
    return FMOD_OK;
}

FMOD_RESULT System::set3DListenerAttributes(int listener, const FMOD_VECTOR* position, const FMOD_VECTOR* velocity,
                                            const FMOD_VECTOR* forward, const FMOD_VECTOR* up) {
    // Only listener 0 exists. Null vectors leave the stored ones unchanged.
    if (listener != 0 || !plat::Finite(position) || !plat::Finite(velocity) || !plat::Finite(forward) ||
        !plat::Finite(up)) {
        return FMOD_ERR_INVALID_PARAM;
    }
    plat::SystemCore& s = *Core(this);
    std::string line = "listener";
    {
        Locked lock(s);
        if (position != nullptr) {
            s.listener = *position;
        }
        if (forward != nullptr) {
            s.forward = *forward;
        }
        if (up != nullptr) {
            s.up = *up;
        }
        // The line holds only position and velocity. A change of forward or up alone produces the
        // same line and logs nothing.
        line += " position " + plat::Vector(s.listener);
    }
    // Velocity feeds nothing (no Doppler) but is logged, so the game's sums can be checked.
    if (velocity != nullptr) {
        line += " velocity " + plat::Vector(*velocity);
    }
    // Identical consecutive calls, as a game makes every frame, log one line.
    if (line != s.lastListener) {
        SoundEvent(line);
        s.lastListener = line;
    }
    return FMOD_OK;
}

FMOD_RESULT System::update() {
    plat::SystemCore& s = *Core(this);
    if (!s.initialised) {
        return FMOD_ERR_INVALID_PARAM;
    }
    // For the "null" sink, mixing happens here. Calling update before init is refused, because
    // there is no sink to call.
    s.sink->update(s);
    return FMOD_OK;
}

FMOD_RESULT System::release() {
    plat::SystemCore* s = Core(this);
    if (s->initialised) {
        {
            Locked lock(*s);
            // All voices end under the lock before the sink closes, so the mixer has stopped
            // reading them by then.
            for (size_t i = 0; i < s->voices.size(); ++i) {
                plat::EndVoice(*s, static_cast<int>(i));
            }
        }
        s->sink->close(*s);
        s->sink = nullptr;
        s->initialised = false;
    }
    for (plat::SoundCore* sound : s->sounds) {
        delete sound;
    }
    for (plat::GroupCore* group : s->groups) {
        delete group;
    }
    // Erasing the serial turns every channel handle of this system stale. The handles themselves
    // stay in their blocks.
    plat::Layer().systems.erase(s->serial);
    delete s;
    SoundEvent("release");
    return FMOD_OK;
}

// --- sounds
FMOD_RESULT Sound::set3DMinMaxDistance(float minDistance, float maxDistance) {
    // minDistance must be positive because it divides the roll-off. Equal distances leave no
    // roll-off range: the distance clamps to the minimum and the gain stays 1.
    if (!std::isfinite(minDistance) || !std::isfinite(maxDistance) || minDistance <= 0.0f ||
        maxDistance < minDistance) {
        return FMOD_ERR_INVALID_PARAM;
    }
    plat::SoundCore& snd = *Core(this);
    Locked lock(*snd.system);
    snd.minDistance = minDistance;
    snd.maxDistance = maxDistance;
    return FMOD_OK;
}

FMOD_RESULT Sound::getSystemObject(System** system) {
    if (system == nullptr) {
        return FMOD_ERR_INVALID_PARAM;
    }
    *system = Core(this)->system;
    return FMOD_OK;
}

FMOD_RESULT Sound::release() {
    plat::SoundCore* snd = Core(this);
    plat::SystemCore& s = *snd->system;
    {
        // Level clean-up releases effects that may still loop: their voices end first.
        Locked lock(s);
        // Voices still playing this sound end first, under the lock, so the mixer never reads a
        // deleted sound.
        for (size_t i = 0; i < s.voices.size(); ++i) {
            if (s.voices[i].active && s.voices[i].sound == snd) {
                plat::EndVoice(s, static_cast<int>(i));
            }
        }
        for (size_t i = 0; i < s.sounds.size(); ++i) {
            if (s.sounds[i] == snd) {
                s.sounds.erase(s.sounds.begin() + static_cast<long>(i));
                break;
            }
        }
    }
    // Logged before the delete, while the id and stem can still be read.
    SoundEvent("release sound " + std::to_string(snd->id) + " " + snd->stem);
    delete snd;
    return FMOD_OK;
}

// --- channels
FMOD_RESULT Channel::setChannelGroup(ChannelGroup* group) {
    return plat::WithVoice(this, [group](plat::SystemCore& s, plat::Voice& v, const std::string& name) {
        plat::GroupCore* g = Core(group);
        // A null group means the master: the voice then plays at its own volume only. A group from
        // another system is refused.
        if (g != nullptr && g->system != &s) {
            return FMOD_ERR_INVALID_PARAM;
        }
        v.group = g;
        SoundEvent("channel " + name + " group " + (g != nullptr ? g->name : std::string("master")));
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::set3DAttributes(const FMOD_VECTOR* position, const FMOD_VECTOR* velocity) {
    if (!plat::Finite(position) || !plat::Finite(velocity)) {
        return FMOD_ERR_INVALID_PARAM;
    }
    return plat::WithVoice(this, [position](plat::SystemCore&, plat::Voice& v, const std::string& name) {
        // Only a change of position is stored and logged. Velocity is checked for finiteness but
        // not used.
        if (position != nullptr && (position->x != v.position.x || position->y != v.position.y ||
                                    position->z != v.position.z)) {
            v.position = *position;
            SoundEvent("channel " + name + " position " + plat::Vector(v.position));
        }
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::setMode(FMOD_MODE mode) {
    return plat::WithVoice(this, [mode](plat::SystemCore&, plat::Voice& v, const std::string& name) {
        // If both loop bits are set, LOOP_NORMAL wins. With neither set, looping is unchanged but
        // the call is still logged.
        if ((mode & FMOD_LOOP_NORMAL) != 0) {
            v.loop = true;
        } else if ((mode & FMOD_LOOP_OFF) != 0) {
            v.loop = false;
        }
        SoundEvent("channel " + name + " mode " + std::to_string(mode));
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::setPaused(bool paused) {
    return plat::WithVoice(this, [paused](plat::SystemCore&, plat::Voice& v, const std::string& name) {
        // The mixer skips a paused voice and its cursor holds, so it resumes where it stopped.
        v.paused = paused;
        SoundEvent("channel " + name + " paused " + std::to_string(paused ? 1 : 0));
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::isPlaying(bool* playing) {
    if (playing == nullptr) {
        return FMOD_ERR_INVALID_PARAM;
    }
    *playing = false;  // what a stale handle leaves: its voice is not playing
    // A paused voice counts as playing. A stale handle returns FMOD_ERR_INVALID_HANDLE with
    // *playing false.
    return plat::WithVoice(this, [playing](plat::SystemCore&, plat::Voice&, const std::string&) {
        *playing = true;
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::stop() {
    const plat::ChannelCore* c = static_cast<plat::ChannelCore*>(this);
    return plat::WithVoice(this, [c](plat::SystemCore& s, plat::Voice&, const std::string&) {
        // WithVoice has already checked this handle's slot and generation, so only the voice it
        // was given for ends.
        plat::EndVoice(s, c->slot);
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::setVolume(float volume) {
    if (!std::isfinite(volume)) {
        return FMOD_ERR_INVALID_PARAM;
    }
    return plat::WithVoice(this, [volume](plat::SystemCore&, plat::Voice& v, const std::string& name) {
        // Any finite volume is stored, negative or above 1. The mixer clamps only the final sum to
        // [-1, 1].
        v.volume = volume;
        SoundEvent("channel " + name + " volume " + Number(volume));
        return FMOD_OK;
    });
}

// --- groups
FMOD_RESULT ChannelGroup::setVolume(float volume) {
    if (!std::isfinite(volume)) {
        return FMOD_ERR_INVALID_PARAM;
    }
    plat::GroupCore& g = *Core(this);
    {
        Locked lock(*g.system);
        // The mixer multiplies this into each member voice's gain from the next mixed frame.
        g.volume = volume;
    }
    SoundEvent("group " + g.name + " volume " + Number(volume));
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::stop() {
    plat::GroupCore& g = *Core(this);
    plat::SystemCore& s = *g.system;
    SoundEvent("group " + g.name + " stop");
    Locked lock(s);
    for (size_t i = 0; i < s.voices.size(); ++i) {
        // Only active voices whose group is this one end. Voices in other groups or in none play
        // on.
        if (s.voices[i].active && s.voices[i].group == &g) {
            plat::EndVoice(s, static_cast<int>(i));
        }
    }
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::release() {
    plat::GroupCore* g = Core(this);
    plat::SystemCore& s = *g->system;
    {
        Locked lock(s);
        for (plat::Voice& v : s.voices) {
            // The voice keeps sounding at its own volume, since the mixer uses a factor of 1 when
            // there is no group.
            if (v.group == g) {
                v.group = nullptr;  // plays on, as if in no group
            }
        }
        for (size_t i = 0; i < s.groups.size(); ++i) {
            if (s.groups[i] == g) {
                s.groups.erase(s.groups.begin() + static_cast<long>(i));
                break;
            }
        }
    }
    SoundEvent("group " + g->name + " release");
    // Deleted after the lock is released. No voice points here any more, and the group is no
    // longer in the system's list.
    delete g;
    return FMOD_OK;
}

}  // namespace FMOD
