/*
 * Keeps a fixed registry of keyframe schemes, builds and streams animations whose keyframes sit in
 * one block after their header, and plays an animation through an interpolator that holds one pair
 * of bracketing keyframes per node. The block holds every node's first keyframe, then every node's
 * second, then the rest, each naming the keyframe of its node that it follows through prevFrame.
 * Adding time wraps past the duration and walks pNextFrame forward, handing each keyframe to the
 * node whose later keyframe it follows. Subtracting time instead walks each node back along
 * prevFrame and clears pNextFrame, so the next add restarts from a reset. Time calls do nothing
 * until an animation has been set. The same module reads a table of contents as a count and a flat
 * array of stored entries.
 */
#include "engine/world/RtAnim.h"

#include <cmath>
#include <cstring>

#include "engine/core/RwEngine.h"
#include "engine/core/RwError.h"
#include "engine/core/RwFreeList.h"
#include "engine/core/RwMemory.h"
#include "engine/core/RwStream.h"

namespace {

constexpr RwUInt32 kAnimationHint = rwMEMHINTDUR_EVENT | rwID_RTANIMPLUGIN;
constexpr RwUInt32 kFreeListHint = rwMEMHINTDUR_GLOBAL | rwID_RTANIMPLUGIN;
constexpr RwUInt32 kTocModule = 0x1B4;
constexpr RwUInt32 kTocHint = rwMEMHINTFLAG_RESIZABLE | rwMEMHINTDUR_EVENT | rwID_TOC;
// Bytes per stored table entry, matching sizeof(RtTOCEntry); a count of 3 needs 84 bytes left in
// the stream.
constexpr size_t kStoredTocEntry = 28;

// Registered schemes fill the slots from 0 in order, and s_numSchemes counts the used ones;
// lookups scan only those.
RtAnimInterpolatorInfo s_schemes[rtANIMMAXSCHEMES];
RwInt32 s_numSchemes = 0;
RwFreeList* s_headerList = nullptr;  // made and destroyed with the module; nothing draws on it

void SetError(RwUInt32 module, RwUInt32 code) {
    RwError error = {module, code};
    RwErrorSet(&error);
}

// Returns null when the free list cannot be made, and the instance otherwise.
void* ToolkitOpen(void* instance, RwInt32, RwInt32) {
    s_headerList = RwFreeListCreate(static_cast<RwInt32>(sizeof(RtAnimAnimation)), 128, sizeof(void*), kFreeListHint);
    return s_headerList != nullptr ? instance : nullptr;
}

void* ToolkitClose(void* instance, RwInt32, RwInt32) {
    // Emptying the registry here means schemes registered before a close are gone afterwards.
    s_numSchemes = 0;
    if (s_headerList != nullptr) RwFreeListDestroy(s_headerList);
    s_headerList = nullptr;
    return instance;
}

// Steps by the current animation keyframe size, so ResetNodes must have set it first; i may equal
// numFrames to give the end of the block.
RwUInt8* KeyFrameAt(const RtAnimInterpolator* in, RwInt32 i) {
    return static_cast<RwUInt8*>(in->pCurrentAnim->pFrames) +
           static_cast<size_t>(i) * static_cast<size_t>(in->currentAnimKeyFrameSize);
}

RtAnimInterpFrameHeader* Node(RtAnimInterpolator* in, RwInt32 i) {
    return static_cast<RtAnimInterpFrameHeader*>(rtANIMGETINTERPFRAME(in, i));
}

// A node's first keyframe has nothing before it: walking back stops there.
bool IsFirstKeyFrame(const RtAnimInterpolator* in, const void* frame) {
    // The first numNodes keyframes are each node's first, so any address below keyframe numNodes
    // is one; with 3 nodes, keyframes 0 to 2 count.
    return static_cast<const RwUInt8*>(frame) < KeyFrameAt(in, in->numNodes);
}

// Puts every node on its first two keyframes at time 0.
void ResetNodes(RtAnimInterpolator* in, RtAnimAnimation* animation) {
    const RtAnimInterpolatorInfo* info = animation->interpInfo;
    in->pCurrentAnim = animation;
    in->currentTime = 0.0f;
    // Set before the loop because Node() steps through the entries by this size.
    in->currentInterpKeyFrameSize = info->interpKeyFrameSize;
    in->currentAnimKeyFrameSize = info->animKeyFrameSize;
    in->keyFrameApplyCB = info->keyFrameApplyCB;
    in->keyFrameBlendCB = info->keyFrameBlendCB;
    in->keyFrameInterpolateCB = info->keyFrameInterpolateCB;
    in->keyFrameAddCB = info->keyFrameAddCB;
    for (RwInt32 i = 0; i < in->numNodes; ++i) {
        RtAnimInterpFrameHeader* node = Node(in, i);
        RtAnimKeyFrameHeader* a = reinterpret_cast<RtAnimKeyFrameHeader*>(KeyFrameAt(in, i));
        RtAnimKeyFrameHeader* b = reinterpret_cast<RtAnimKeyFrameHeader*>(KeyFrameAt(in, in->numNodes + i));
        // Keyframe i is node i's A and keyframe numNodes+i its B; the node's result is filled at
        // time 0 before the links are stored.
        in->keyFrameInterpolateCB(node, a, b, 0.0f, animation->customData);
        node->keyFrame1 = a;
        node->keyFrame2 = b;
    }
    // The first keyframe no node has taken yet, where AdvanceKeyFrames resumes.
    in->pNextFrame = KeyFrameAt(in, 2 * in->numNodes);
}

// Recomputes every node's result at currentTime from its present A and B, after the pairs have
// been advanced.
void InterpolateNodes(RtAnimInterpolator* in) {
    for (RwInt32 i = 0; i < in->numNodes; ++i) {
        RtAnimInterpFrameHeader* node = Node(in, i);
        in->keyFrameInterpolateCB(node, node->keyFrame1, node->keyFrame2, in->currentTime,
                                  in->pCurrentAnim->customData);
    }
}

void RunCallBacks(RtAnimInterpolator* in, bool timeDue, bool looped) {
    // A callback that returns null is cleared, so it never runs again until set anew.
    if (timeDue && in->pAnimCallBack != nullptr && in->pAnimCallBack(in, in->pAnimCallBackData) == nullptr) {
        in->pAnimCallBack = nullptr;
    }
    if (looped && in->pAnimLoopCallBack != nullptr && in->pAnimLoopCallBack(in, in->pAnimLoopCallBackData) == nullptr) {
        in->pAnimLoopCallBack = nullptr;
    }
}

// The remainder of a time past the duration, by repeated subtraction as the loop has always
// done it. Once a subtraction no longer changes the f32 time (a huge step) the loop would never
// end: the exact remainder is taken instead.
RwReal WrapForward(RwReal time, RwReal duration, RwReal callBackTime, bool* due) {
    while (time > duration) {
        const RwReal next = time - duration;
        if (next == time) {
            *due = *due || callBackTime <= duration;
            return static_cast<RwReal>(std::fmod(static_cast<double>(time), static_cast<double>(duration)));
        }
        time = next;
        // With duration 2, time 5.5 and callback time 1, the loop gives 3.5 then 1.5, and the 3.5
        // step already marks the callback due.
        if (time >= callBackTime) *due = true;
    }
    return time;
}

// Brings a negative time up into the animation by adding the duration, e.g. duration 2 and time -3
// give -1 then 1; the fmod fallback is shifted up because fmod keeps the sign of time.
RwReal WrapBackward(RwReal time, RwReal duration) {
    while (time < 0.0f) {
        const RwReal next = time + duration;
        if (next == time) {
            double rest = std::fmod(static_cast<double>(time), static_cast<double>(duration));
            if (rest < 0.0) rest += static_cast<double>(duration);
            return static_cast<RwReal>(rest);
        }
        time = next;
    }
    return time;
}

// Takes into their nodes the keyframes whose predecessors the current time has reached.
void AdvanceKeyFrames(RtAnimInterpolator* in) {
    // One past the last keyframe of the block.
    const RwUInt8* end = KeyFrameAt(in, in->pCurrentAnim->numFrames);
    RwUInt8* next = static_cast<RwUInt8*>(in->pNextFrame);
    // search carries over from one keyframe to the next, so keyframes of neighbouring nodes stored
    // in turn are found in few tries.
    RwInt32 search = 0;
    while (next < end) {
        RtAnimKeyFrameHeader* frame = reinterpret_cast<RtAnimKeyFrameHeader*>(next);
        const RtAnimKeyFrameHeader* before = static_cast<const RtAnimKeyFrameHeader*>(frame->prevFrame);
        // Keyframes are taken in stored order and the walk stops at the first whose predecessor
        // lies after the current time, so the block must be ordered by predecessor time.
        if (before->time > in->currentTime) break;
        // One round over the nodes at most: a keyframe that follows no node's B is never taken.
        RtAnimInterpFrameHeader* owner = nullptr;
        for (RwInt32 tries = 0; tries < in->numNodes && owner == nullptr; ++tries) {
            RtAnimInterpFrameHeader* node = Node(in, search);
            if (node->keyFrame2 == before) {
                owner = node;
            } else {
                search = search + 1 < in->numNodes ? search + 1 : 0;
            }
        }
        if (owner == nullptr) break;
        owner->keyFrame1 = owner->keyFrame2;
        owner->keyFrame2 = frame;
        next += in->currentAnimKeyFrameSize;
    }
    // Saved so the next advance resumes where this one stopped.
    in->pNextFrame = next;
}

}  // namespace

