// The sound interface the game was written against: a system of sounds, channels and channel
// groups, mixed by the platform's own mixer (platform/src/sound). Only what the game calls.
#pragma once

enum FMOD_RESULT {
    FMOD_OK = 0,
    // Our own failure codes. 11 and 33 are never used: the game reads both as success.
    FMOD_ERR_FILE_NOTFOUND = 1,
    FMOD_ERR_FORMAT = 2,
    FMOD_ERR_INVALID_HANDLE = 3,
    FMOD_ERR_INVALID_PARAM = 4,
    FMOD_ERR_PLUGIN_MISSING = 5,
    FMOD_ERR_OUTPUT = 6,
    FMOD_ERR_MEMORY = 7,
};
static_assert(FMOD_ERR_FILE_NOTFOUND != 11 && FMOD_ERR_FORMAT != 11 && FMOD_ERR_INVALID_HANDLE != 11 &&
                  FMOD_ERR_INVALID_PARAM != 11 && FMOD_ERR_PLUGIN_MISSING != 11 && FMOD_ERR_OUTPUT != 11 &&
                  FMOD_ERR_MEMORY != 11,
              "11 reads as success");
static_assert(FMOD_ERR_FILE_NOTFOUND != 33 && FMOD_ERR_FORMAT != 33 && FMOD_ERR_INVALID_HANDLE != 33 &&
                  FMOD_ERR_INVALID_PARAM != 33 && FMOD_ERR_PLUGIN_MISSING != 33 && FMOD_ERR_OUTPUT != 33 &&
                  FMOD_ERR_MEMORY != 33,
              "33 reads as success");

typedef unsigned int FMOD_MODE;
enum : FMOD_MODE {
    FMOD_LOOP_OFF = 0x01,
    FMOD_LOOP_NORMAL = 0x02,
    FMOD_2D = 0x08,
    FMOD_3D = 0x10,
    FMOD_HARDWARE = 0x20,
};

typedef unsigned int FMOD_INITFLAGS;
enum : FMOD_INITFLAGS { FMOD_INIT_NORMAL = 0, FMOD_INIT_3D_RIGHTHANDED = 0x02 };

enum FMOD_CHANNELINDEX { FMOD_CHANNEL_FREE = -1 };

struct FMOD_VECTOR {
    float x;
    float y;
    float z;
};

struct FMOD_CREATESOUNDEXINFO;  // never given: the game always passes null

namespace FMOD {

class Sound;
class Channel;
class ChannelGroup;

// The layer's objects are made by it and reached through these pointers only. A call through a
// null pointer is the caller's fault. A Channel pointer stays valid until the program exits:
// once its voice has ended, been stolen or its system released, calls answer
// FMOD_ERR_INVALID_HANDLE and touch nothing.
class System {
public:
    FMOD_RESULT setPluginPath(const char* path);
    FMOD_RESULT loadPlugin(const char* filename, unsigned int* handle = nullptr, unsigned int priority = 0);
    FMOD_RESULT setHardwareChannels(int min2d, int max2d, int min3d, int max3d);
    FMOD_RESULT setSoftwareChannels(int count);
    FMOD_RESULT init(int maxChannels, FMOD_INITFLAGS flags, void* extraDriverData);
    FMOD_RESULT set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale);
    FMOD_RESULT createChannelGroup(const char* name, ChannelGroup** group);
    FMOD_RESULT createSound(const char* path, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* info, Sound** sound);
    FMOD_RESULT createStream(const char* path, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* info, Sound** sound);
    FMOD_RESULT playSound(FMOD_CHANNELINDEX index, Sound* sound, bool paused, Channel** channel);
    FMOD_RESULT set3DListenerAttributes(int listener, const FMOD_VECTOR* position, const FMOD_VECTOR* velocity,
                                        const FMOD_VECTOR* forward, const FMOD_VECTOR* up);
    FMOD_RESULT update();
    FMOD_RESULT release();  // stops every voice, frees the sounds and groups still held

protected:
    System() = default;
};

class Sound {
public:
    FMOD_RESULT set3DMinMaxDistance(float minDistance, float maxDistance);
    FMOD_RESULT getSystemObject(System** system);
    FMOD_RESULT release();  // stops the channels playing it first

protected:
    Sound() = default;
};

class Channel {
public:
    FMOD_RESULT setChannelGroup(ChannelGroup* group);
    FMOD_RESULT set3DAttributes(const FMOD_VECTOR* position, const FMOD_VECTOR* velocity);
    FMOD_RESULT setMode(FMOD_MODE mode);
    FMOD_RESULT setPaused(bool paused);
    FMOD_RESULT isPlaying(bool* playing);  // writes false for a channel whose voice is gone
    FMOD_RESULT stop();
    FMOD_RESULT setVolume(float volume);

protected:
    Channel() = default;
};

class ChannelGroup {
public:
    FMOD_RESULT setVolume(float volume);
    FMOD_RESULT stop();
    FMOD_RESULT release();

protected:
    ChannelGroup() = default;
};

FMOD_RESULT System_Create(System** system);

}  // namespace FMOD
