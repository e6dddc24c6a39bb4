/*
 * Keeps one additive generator per engine instance, in a block the engine reserves at the offset
 * returned by registration. Open allocates the 31-word state and seeds it with a fixed value. Next
 * adds the rear word into the front word and returns it halved. Close frees the state. Seeding
 * fills the words with a linear congruential step from the seed and then discards 310 draws. The
 * public calls locate the block through the stored offset, so the plug-in must be attached and the
 * engine opened before they are used.
 */
#include "engine/world/RpRandom.h"

#include "engine/core/RwEngine.h"
#include "engine/core/RwError.h"
#include "engine/core/RwMemory.h"

namespace {

constexpr RwUInt32 kWords = 31;
constexpr RwUInt32 kStartSeed = 0x9A319039u;
constexpr RwInt32 kWarmUp = 310;
constexpr RwUInt32 kStateHint = rwMEMHINTDUR_GLOBAL | rwID_RANDOMPLUGIN;

struct RandomGlobals {
    RwUInt32* state;
    RwUInt32* front;  // three words ahead of rear, modulo 31
    RwUInt32* rear;
    RwUInt32* end;    // just past the last word
};

// Offset of the block inside the engine instance; it stays -1 until registration or Open sets it.
RwInt32 s_offset = -1;

RandomGlobals* Globals() {
    return reinterpret_cast<RandomGlobals*>(reinterpret_cast<RwUInt8*>(RwEngineInstance) + s_offset);
}

// The two pointers walk the ring three words apart. When front wraps to word 0, rear is at word 27
// and steps to 28, so only one pointer needs a wrap check per call. The shift drops the low bit,
// which keeps results between 0 and 2^31 - 1.
RwUInt32 Next(RandomGlobals* g) {
    *g->front += *g->rear;
    const RwUInt32 result = *g->front >> 1;
    if (++g->front >= g->end) {
        g->front = g->state;
        ++g->rear;
    } else if (++g->rear >= g->end) {
        g->rear = g->state;
    }
    return result;
}

RwUInt32 Seed(RandomGlobals* g, RwUInt32 seed) {
    g->state[0] = seed;
    for (RwUInt32 i = 1; i < kWords; ++i) g->state[i] = g->state[i - 1] * 1103515245u + 12345u;
    g->front = g->state + 3;
    g->rear = g->state;
    RwUInt32 last = 0;
    for (RwInt32 i = 0; i < kWarmUp; ++i) last = Next(g);
    return last;
}

void* Open(void* instance, RwInt32 offset, RwInt32) {
    s_offset = offset;
    RandomGlobals* g = reinterpret_cast<RandomGlobals*>(static_cast<RwUInt8*>(instance) + offset);
    g->state = static_cast<RwUInt32*>(RwMalloc(sizeof(RwUInt32) * kWords, kStateHint));
    if (g->state == nullptr) {
        RwErrorSetCommon(E_RW_NOMEM);
        return nullptr;
    }
    g->end = g->state + kWords;
    Seed(g, kStartSeed);
    return instance;
}

void* Close(void* instance, RwInt32 offset, RwInt32) {
    RandomGlobals* g = reinterpret_cast<RandomGlobals*>(static_cast<RwUInt8*>(instance) + offset);
    if (g->state != nullptr) RwFree(g->state);
    *g = {nullptr, nullptr, nullptr, nullptr};
    return instance;
}

}  // namespace

RwBool RpRandomPluginAttach(void) {
    // Attached once per engine: a second call finds the block registered and changes nothing.
    if (RwEngineGetPluginOffset(rwID_RANDOMPLUGIN) >= 0) return TRUE;
    s_offset = RwEngineRegisterPlugin(static_cast<RwInt32>(sizeof(RandomGlobals)), rwID_RANDOMPLUGIN, Open, Close);
    return s_offset >= 0 ? TRUE : FALSE;
}

RwUInt32 RpRandomSeed(RwUInt32 seed) { return Seed(Globals(), seed); }

RwUInt32 RpRandomNext(void) { return Next(Globals()); }