RwBool RtAnimPluginAttach(void) {
    // Already registered: succeeds without registering twice.
    if (RwEngineGetPluginOffset(rwID_RTANIMPLUGIN) >= 0) return TRUE;
    return RwEngineRegisterPlugin(0, rwID_RTANIMPLUGIN, ToolkitOpen, ToolkitClose) >= 0 ? TRUE : FALSE;
}

RwBool RtAnimRegisterInterpolationScheme(const RtAnimInterpolatorInfo* info) {
    if (s_numSchemes >= rtANIMMAXSCHEMES) {
        SetError(rwID_RTANIMPLUGIN, E_RT_ANIM_INTERP_BLOCKFULL);
        return FALSE;
    }
    if (RtAnimGetInterpolatorInfo(info->typeID) != nullptr) {
        SetError(rwID_RTANIMPLUGIN, E_RT_ANIM_INTERP_IDINUSE);
        return FALSE;
    }
    // Copied by value, so the caller's info need not outlive the call; animations keep pointers
    // into this array.
    s_schemes[s_numSchemes++] = *info;
    return TRUE;
}

RtAnimInterpolatorInfo* RtAnimGetInterpolatorInfo(RwInt32 typeID) {
    for (RwInt32 i = 0; i < s_numSchemes; ++i) {
        if (s_schemes[i].typeID == typeID) return &s_schemes[i];
    }
    return nullptr;
}

RwInt32 RtAnimGetNumSchemes(void) { return s_numSchemes; }

RtAnimAnimation* RtAnimAnimationCreate(RwInt32 typeID, RwInt32 numFrames, RwUInt32 flags, RwReal duration) {
    RtAnimInterpolatorInfo* info = RtAnimGetInterpolatorInfo(typeID);
    if (info == nullptr) {
        SetError(rwID_RTANIMPLUGIN, E_RT_ANIM_INTERP_IDUNKNOWN);
        return nullptr;
    }
    if (numFrames < 0) {
        RwErrorSetCommon(E_RW_BADPARAM);
        return nullptr;
    }
    // Sizes the single allocation: 10 keyframes of 24 bytes and 16 bytes of custom data give the
    // header plus 240 plus 16.
    const size_t frames = static_cast<size_t>(numFrames) * static_cast<size_t>(info->animKeyFrameSize);
    // A negative custom size counts as none.
    const size_t custom = info->customDataSize > 0 ? static_cast<size_t>(info->customDataSize) : 0;
    const size_t bytes = sizeof(RtAnimAnimation) + frames + custom;
    RtAnimAnimation* animation = static_cast<RtAnimAnimation*>(RwMalloc(bytes, kAnimationHint));
    if (animation == nullptr) {
        RwErrorSetCommon(E_RW_NOMEM);
        return nullptr;
    }
    std::memset(animation, 0, bytes);
    animation->interpInfo = info;
    animation->numFrames = numFrames;
    animation->flags = flags;
    animation->duration = duration;
    // Keyframes start right after the header, and the custom data right after the keyframes.
    animation->pFrames = animation + 1;
    animation->customData = custom > 0 ? static_cast<RwUInt8*>(animation->pFrames) + frames : nullptr;
    return animation;
}

RtAnimAnimation* RtAnimAnimationStreamRead(RwStream* stream) {
    // The body header: version, scheme id, keyframe count, flags and the duration as the bits of
    // an f32.
    RwInt32 words[5];
    if (RwStreamReadInt32(stream, words, sizeof(words)) == nullptr) return nullptr;
    if (static_cast<RwUInt32>(words[0]) != rtANIMSTREAMCURRENTVERSION) return nullptr;
    RtAnimInterpolatorInfo* info = RtAnimGetInterpolatorInfo(words[1]);
    if (info == nullptr) {
        SetError(rwID_RTANIMPLUGIN, E_RT_ANIM_INTERP_IDUNKNOWN);
        return nullptr;
    }
    RwReal duration;
    // The fifth word's bits are reinterpreted as the duration, not converted.
    std::memcpy(&duration, &words[4], sizeof(duration));
    // A duration of 0 or below never ends the wrapping loops; NaN poisons every time.
    if (words[2] < 0 || !std::isfinite(duration) || !(duration > 0.0f)) {
        RwErrorSetCommon(E_RW_READ);
        return nullptr;
    }
    // The keyframes must be in the stream before room is made for them.
    RtAnimAnimation probe = {info, words[2], 0, duration, nullptr, nullptr};
    // The probe lets the scheme report its stored byte count before anything is allocated; the
    // bytes left must cover that and also 4 bytes per keyframe, so 1000 keyframes need at least
    // 4000.
    const RwInt32 stored = info->keyFrameStreamGetSizeCB != nullptr ? info->keyFrameStreamGetSizeCB(&probe) : 0;
    if (stored < 0 || static_cast<RwUInt64>(stored) > RwStreamGetBytesLeft(stream) ||
        static_cast<RwUInt64>(words[2]) * 4 > RwStreamGetBytesLeft(stream)) {
        RwErrorSetCommon(E_RW_READ);
        return nullptr;
    }
    RtAnimAnimation* animation =
        RtAnimAnimationCreate(words[1], words[2], static_cast<RwUInt32>(words[3]), duration);
    if (animation == nullptr) return nullptr;
    // A partly read animation holds wild back pointers: it is never handed out.
    if (info->keyFrameStreamReadCB == nullptr || info->keyFrameStreamReadCB(stream, animation) == nullptr) {
        RtAnimAnimationDestroy(animation);
        return nullptr;
    }
    return animation;
}

RwBool RtAnimAnimationStreamWrite(const RtAnimAnimation* animation, RwStream* stream) {
    // The same five words StreamRead expects; the scheme then writes the keyframes.
    RwInt32 words[5] = {static_cast<RwInt32>(rtANIMSTREAMCURRENTVERSION), animation->interpInfo->typeID,
                        animation->numFrames, static_cast<RwInt32>(animation->flags), 0};
    std::memcpy(&words[4], &animation->duration, sizeof(RwReal));
    return RwStreamWriteInt32(stream, words, sizeof(words)) != nullptr &&
           animation->interpInfo->keyFrameStreamWriteCB(animation, stream);
}

RwUInt32 RtAnimAnimationStreamGetSize(const RtAnimAnimation* animation) {
    // 20 is the five 4-byte header words, added to the scheme's keyframe bytes.
    return 20 + static_cast<RwUInt32>(animation->interpInfo->keyFrameStreamGetSizeCB(animation));
}

RwBool RtAnimAnimationDestroy(RtAnimAnimation* animation) {
    RwFree(animation);
    return TRUE;
}

RtAnimInterpolator* RtAnimInterpolatorCreate(RwInt32 numNodes, RwInt32 maxInterpKeyFrameSize) {
    // Each entry must at least hold the A/B pointer pair.
    if (numNodes < 0 || maxInterpKeyFrameSize < static_cast<RwInt32>(sizeof(RtAnimInterpFrameHeader))) {
        RwErrorSetCommon(E_RW_BADPARAM);
        return nullptr;
    }
    const size_t bytes = sizeof(RtAnimInterpolator) +
                         static_cast<size_t>(numNodes) * static_cast<size_t>(maxInterpKeyFrameSize);
    RtAnimInterpolator* in = static_cast<RtAnimInterpolator*>(RwMalloc(bytes, kAnimationHint));
    if (in == nullptr) {
        RwErrorSetCommon(E_RW_NOMEM);
        return nullptr;
    }
    std::memset(in, 0, bytes);
    in->animCallBackTime = -1.0f;
    in->maxInterpKeyFrameSize = maxInterpKeyFrameSize;
    in->currentInterpKeyFrameSize = maxInterpKeyFrameSize;
    // -1 until an animation is set; ResetNodes replaces it.
    in->currentAnimKeyFrameSize = -1;
    in->numNodes = numNodes;
    // A new interpolator is its own parent, with isSubInterpolator left 0 by the memset.
    in->parentAnimation = in;
    return in;
}

void RtAnimInterpolatorDestroy(RtAnimInterpolator* interpolator) { RwFree(interpolator); }

RwBool RtAnimInterpolatorSetAnimation(RtAnimInterpolator* in, RtAnimAnimation* animation) {
    if (in == nullptr || animation == nullptr) return FALSE;
    const RtAnimInterpolatorInfo* info = animation->interpInfo;
    // Each node needs its first two keyframes, and each entry must hold the scheme's result.
    if (static_cast<RwInt64>(animation->numFrames) < 2 * static_cast<RwInt64>(in->numNodes) ||
        info->interpKeyFrameSize > in->maxInterpKeyFrameSize) {
        return FALSE;
    }
    // Time goes back to 0 and every node onto its first pair.
    ResetNodes(in, animation);
    return TRUE;
}

RwBool RtAnimInterpolatorAddTime(RtAnimInterpolator* in, RwReal step) {
    RtAnimAnimation* animation = in->pCurrentAnim;
    if (animation == nullptr || !(step > 0.0f) || !std::isfinite(step)) return TRUE;
    // Due when this step crosses the callback time from below: time 0.8, step 0.5 and callback
    // time 1.0 make it due.
    bool due = in->currentTime < in->animCallBackTime && in->currentTime + step >= in->animCallBackTime;
    bool looped = false;
    // Kept in double so a sum that overflows f32 can still be wrapped.
    const double exact = static_cast<double>(in->currentTime) + static_cast<double>(step);
    in->currentTime += step;
    if (!(in->currentTime <= animation->duration)) {
        RwReal wrapped;
        if (std::isfinite(in->currentTime)) {
            wrapped = WrapForward(in->currentTime, animation->duration, in->animCallBackTime, &due);
        } else {  // past the largest f32: only the remainder can be meant
            wrapped = static_cast<RwReal>(std::fmod(exact, static_cast<double>(animation->duration)));
            due = due || in->animCallBackTime <= animation->duration;
        }
        // Nodes restart from their first pairs before taking the wrapped time, because keyframes
        // are only ever advanced forward.
        ResetNodes(in, animation);
        in->currentTime = wrapped;
        looped = true;
    }
    // A subtract left pNextFrame null, so the nodes restart from the beginning and are advanced up
    // to the kept time.
    if (in->pNextFrame == nullptr) {
        const RwReal time = in->currentTime;
        ResetNodes(in, animation);
        in->currentTime = time;
    }
    AdvanceKeyFrames(in);
    InterpolateNodes(in);
    RunCallBacks(in, due, looped);
    return TRUE;
}

RwBool RtAnimInterpolatorSubtractTime(RtAnimInterpolator* in, RwReal step) {
    RtAnimAnimation* animation = in->pCurrentAnim;
    // A step of 0 is accepted here and re-evaluates every node at the current time.
    if (animation == nullptr || !(step >= 0.0f) || !std::isfinite(step)) return TRUE;
    bool due = in->currentTime > in->animCallBackTime && in->currentTime - step <= in->animCallBackTime;
    bool looped = false;
    in->currentTime -= step;
    if (in->currentTime < 0.0f) {
        // Below 0 the time wraps to its place in the loop and is replayed from 0 by adding it:
        // duration 2, time 0.5 and step 1 give -0.5, then 1.5.
        const RwReal wrapped = WrapBackward(in->currentTime, animation->duration);
        ResetNodes(in, animation);
        RtAnimInterpolatorAddTime(in, wrapped);
        due = due || in->currentTime < in->animCallBackTime;
        looped = true;
    } else {
        for (RwInt32 i = 0; i < in->numNodes; ++i) {
            RtAnimInterpFrameHeader* node = Node(in, i);
            // Each node steps back along prevFrame until A is not after the time, but never past
            // its first keyframe.
            while (in->currentTime < node->keyFrame1->time && !IsFirstKeyFrame(in, node->keyFrame1)) {
                node->keyFrame2 = node->keyFrame1;
                node->keyFrame1 = static_cast<RtAnimKeyFrameHeader*>(node->keyFrame1->prevFrame);
            }
            in->keyFrameInterpolateCB(node, node->keyFrame1, node->keyFrame2, in->currentTime, animation->customData);
        }
        // The pairs now lie behind the stored order, so the next add must reset and re-advance
        // from the start.
        in->pNextFrame = nullptr;
    }
    RunCallBacks(in, due, looped);
    return TRUE;
}

RwBool RtAnimInterpolatorSetTime(RtAnimInterpolator* in, RwReal time) {
    const RwReal difference = time - in->currentTime;
    // A difference that is not finite, as from a NaN target, leaves the time unchanged.
    if (!std::isfinite(difference)) return TRUE;
    return difference >= 0.0f ? RtAnimInterpolatorAddTime(in, difference)
                              : RtAnimInterpolatorSubtractTime(in, -difference);
}

RtTableOfContents* RtTableOfContentsStreamRead(RwStream* stream) {
    RwInt32 count = 0;
    if (RwStreamReadInt32(stream, &count, 4) == nullptr) return nullptr;
    // The count is taken as unsigned, so a negative count becomes huge and fails the bytes-left
    // check.
    const RwUInt64 bytes = static_cast<RwUInt64>(static_cast<RwUInt32>(count)) * kStoredTocEntry;
    if (bytes > RwStreamGetBytesLeft(stream)) {
        SetError(kTocModule, E_RW_READ);
        return nullptr;
    }
    RtTableOfContents* table =
        static_cast<RtTableOfContents*>(RwMalloc(offsetof(RtTableOfContents, entry) + bytes, kTocHint));
    if (table == nullptr) {
        SetError(kTocModule, E_RW_NOMEM);
        return nullptr;
    }
    table->numEntries = static_cast<RwUInt32>(count);
    // Entries are copied raw, exactly as stored.
    if (bytes > 0 && RwStreamRead(stream, table->entry, static_cast<RwUInt32>(bytes)) != bytes) {
        SetError(kTocModule, E_RW_READ);
        RwFree(table);
        return nullptr;
    }
    return table;
}

// index must be below numEntries.
RtTOCEntry* RtTableOfContentsGetEntry(RtTableOfContents* table, RwInt32 index) { return &table->entry[index]; }

void RtTableOfContentsDestroy(RtTableOfContents* table) { RwFree(table); }
