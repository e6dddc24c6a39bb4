/*
 * Implements the standard particle system on top of atomics: property tables describe the record
 * layouts, emitter and particle classes are built from bit masks and own a table and one set of
 * callbacks, emitters are records laid out by their class's table, and particle batches hold
 * fixed-size runs of particle records. Tables and classes are reference-counted and kept in
 * module-wide lists, so equal requests share one object. An atomic's plug-in slot holds a circular
 * list of emitters, which render, update and streaming walk in order. Update drives each emitter's
 * callbacks and can fill a PTank atomic through its locks. Streaming writes a count word and then
 * each emitter with optional table and class chunks, and reading rebuilds the same classes and
 * undoes partial reads.
 */
#include "engine/world/RpPrtStd.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/core/RwEngine.h"
#include "engine/core/RwError.h"
#include "engine/core/RwMemory.h"
#include "engine/core/RwStream.h"
#include "engine/world/RpPTank.h"

namespace {

// Every allocation here is tagged with the plug-in id.
enum : RwUInt32 { kHint = rwMEMHINTDUR_EVENT | rwID_PRTSTDPLUGIN };

// The stored sizes of the header properties; a table's header size, 40 or 16, tells
// RpPrtStdPropTabCreate whether it is an emitter or a particle table.
constexpr RwInt32 kStoredEmitterHeader = 40;
constexpr RwInt32 kStoredParticleStandard = 16;
constexpr RwInt32 kStoredStandardV2 = 168;  // the standard emitter before the rotation word
// Bounds the property count of a table, which also sizes the stack arrays in ReadTable and
// MakeClass.
constexpr RwInt32 kMaxProperties = 8;

// One property a make function can include: stored is the size passed to tables and streamed,
// native is the structure size used for record offsets, and a mask of 0 means the property is
// always included.
struct KnownProperty {
    RwInt32 id;
    RwInt32 stored;
    RwInt32 native;
    RwUInt32 mask;  // of the make functions
};

// In the order the make functions lay them out.
const KnownProperty kEmitterProperties[] = {
    {rpPRTSTDPROPERTYCODEEMITTER, kStoredEmitterHeader, sizeof(RpPrtStdEmitter), 0},
    {rpPRTSTDPROPERTYCODEEMITTERSTANDARD, 172, sizeof(RpPrtStdEmitterStandard), rpPRTSTDEMITTERDATAFLAGSTANDARD},
    {rpPRTSTDPROPERTYCODEEMITTERPRTCOLOR, 64, sizeof(RpPrtStdEmitterPrtColor), rpPRTSTDEMITTERDATAFLAGPRTCOLOR},
    {rpPRTSTDPROPERTYCODEEMITTERPRTTEXCOORDS, 64, sizeof(RpPrtStdEmitterPrtTexCoords),
     rpPRTSTDEMITTERDATAFLAGPRTTEXCOORDS},
    {rpPRTSTDPROPERTYCODEEMITTERPTANK, 52, sizeof(RpPrtStdEmitterPTank), rpPRTSTDEMITTERDATAFLAGPTANK},
    {rpPRTSTDPROPERTYCODEEMITTERPRTMATRIX, 116, sizeof(RpPrtStdEmitterPrtMatrix), rpPRTSTDEMITTERDATAFLAGPRTMATRIX},
    {rpPRTSTDPROPERTYCODEEMITTERPRTSIZE, 32, sizeof(RpPrtStdEmitterPrtSize), rpPRTSTDEMITTERDATAFLAGPRTSIZE},
    {rpPRTSTDPROPERTYCODEEMITTERPRT2DROTATE, 16, sizeof(RpPrtStdEmitterPrt2DRotate),
     rpPRTSTDEMITTERDATAFLAGPRT2DROTATE},
};
// The particle counterpart; its first entry, the standard particle, is in every particle class.
const KnownProperty kParticleProperties[] = {
    {rpPRTSTDPROPERTYCODEPARTICLESTANDARD, kStoredParticleStandard, sizeof(RpPrtStdParticleStandard), 0},
    {rpPRTSTDPROPERTYCODEPARTICLEVELOCITY, 12, sizeof(RwV3d), rpPRTSTDPARTICLEDATAFLAGVELOCITY},
    {rpPRTSTDPROPERTYCODEPARTICLEPOSITION, 12, sizeof(RwV3d), rpPRTSTDPARTICLEDATAFLAGPOSITION},
    {rpPRTSTDPROPERTYCODEPARTICLECOLOR, 32, sizeof(RpPrtStdParticleColor), rpPRTSTDPARTICLEDATAFLAGCOLOR},
    {rpPRTSTDPROPERTYCODEPARTICLETEXCOORDS, 32, sizeof(RpPrtStdParticleTexCoords), rpPRTSTDPARTICLEDATAFLAGTEXCOORDS},
    {rpPRTSTDPROPERTYCODEPARTICLEMATRIX, 64, sizeof(RwMatrix), rpPRTSTDPARTICLEDATAFLAGMATRIX},
    {rpPRTSTDPROPERTYCODEPARTICLESIZE, 32, sizeof(RpPrtStdParticleSize), rpPRTSTDPARTICLEDATAFLAGSIZE},
    {rpPRTSTDPROPERTYCODEPARTICLE2DROTATE, 8, sizeof(RpPrtStdParticle2DRotate), rpPRTSTDPARTICLEDATAFLAG2DROTATE},
};
// The bits each make function accepts; a mask with any other bit is rejected by MakeClass.
constexpr RwUInt32 kEmitterMasks = 0x7F;
constexpr RwUInt32 kParticleMasks = 0xFF;

// Linear search by id, giving null for an id the list does not know.
template <size_t N>
const KnownProperty* Find(const KnownProperty (&known)[N], RwInt32 id) {
    for (const KnownProperty& p : known) {
        if (p.id == id) return &p;
    }
    return nullptr;
}

// Module state: one engine at a time, as the plug-in registries.
RpPrtStdPropertyTable* s_tables = nullptr;
// Classes of each kind are singly linked through next, newest first; lookups and uniqueness go by
// the class id, which is its mask.
RpPrtStdEmitterClass* s_emitterClasses = nullptr;
RpPrtStdParticleClass* s_particleClasses = nullptr;
RwInt32 s_atomicExt = -1;
// The format ExtWrite and ExtSize use for every atomic; RpPrtStdSetStreamWriteFormat changes both.
RwUInt32 s_writeVersion = rpPRTSTDSTREAMVERSION;
RwBool s_writeClasses = TRUE;

// For example, RoundUp(13, 4) is 16, while 16 stays 16.
size_t RoundUp(size_t value, size_t to) { return (value + to - 1) / to * to; }

// The atomic's slot points at the last emitter of a circular list, so head->next is the first one.
// A null slot means no emitters.
RpPrtStdEmitter*& ListOf(const RpAtomic* atomic) {
    return *reinterpret_cast<RpPrtStdEmitter**>(const_cast<RwUInt8*>(reinterpret_cast<const RwUInt8*>(atomic)) +
                                                s_atomicExt);
}

// Removes item from a next-linked list by rewriting the link that points to it; an item not in the
// list leaves the list unchanged.
template <typename T>
void Unlink(T** head, T* item) {
    for (T** at = head; *at != nullptr; at = &(*at)->next) {
        if (*at == item) {
            *at = item->next;
            return;
        }
    }
}

// Stored id of a table: the property count and stored total folded into one word.
RwUInt32 TableId(RwInt32 n, RwInt32 total) {
    // Example: 3 properties totalling 100 bytes give (4 << 4) = 64, 100 >> 10 = 0 and 100 << 10 =
    // 102400, so the id is 102464.
    const RwUInt32 t = static_cast<RwUInt32>(total);
    return ((static_cast<RwUInt32>(n + 1) << 4) & 0xFFFFu) | (t >> 10) | (t << 10);
}

// Compares by count and by each requested (id, size rounded to 4) pair found anywhere in the
// table, so order does not matter. A stored size of 13 therefore matches a table entry of 16.
bool SameTable(const RpPrtStdPropertyTable* table, RwInt32 n, const RwInt32* ids, const RwInt32* sizes) {
    if (table->numProp != n) return false;
    for (RwInt32 i = 0; i < n; ++i) {
        bool found = false;
        for (RwInt32 j = 0; j < n && !found; ++j) {
            found = table->propID[j] == ids[i] && table->propSize[j] == static_cast<RwInt32>(RoundUp(sizes[i], 4));
        }
        if (!found) return false;
    }
    return true;
}

// Each destroy unlinks the batch from its emitter's lists, so the head advances until the list is
// empty.
void FreeBatchList(RpPrtStdParticleBatch** head) {
    while (*head != nullptr) RpPrtStdParticleBatchDestroy(*head);
}

void ReleaseBatches(RpPrtStdEmitter* emitter) {
    FreeBatchList(&emitter->activeBatch);
    FreeBatchList(&emitter->inactiveBatch);
}

// Runs each callback set in order, skipping null entries; the first one that returns null stops
// the run and makes it fail.
bool RunEmitterCallBacks(RpPrtStdEmitterClass* cls, RwInt32 code, RpAtomic* atomic, RpPrtStdEmitter* emitter,
                         void* data) {
    for (RwInt32 i = 0; i < cls->numCallback; ++i) {
        RpPrtStdEmitterCallBack cb = cls->callback[i][code];
        if (cb != nullptr && cb(atomic, emitter, data) == nullptr) return false;
    }
    return true;
}

// Particle callbacks' results are ignored, and a missing class runs nothing.
void RunParticleCallBacks(RpPrtStdParticleClass* cls, RwInt32 code, RpPrtStdEmitter* emitter,
                          RpPrtStdParticleBatch* batch, void* data) {
    if (cls == nullptr) return;
    for (RwInt32 i = 0; i < cls->numCallback; ++i) {
        RpPrtStdParticleCallBack cb = cls->callback[i][code];
        if (cb != nullptr) cb(emitter, batch, data);
    }
}

// ---- plug-in ----

void* PluginOpen(void* instance, RwInt32, RwInt32) { return instance; }

// Forcing the count to 1 makes each destroy free the head, which moves the list on. Classes go
// first because destroying a class releases its table, and the tables still listed afterwards are
// then freed.
void* PluginClose(void* instance, RwInt32, RwInt32) {
    // Whatever the game did not release goes with the engine.
    while (s_emitterClasses != nullptr) {
        s_emitterClasses->refCount = 1;
        RpPrtStdEmitterClassDestroy(s_emitterClasses);
    }
    while (s_particleClasses != nullptr) {
        s_particleClasses->refCount = 1;
        RpPrtStdParticleClassDestroy(s_particleClasses);
    }
    while (s_tables != nullptr) {
        s_tables->refCount = 1;
        RpPrtStdPropTabDestroy(s_tables);
    }
    return instance;
}

// Atomics start with no emitters.
void* ExtConstruct(void* object, RwInt32 offset, RwInt32) {
    *reinterpret_cast<RpPrtStdEmitter**>(static_cast<RwUInt8*>(object) + offset) = nullptr;
    return object;
}

// Breaking the circle at the last emitter turns the list into a chain from the first emitter to
// the last. For example, a single emitter points to itself, becomes the chain's only node, and is
// destroyed.
void* ExtDestruct(void* object, RwInt32 offset, RwInt32) {
    RpPrtStdEmitter*& head = *reinterpret_cast<RpPrtStdEmitter**>(static_cast<RwUInt8*>(object) + offset);
    if (head != nullptr) {
        RpPrtStdEmitter* emitter = head->next;
        head->next = nullptr;  // break the circle
        while (emitter != nullptr) {
            RpPrtStdEmitter* next = emitter->next;
            RpPrtStdEmitterDestroy(emitter);
            emitter = next;
        }
    }
    head = nullptr;
    return object;
}

// Links the emitter last in the atomic's list.
void AddEmitter(RpAtomic* atomic, RpPrtStdEmitter* emitter) {
    RpPrtStdEmitter*& head = ListOf(atomic);
    if (head == nullptr) {
        emitter->next = emitter;
    } else {
        emitter->next = head->next;
        head->next = emitter;
    }
    head = emitter;
    emitter->atomic = atomic;
}

// Visits emitters first to last and stops at the first false, which it returns. It reads
// head->next afresh on each test, so the callback must not remove emitters.
template <typename F>
bool ForEachEmitter(const RpAtomic* atomic, F f) {
    RpPrtStdEmitter* head = ListOf(atomic);
    if (head == nullptr) return true;
    RpPrtStdEmitter* emitter = head->next;
    do {
        if (!f(emitter)) return false;
        emitter = emitter->next;
    } while (emitter != head->next);
    return true;
}

// The clone's slot is cleared first, because its bytes come from the source. Each source emitter
// is cloned and appended in order; on a failure, the copies already added stay on the clone's list
// and null is returned.
void* ExtCopy(void* dst, const void* src, RwInt32 offset, RwInt32) {
    RpAtomic* clone = static_cast<RpAtomic*>(dst);
    const RpAtomic* source = static_cast<const RpAtomic*>(src);
    *reinterpret_cast<RpPrtStdEmitter**>(static_cast<RwUInt8*>(dst) + offset) = nullptr;
    const bool ok = ForEachEmitter(source, [&](RpPrtStdEmitter* emitter) {
        RpPrtStdEmitter* copy = RpPrtStdEmitterClone(emitter);
        if (copy == nullptr) return false;
        AddEmitter(clone, copy);
        return true;
    });
    return ok ? dst : nullptr;
}

// ---- stream ----

struct TableChunk {
    // The table id as read from the stream, which the class chunks must name.
    RwUInt32 storedId;
    RpPrtStdPropertyTable* table;  // counted while the read runs
};

// Writes 32-bit words; bytes must be a multiple of 4.
bool WriteWords(RwStream* stream, const void* words, RwUInt32 bytes) {
    return RwStreamWriteInt32(stream, static_cast<const RwInt32*>(words), bytes) != nullptr;
}

// A table as the given stream version stores it.
void StoredSizes(const RpPrtStdPropertyTable* table, RwUInt32 version, std::vector<RwInt32>* sizes, RwUInt32* id) {
    // Starts from the unrounded sizes the table was made with.
    sizes->assign(table->propSizeUA, table->propSizeUA + table->numProp);
    RwInt32 total = 0;
    // Only an emitter table, identified by its first property being the 40-byte header, gets the
    // older size of the standard emitter.
    const bool emitterTable = table->propID[0] == rpPRTSTDPROPERTYCODEEMITTER && (*sizes)[0] == kStoredEmitterHeader;
    for (RwInt32 i = 0; i < table->numProp; ++i) {
        if (version < 3 && emitterTable && table->propID[i] == rpPRTSTDPROPERTYCODEEMITTERSTANDARD) {
            (*sizes)[static_cast<size_t>(i)] = kStoredStandardV2;
        }
        // The total uses sizes rounded to 4, as RpPrtStdPropTabCreate does. Version 3 and later
        // write the table's own id, and older versions fold the id from the stored sizes.
        total += static_cast<RwInt32>(RoundUp((*sizes)[static_cast<size_t>(i)], 4));
    }
    *id = version < 3 ? TableId(table->numProp, total) : table->id;
}

// The payload is the id and count words, then one id and one size per property; for example, 3
// properties give 32 bytes.
RwUInt32 TableChunkSize(const RpPrtStdPropertyTable* table) { return 8 + 8 * static_cast<RwUInt32>(table->numProp); }

bool WriteTableChunk(RwStream* stream, const RpPrtStdPropertyTable* table, RwUInt32 version) {
    std::vector<RwInt32> sizes;
    RwUInt32 id = 0;
    StoredSizes(table, version, &sizes, &id);
    const RwInt32 head[2] = {static_cast<RwInt32>(id), table->numProp};
    const RwUInt32 n = static_cast<RwUInt32>(table->numProp);
    return RwStreamWriteChunkHeader(stream, rwID_PRTSTDGLOBALDATA, TableChunkSize(table), rwLIBRARYVERSION,
                                    rwLIBRARYBUILD) &&
           WriteWords(stream, head, 8) && WriteWords(stream, table->propID, 4 * n) &&
           WriteWords(stream, sizes.data(), 4 * n);
}

// The class chunk carries the class id and the table id as this version stores it; the sizes are
// computed only to derive that id.
bool WriteClassChunk(RwStream* stream, RwUInt32 classId, const RpPrtStdPropertyTable* table, RwUInt32 version) {
    std::vector<RwInt32> sizes;
    RwUInt32 tableId = 0;
    StoredSizes(table, version, &sizes, &tableId);
    const RwUInt32 words[2] = {classId, tableId};
    return RwStreamWriteChunkHeader(stream, rwID_PRTSTDGLOBALDATA, 8, rwLIBRARYVERSION, rwLIBRARYBUILD) &&
           WriteWords(stream, words, 8);
}

// Bounds every read by the extension's declared length, so a malformed count or chunk cannot read
// past it.
struct Reader {
    RwStream* stream;
    RwInt64 left;  // bytes of the extension still unread

    bool Words(void* out, RwUInt32 bytes) {
        // Fails without reading when fewer bytes remain; bytes are deducted before the stream
        // read, even if that read then fails.
        if (left < static_cast<RwInt64>(bytes)) return false;
        left -= bytes;
        return RwStreamReadInt32(stream, static_cast<RwInt32*>(out), bytes) != nullptr;
    }
    // A chunk of the plug-in's global data; its length is returned.
    bool Chunk(RwUInt32* length) {
        RwChunkHeaderInfo info;
        // The header counts against the remaining bytes. The chunk must be the plug-in's global
        // data, and its length must fit in what is left.
        if (left < static_cast<RwInt64>(rwCHUNKHEADERSIZE)) return false;
        left -= rwCHUNKHEADERSIZE;
        if (RwStreamReadChunkHeaderInfo(stream, &info) == nullptr || info.type != rwID_PRTSTDGLOBALDATA ||
            static_cast<RwInt64>(info.length) > left) {
            return false;
        }
        *length = info.length;
        return true;
    }
};

// A stored table: known ids once each with their stored sizes (the standard emitter 4 bytes
// shorter before version 3). The table found or made is counted for the caller.
bool ReadTable(Reader& in, bool emitterKind, RwUInt32 version, TableChunk* out) {
    RwUInt32 length = 0;
    RwUInt32 head[2];
    // The chunk must hold at least the id and count words.
    if (!in.Chunk(&length) || length < 8 || !in.Words(head, 8)) return false;
    const RwUInt32 n = head[1];
    // Accepts 1 .. 8 properties and a length that is exactly the id and size arrays; for example,
    // n = 2 needs 24 bytes.
    if (n < 1 || n > static_cast<RwUInt32>(kMaxProperties) || length != 8 + 8 * n) return false;
    RwInt32 ids[kMaxProperties];
    RwInt32 sizes[kMaxProperties];
    if (!in.Words(ids, 4 * n) || !in.Words(sizes, 4 * n)) return false;
    // Older emitter tables stored the standard emitter 4 bytes shorter, so 168 becomes 172;
    // particle tables, whose first size is 16, are left as they are.
    if (version < 3 && sizes[0] != kStoredParticleStandard) {
        for (RwUInt32 i = 1; i < n; ++i) {
            if (ids[i] == rpPRTSTDPROPERTYCODEEMITTERSTANDARD) {
                sizes[i] = static_cast<RwInt32>(RoundUp(sizes[i] + 4, 4));
            }
        }
    }
    // The first chunk holds the particle table, the second the emitter's.
    if (ids[0] != 0 || sizes[0] != (emitterKind ? kStoredEmitterHeader : kStoredParticleStandard)) return false;
    // The stored id is kept as read, for comparison with the class chunks.
    out->storedId = head[0];
    // Validates the ids and sizes and returns the shared table with a count held, which
    // ReadEmitter releases.
    out->table = RpPrtStdPropTabCreate(static_cast<RwInt32>(n), ids, sizes);
    return out->table != nullptr;
}

// A class chunk is exactly two words: the class id and its table id.
bool ReadClassChunk(Reader& in, RwUInt32* classId, RwUInt32* tableId) {
    RwUInt32 length = 0;
    RwUInt32 words[2];
    if (!in.Chunk(&length) || length != 8 || !in.Words(words, 8)) return false;
    *classId = words[0];
    *tableId = words[1];
    return true;
}

// Reads one emitter and links it to the atomic; on failure nothing of it is left.
bool ReadEmitter(Reader& in, RpAtomic* atomic, RwUInt32 version) {
    // The header words are: emitter class id, flags, particle class id, maximum particles per
    // batch, and whether table and class chunks follow.
    RwUInt32 head[5];
    if (!in.Words(head, sizeof(head))) return false;
    const RwUInt32 emitterClassId = head[0];
    const RwUInt32 flags = head[1];
    const RwUInt32 particleClassId = head[2];
    const RwInt32 maxPrt = static_cast<RwInt32>(head[3]);
    RpPrtStdEmitterClass* emitterClass = nullptr;
    RpPrtStdParticleClass* particleClass = nullptr;
    bool ok = true;
    // With chunks, the tables read must be the very tables the make functions produce. Because
    // RpPrtStdPropTabCreate returns the existing table for equal contents, pointer equality proves
    // that the stream's layout matches.
    if (head[4] != 0) {
        TableChunk tables[2] = {{0, nullptr}, {0, nullptr}};
        RwUInt32 classIds[2] = {0, 0};
        RwUInt32 tableIds[2] = {0, 0};
        ok = ReadTable(in, false, version, &tables[0]) && ReadTable(in, true, version, &tables[1]) &&
             ReadClassChunk(in, &classIds[0], &tableIds[0]) && ReadClassChunk(in, &classIds[1], &tableIds[1]);
        // The classes name the tables of this stream and must be the classes their ids make.
        ok = ok && classIds[0] == particleClassId && classIds[1] == emitterClassId &&
             tableIds[0] == tables[0].storedId && tableIds[1] == tables[1].storedId;
        if (ok) {
            particleClass = RpPrtStdParticleClassMake(particleClassId);
            emitterClass = RpPrtStdEmitterClassMake(emitterClassId);
            ok = particleClass != nullptr && emitterClass != nullptr && particleClass->propTab == tables[0].table &&
                 emitterClass->propTab == tables[1].table;
        }
        // The counts taken by ReadTable are released; the classes hold their own.
        for (TableChunk& t : tables) {
            if (t.table != nullptr) RpPrtStdPropTabDestroy(t.table);
        }
    } else {
        // Without chunks, the classes must already exist.
        particleClass = RpPrtStdParticleClassGet(particleClassId);
        emitterClass = RpPrtStdEmitterClassGet(emitterClassId);
        ok = particleClass != nullptr && emitterClass != nullptr;
        if (ok) {
            ++particleClass->refCount;  // as the make functions give them
            ++emitterClass->refCount;
        } else {
            particleClass = nullptr;
            emitterClass = nullptr;
        }
    }
    RpPrtStdEmitter* emitter = nullptr;
    if (ok) {
        // Create and SetParticleClass each take their own class count, so the local references are
        // dropped below whatever the outcome.
        emitter = RpPrtStdEmitterCreate(emitterClass, nullptr);
        ok = emitter != nullptr && RpPrtStdEmitterSetParticleClass(emitter, particleClass, maxPrt) != nullptr;
    }
    if (ok) {
        // Every read emitter gets the STREAMREAD flag; writing clears it again.
        emitter->flag = flags | rpPRTSTDEMITTERFLAGSTREAMREAD;
        // The callbacks get the stream, the version and the bytes left, capped to the largest int.
        RpPrtStdStreamData data = {in.stream, version,
                                   static_cast<RwInt32>(in.left < 0x7FFFFFFF ? in.left : 0x7FFFFFFF), 0};
        // The bytes the callbacks consumed are measured by the stream position and deducted;
        // reading past the extension fails the emitter.
        const RwUInt32 before = in.stream->position;
        ok = RunEmitterCallBacks(emitterClass, rpPRTSTDEMITTERCALLBACKSTREAMREAD, atomic, emitter, &data);
        in.left -= static_cast<RwInt64>(in.stream->position - before);
        ok = ok && in.left >= 0;
    }
    if (particleClass != nullptr) RpPrtStdParticleClassDestroy(particleClass);
    if (emitterClass != nullptr) RpPrtStdEmitterClassDestroy(emitterClass);
    // Destroying a failed emitter releases its own counts; it was never linked to the atomic.
    if (!ok) {
        if (emitter != nullptr) RpPrtStdEmitterDestroy(emitter);
        return false;
    }
    AddEmitter(atomic, emitter);
    return true;
}

// Reads the atomic's emitters and links each one after any already present.
RwStream* ExtRead(RwStream* stream, RwInt32 length, void* object, RwInt32, RwInt32) {
    RpAtomic* atomic = static_cast<RpAtomic*>(object);
    Reader in = {stream, length};
    RwUInt32 word = 0;
    if (!in.Words(&word, 4)) return nullptr;
    // The version is the top byte and the count the low 24 bits; for example, 0x03000002 is
    // version 3 with 2 emitters.
    const RwUInt32 version = word >> 24;
    const RwUInt32 count = word & 0xFFFFFFu;
    // Each emitter takes at least its five header words.
    if (static_cast<RwInt64>(count) * 20 > in.left) return nullptr;
    // Emitters already on the atomic (none for a fresh read) stay; the new ones follow them.
    RpPrtStdEmitter* before = ListOf(atomic);
    // `before` is the last emitter before this read, so rollback can stop there.
    for (RwUInt32 i = 0; i < count; ++i) {
        if (!ReadEmitter(in, atomic, version)) {
            // Unlink and free what this read added.
            while (ListOf(atomic) != before) {
                RpPrtStdEmitter* head = ListOf(atomic);
                RpPrtStdEmitter* last = head;
                RpPrtStdEmitter* prev = head;
                while (prev->next != last) prev = prev->next;
                if (prev == last) {
                    ListOf(atomic) = nullptr;
                } else {
                    prev->next = last->next;
                    ListOf(atomic) = prev;
                }
                RpPrtStdEmitterDestroy(last);
            }
            return nullptr;
        }
    }
    // The atomic renders through the particle system only after a complete read.
    atomic->renderCallBack = RpPrtStdAtomicRender;
    return stream;
}

RwStream* ExtWrite(RwStream* stream, RwInt32, const void* object, RwInt32, RwInt32) {
    return RpPrtStdAtomicStreamWriteAs(stream, static_cast<const RpAtomic*>(object), s_writeVersion, s_writeClasses);
}

RwInt32 ExtSize(const void* object, RwInt32, RwInt32) {
    return RpPrtStdAtomicStreamGetSizeAs(static_cast<const RpAtomic*>(object), s_writeVersion, s_writeClasses);
}

}  // namespace

// Registers a zero-size engine block, whose close callback frees leftover classes and tables, the
// atomic's emitter slot with construct, destruct and copy, and the stream callbacks.
RwBool RpPrtStdPluginAttach(void) {
    // Attached once per engine: a second call finds its blocks registered and changes nothing.
    if (RwEngineGetPluginOffset(rwID_PRTSTDPLUGIN) >= 0) return RpAtomicGetPluginOffset(rwID_PRTSTDPLUGIN) >= 0;
    if (RwEngineRegisterPlugin(0, rwID_PRTSTDPLUGIN, PluginOpen, PluginClose) < 0) return FALSE;
    s_atomicExt = RpAtomicRegisterPlugin(static_cast<RwInt32>(sizeof(RpPrtStdEmitter*)), rwID_PRTSTDPLUGIN,
                                         ExtConstruct, ExtDestruct, ExtCopy);
    if (s_atomicExt < 0) return FALSE;
    return RpAtomicRegisterPluginStream(rwID_PRTSTDPLUGIN, ExtRead, ExtWrite, ExtSize) >= 0 ? TRUE : FALSE;
}

// Applies to every later write and size query, since ExtWrite and ExtSize read these globals.
void RpPrtStdSetStreamWriteFormat(RwUInt32 version, RwBool withClasses) {
    s_writeVersion = version;
    s_writeClasses = withClasses;
}

// ---- property tables ----

RpPrtStdPropertyTable* RpPrtStdPropTabCreate(RwInt32 numProp, const RwInt32* propID, const RwInt32* propStride) {
    // Accepts 1 .. 8 properties.
    if (numProp < 1 || numProp > kMaxProperties) {
        RwErrorSetCommon(E_RW_BADPARAM);
        return nullptr;
    }
    // The table's kind shows in its header property; every id must be known to it, once.
    bool emitterKind = false;
    bool hasHeader = false;
    for (RwInt32 i = 0; i < numProp; ++i) {
        // The header property, id 0, decides the kind: stored size 40 means emitter and 16 means
        // particle. Any other size leaves hasHeader false, and the table is rejected.
        if (propID[i] == 0) {
            hasHeader = propStride[i] == kStoredEmitterHeader || propStride[i] == kStoredParticleStandard;
            emitterKind = propStride[i] == kStoredEmitterHeader;
        }
    }
    // Each id must be known to the kind, with exactly its stored size, and appear once. For
    // example, a particle table {0: 16, velocity: 12} is accepted, while velocity with 16 is
    // rejected.
    bool valid = hasHeader;
    for (RwInt32 i = 0; valid && i < numProp; ++i) {
        const KnownProperty* p =
            emitterKind ? Find(kEmitterProperties, propID[i]) : Find(kParticleProperties, propID[i]);
        valid = p != nullptr && p->stored == propStride[i];
        for (RwInt32 j = 0; valid && j < i; ++j) valid = propID[j] != propID[i];
    }
    if (!valid) {
        RwErrorSetCommon(E_RW_BADPARAM);
        return nullptr;
    }
    // An equal table already listed is returned with one more count, so equal requests share one
    // pointer, which ReadEmitter relies on.
    for (RpPrtStdPropertyTable* t = s_tables; t != nullptr; t = t->next) {
        if (SameTable(t, numProp, propID, propStride)) {
            ++t->refCount;
            return t;
        }
    }
    // One allocation holds the header and four arrays of numProp + 1 ints; the extra slot holds
    // the totals.
    const size_t words = static_cast<size_t>(numProp + 1);
    RpPrtStdPropertyTable* table = static_cast<RpPrtStdPropertyTable*>(
        RwMalloc(sizeof(RpPrtStdPropertyTable) + 4 * words * sizeof(RwInt32), kHint));
    if (table == nullptr) {
        RwErrorSetCommon(E_RW_NOMEM);
        return nullptr;
    }
    RwInt32* arrays = reinterpret_cast<RwInt32*>(table + 1);
    table->propID = arrays;
    table->propOffset = arrays + words;
    table->propSize = arrays + 2 * words;
    table->propSizeUA = arrays + 3 * words;
    table->numProp = numProp;
    table->refCount = 1;
    size_t native = 0;
    RwInt32 stored = 0;
    // Offsets follow native sizes rounded to pointer alignment; propSize is the stored size
    // rounded to 4, and propSizeUA is the stored size as given.
    for (RwInt32 i = 0; i < numProp; ++i) {
        const KnownProperty* p =
            emitterKind ? Find(kEmitterProperties, propID[i]) : Find(kParticleProperties, propID[i]);
        table->propID[i] = propID[i];
        table->propOffset[i] = static_cast<RwInt32>(native);
        table->propSize[i] = static_cast<RwInt32>(RoundUp(propStride[i], 4));
        table->propSizeUA[i] = propStride[i];
        native += RoundUp(static_cast<size_t>(p->native), alignof(void*));
        stored += table->propSize[i];
    }
    // The sentinel slot records the native record size, which is a class's objSize, and the stored
    // total.
    table->propID[numProp] = -1;
    table->propOffset[numProp] = static_cast<RwInt32>(native);
    table->propSize[numProp] = stored;
    table->propSizeUA[numProp] = stored;
    table->id = TableId(numProp, stored);
    table->next = s_tables;
    s_tables = table;
    return table;
}

RwBool RpPrtStdPropTabDestroy(RpPrtStdPropertyTable* table) {
    // The table is unlinked and freed only when its last count goes.
    if (--table->refCount > 0) return TRUE;
    Unlink(&s_tables, table);
    RwFree(table);
    return TRUE;
}

// Gives the property's offset in a record, or -1 for a missing table or property.
RwInt32 RpPrtStdPropertyOffset(const RpPrtStdPropertyTable* table, RwInt32 propID) {
    if (table == nullptr) return -1;
    for (RwInt32 i = 0; i < table->numProp; ++i) {
        if (table->propID[i] == propID) return table->propOffset[i];
    }
    return -1;
}

// ---- classes ----

namespace {

// An existing class with the same mask is shared with one more count. Otherwise its table is built
// from the known properties in list order. For example, an emitter mask with the standard and
// PTank bits gives header, standard and PTank, stored as 40, 172 and 52.
template <typename Class, size_t N, typename CallBacks>
Class* MakeClass(Class** list, RwUInt32 mask, RwUInt32 known, const KnownProperty (&props)[N],
                 const CallBacks& callbacks) {
    for (Class* c = *list; c != nullptr; c = c->next) {
        if (c->id == mask) {
            ++c->refCount;
            return c;
        }
    }
    if ((mask & ~known) != 0) {
        RwErrorSetCommon(E_RW_BADPARAM);
        return nullptr;
    }
    RwInt32 ids[kMaxProperties];
    RwInt32 sizes[kMaxProperties];
    RwInt32 n = 0;
    for (const KnownProperty& p : props) {
        if (p.mask != 0 && (mask & p.mask) == 0) continue;
        ids[n] = p.id;
        sizes[n] = p.stored;
        ++n;
    }
    RpPrtStdPropertyTable* table = RpPrtStdPropTabCreate(n, ids, sizes);
    if (table == nullptr) return nullptr;
    // The class and a copy of its callback array share one allocation, with the copy placed right
    // after the class.
    Class* cls = static_cast<Class*>(RwMalloc(sizeof(Class) + sizeof(CallBacks), kHint));
    if (cls == nullptr) {
        RwErrorSetCommon(E_RW_NOMEM);
        RpPrtStdPropTabDestroy(table);
        return nullptr;
    }
    cls->id = mask;
    cls->refCount = 1;
    // Records are as large as the table's native total.
    cls->objSize = table->propOffset[table->numProp];
    cls->propTab = table;
    cls->numCallback = 1;
    cls->callback = reinterpret_cast<CallBacks*>(cls + 1);
    std::memcpy(cls->callback, &callbacks, sizeof(CallBacks));
    cls->next = *list;
    *list = cls;
    return cls;
}

template <typename Class>
RwBool DestroyClass(Class** list, Class* cls) {
    // Releasing the last count also releases the table's count held by the class.
    if (--cls->refCount > 0) return TRUE;
    Unlink(list, cls);
    RpPrtStdPropTabDestroy(cls->propTab);
    RwFree(cls);
    return TRUE;
}

// A lookup by id that takes no count.
template <typename Class>
Class* GetClass(Class* list, RwUInt32 id) {
    for (Class* c = list; c != nullptr; c = c->next) {
        if (c->id == id) return c;
    }
    return nullptr;
}

}  // namespace

RpPrtStdEmitterClass* RpPrtStdEmitterClassMake(RwUInt32 mask) {
    return MakeClass(&s_emitterClasses, mask, kEmitterMasks, kEmitterProperties, rpPrtStdEmitterStandardCallBacks);
}
RpPrtStdParticleClass* RpPrtStdParticleClassMake(RwUInt32 mask) {
    return MakeClass(&s_particleClasses, mask, kParticleMasks, kParticleProperties, rpPrtStdParticleStandardCallBacks);
}
RwBool RpPrtStdEmitterClassDestroy(RpPrtStdEmitterClass* cls) { return DestroyClass(&s_emitterClasses, cls); }
RwBool RpPrtStdParticleClassDestroy(RpPrtStdParticleClass* cls) { return DestroyClass(&s_particleClasses, cls); }
RpPrtStdEmitterClass* RpPrtStdEmitterClassGet(RwUInt32 id) { return GetClass(s_emitterClasses, id); }
RpPrtStdParticleClass* RpPrtStdParticleClassGet(RwUInt32 id) { return GetClass(s_particleClasses, id); }

// ---- emitters ----

void* RpPrtStdEmitterGetProperty(const RpPrtStdEmitter* emitter, RwInt32 propID) {
    // The property lives at the emitter address plus its table offset; null when the class lacks
    // it.
    const RwInt32 offset = RpPrtStdPropertyOffset(emitter->emtClass->propTab, propID);
    return offset < 0 ? nullptr : const_cast<RwUInt8*>(reinterpret_cast<const RwUInt8*>(emitter)) + offset;
}

// Allocates a zeroed record of the class's size, takes a class count, sets PTank defaults when
// present, and runs the create callbacks with data.
RpPrtStdEmitter* RpPrtStdEmitterCreate(RpPrtStdEmitterClass* emitterClass, void* data) {
    // The header must be the record's first property for the record to cover it.
    if (emitterClass == nullptr || RpPrtStdPropertyOffset(emitterClass->propTab, rpPRTSTDPROPERTYCODEEMITTER) != 0) {
        RwErrorSetCommon(E_RW_BADPARAM);
        return nullptr;
    }
    RpPrtStdEmitter* emitter =
        static_cast<RpPrtStdEmitter*>(RwMalloc(static_cast<size_t>(emitterClass->objSize), kHint));
    if (emitter == nullptr) {
        RwErrorSetCommon(E_RW_NOMEM);
        return nullptr;
    }
    std::memset(emitter, 0, static_cast<size_t>(emitterClass->objSize));
    emitter->emtClass = emitterClass;
    // The emitter holds one class count, released by RpPrtStdEmitterDestroy.
    ++emitterClass->refCount;
    if (RpPrtStdEmitterPTank* tank = RpPrtStdEmitterGetPTank(emitter)) {
        // A new PTank property starts with all data and platform flags set, blend states 2 and 2,
        // and vertex alpha on.
        tank->dataFlags = 0xFFFFFFFFu;
        tank->platFlags = 0xFFFFFFFFu;
        tank->srcBlend = 2;
        tank->dstBlend = 2;
        tank->vtxAlphaBlend = TRUE;
    }
    // On a callback failure, destroy runs the destroy callbacks and releases the count just taken.
    if (!RunEmitterCallBacks(emitterClass, rpPRTSTDEMITTERCALLBACKCREATE, nullptr, emitter, data)) {
        RpPrtStdEmitterDestroy(emitter);
        return nullptr;
    }
    return emitter;
}

// Releases in order: batches with their particle destroy callbacks, the emitter destroy callbacks,
// the tank atomic and its frame, then both class counts.
RwBool RpPrtStdEmitterDestroy(RpPrtStdEmitter* emitter) {
    ReleaseBatches(emitter);
    RunEmitterCallBacks(emitter->emtClass, rpPRTSTDEMITTERCALLBACKDESTROY, emitter->atomic, emitter, nullptr);
    if (RpPrtStdEmitterPTank* tank = RpPrtStdEmitterGetPTank(emitter)) {
        if (tank->pTank != nullptr) {
            RwFrame* frame = RpAtomicGetFrame(tank->pTank);
            RpAtomicDestroy(tank->pTank);
            if (frame != nullptr) RwFrameDestroy(frame);
            tank->pTank = nullptr;
        }
    }
    if (emitter->prtClass != nullptr) RpPrtStdParticleClassDestroy(emitter->prtClass);
    RpPrtStdEmitterClassDestroy(emitter->emtClass);
    RwFree(emitter);
    return TRUE;
}

// The clone shares the source's classes, each with its own count, and starts with no batches. The
// clone callbacks receive the source as their data so they can copy the rest.
RpPrtStdEmitter* RpPrtStdEmitterClone(RpPrtStdEmitter* source) {
    RpPrtStdEmitter* clone = RpPrtStdEmitterCreate(source->emtClass, nullptr);
    if (clone == nullptr) return nullptr;
    clone->flag = source->flag;
    clone->maxPrtPerBatch = source->maxPrtPerBatch;
    clone->prtClass = source->prtClass;
    if (clone->prtClass != nullptr) ++clone->prtClass->refCount;
    if (!RunEmitterCallBacks(source->emtClass, rpPRTSTDEMITTERCALLBACKCLONE, nullptr, clone, source)) {
        RpPrtStdEmitterDestroy(clone);
        return nullptr;
    }
    return clone;
}

RpPrtStdEmitter* RpPrtStdEmitterSetParticleClass(RpPrtStdEmitter* emitter, RpPrtStdParticleClass* particleClass,
                                                 RwInt32 maxPrtPerBatch) {
    // A batch is one allocation of header and records; its size must fit the engine's sizes.
    if (particleClass == nullptr || maxPrtPerBatch < 1 ||
        static_cast<RwInt64>(particleClass->objSize) * maxPrtPerBatch > 0x7FFFFFF0 - 64) {
        RwErrorSetCommon(E_RW_BADPARAM);
        return nullptr;
    }
    // Existing batches are sized for the old class, so they are freed. The new count is taken
    // before the old one is released, so setting the same class again keeps it alive.
    ReleaseBatches(emitter);
    ++particleClass->refCount;
    if (emitter->prtClass != nullptr) RpPrtStdParticleClassDestroy(emitter->prtClass);
    emitter->prtClass = particleClass;
    emitter->maxPrtPerBatch = maxPrtPerBatch;
    return emitter;
}

// ---- batches ----

RpPrtStdParticleBatch* RpPrtStdEmitterNewParticleBatch(RpPrtStdEmitter* emitter) {
    // An inactive batch is reused as it is, keeping its class and size. A new one is a
    // 16-byte-rounded header followed by maxPrtPerBatch records.
    RpPrtStdParticleBatch* batch = emitter->inactiveBatch;
    if (batch != nullptr) {
        emitter->inactiveBatch = batch->next;
    } else {
        const size_t header = RoundUp(sizeof(RpPrtStdParticleBatch), 16);
        const size_t size = header + static_cast<size_t>(emitter->prtClass->objSize) *
                                         static_cast<size_t>(emitter->maxPrtPerBatch);
        batch = static_cast<RpPrtStdParticleBatch*>(RwMalloc(size, kHint));
        if (batch == nullptr) {
            RwErrorSetCommon(E_RW_NOMEM);
            return nullptr;
        }
        batch->prtClass = emitter->prtClass;
        batch->maxPrt = emitter->maxPrtPerBatch;
        batch->offset = static_cast<RwInt32>(header);
        batch->emitter = emitter;
    }
    batch->numPrt = 0;
    batch->newPrt = 0;
    batch->next = nullptr;
    // Appended at the tail, so updates visit batches in creation order; the create callbacks then
    // run on the empty batch.
    RpPrtStdParticleBatch** tail = &emitter->activeBatch;
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = batch;
    RunParticleCallBacks(batch->prtClass, rpPRTSTDPARTICLECALLBACKCREATE, emitter, batch, nullptr);
    return batch;
}

// Runs the destroy callbacks, removes the batch from whichever list of its emitter holds it, and
// frees it.
RwBool RpPrtStdParticleBatchDestroy(RpPrtStdParticleBatch* batch) {
    RpPrtStdEmitter* emitter = batch->emitter;
    RunParticleCallBacks(batch->prtClass, rpPRTSTDPARTICLECALLBACKDESTROY, emitter, batch, nullptr);
    if (emitter != nullptr) {
        Unlink(&emitter->activeBatch, batch);
        Unlink(&emitter->inactiveBatch, batch);
    }
    RwFree(batch);
    return TRUE;
}

// ---- atomics ----

RpAtomic* RpPrtStdAtomicCreate(RpPrtStdEmitterClass* emitterClass, void* data) {
    // Builds an atomic with an empty geometry and one emitter, and sets the particle render
    // callback.
    RpAtomic* atomic = RpAtomicCreate();
    if (atomic == nullptr) return nullptr;
    // The empty geometry gets its (empty) mesh header, as a read one has: it streams the same.
    RpGeometry* geometry = RpGeometryCreateEmpty(0.0f);
    if (geometry != nullptr && RpGeometryUnlock(geometry) == nullptr) {
        RpGeometryDestroy(geometry);
        geometry = nullptr;
    }
    RpPrtStdEmitter* emitter = geometry != nullptr ? RpPrtStdEmitterCreate(emitterClass, data) : nullptr;
    if (emitter == nullptr) {
        if (geometry != nullptr) RpGeometryDestroy(geometry);
        RpAtomicDestroy(atomic);
        return nullptr;
    }
    RpAtomicSetGeometry(atomic, geometry, 0);
    RpGeometryDestroy(geometry);  // the atomic holds the one reference
    atomic->renderCallBack = RpPrtStdAtomicRender;
    AddEmitter(atomic, emitter);
    return atomic;
}

// The first emitter, or null before attach or for an atomic with none.
RpPrtStdEmitter* RpPrtStdAtomicGetEmitter(const RpAtomic* atomic) {
    RpPrtStdEmitter* head = s_atomicExt < 0 ? nullptr : ListOf(atomic);
    return head != nullptr ? head->next : nullptr;
}

// Only active emitters run; each runs its render callbacks and then, per active batch, the
// particle render callbacks. The atomic's geometry is not drawn by this callback.
RpAtomic* RpPrtStdAtomicRender(RpAtomic* atomic) {
    ForEachEmitter(atomic, [&](RpPrtStdEmitter* emitter) {
        if ((emitter->flag & rpPRTSTDEMITTERFLAGACTIVE) == 0) return true;
        if ((emitter->flag & rpPRTSTDEMITTERFLAGRENDER) != 0) {
            RunEmitterCallBacks(emitter->emtClass, rpPRTSTDEMITTERCALLBACKRENDER, atomic, emitter, nullptr);
        }
        if ((emitter->flag & rpPRTSTDEMITTERFLAGRENDERPARTICLE) != 0) {
            for (RpPrtStdParticleBatch* b = emitter->activeBatch; b != nullptr; b = b->next) {
                RunParticleCallBacks(emitter->prtClass, rpPRTSTDPARTICLECALLBACKRENDER, emitter, b, nullptr);
            }
        }
        return true;
    });
    return atomic;
}

namespace {

// Runs one emitter's update in this order: lazily create the PTank, begin update, update
// particles, emit, unlock the tank, end update.
bool UpdateEmitter(RpAtomic* atomic, RpPrtStdEmitter* emitter, RwReal* step) {
    if ((emitter->flag & rpPRTSTDEMITTERFLAGACTIVE) == 0) return true;
    RpPrtStdEmitterPTank* tank = RpPrtStdEmitterGetPTank(emitter);
    if ((emitter->flag & rpPRTSTDEMITTERFLAGPTANK) != 0 && tank != nullptr && tank->pTank == nullptr &&
        RpPrtStdEmitterCreateTank(emitter) == nullptr) {
        return false;
    }
    RpPrtStdEmitterClass* cls = emitter->emtClass;
    if ((emitter->flag & rpPRTSTDEMITTERFLAGUPDATE) != 0 &&
        !RunEmitterCallBacks(cls, rpPRTSTDEMITTERCALLBACKBEGINUPDATE, atomic, emitter, step)) {
        return false;
    }
    // The square root is taken at the end, so callbacks grow this field as a squared radius from
    // 0.
    emitter->boundingSphere = 0.0f;
    const bool hasTank = tank != nullptr && tank->pTank != nullptr;
    bool locked = false;
    // Locks every tank property for writing. dataInPtrs start at particle 0, and dataOutPtrs start
    // `advance` particles in; a missing property gets null pointers.
    auto lock = [&](RwInt32 advance) {
        for (RwInt32 i = 0; i < rpPTANKPROPERTIES; ++i) {
            RpPTankLockStruct lock;
            static const RwUInt32 kFlags[rpPTANKPROPERTIES] = {
                rpPTANKDFLAGPOSITION, rpPTANKDFLAGMATRIX,   rpPTANKDFLAGNORMAL,        rpPTANKDFLAGSIZE,
                rpPTANKDFLAGCOLOR,    rpPTANKDFLAGVTXCOLOR, rpPTANKDFLAG2DROTATE,       rpPTANKDFLAGVTX2TEXCOORDS,
                rpPTANKDFLAGVTX4TEXCOORDS};
            RpPTankAtomicLock(tank->pTank, &lock, kFlags[i], rpPTANKLFLAGWRITE);
            tank->dataInPtrs[i] = lock.data;
            tank->dataStride[i] = lock.stride;
            tank->dataOutPtrs[i] = lock.data != nullptr
                                       ? lock.data + static_cast<size_t>(lock.stride) * static_cast<size_t>(advance)
                                       : nullptr;
        }
        tank->readSlot = 0;
        locked = true;
    };
    if (emitter->activeBatch != nullptr && (emitter->flag & rpPRTSTDEMITTERFLAGUPDATEPARTICLE) != 0) {
        if (hasTank) {
            lock(0);
            // A particle update refills the tank, so writing restarts at particle 0.
            tank->numPrt = 0;
        }
        RwInt32 total = 0;
        for (RpPrtStdParticleBatch* batch = emitter->activeBatch; batch != nullptr;) {
            RpPrtStdParticleBatch* next = batch->next;
            // Empty batches get their destroy callbacks and move to the inactive list for reuse;
            // the others are updated and counted into prtActive.
            if (batch->numPrt == 0) {
                RunParticleCallBacks(emitter->prtClass, rpPRTSTDPARTICLECALLBACKDESTROY, emitter, batch, nullptr);
                Unlink(&emitter->activeBatch, batch);
                batch->next = emitter->inactiveBatch;
                emitter->inactiveBatch = batch;
            } else {
                RunParticleCallBacks(emitter->prtClass, rpPRTSTDPARTICLECALLBACKUPDATE, emitter, batch, step);
                total += batch->numPrt;
            }
            batch = next;
        }
        emitter->prtActive = total;
    }
    // Without a particle update, the out pointers start after the tank's existing particles, so
    // emit callbacks append to them.
    if (hasTank && !locked) lock(tank->numPrt);
    if ((emitter->flag & rpPRTSTDEMITTERFLAGEMIT) != 0 &&
        !RunEmitterCallBacks(cls, rpPRTSTDEMITTERCALLBACKEMIT, atomic, emitter, step)) {
        return false;
    }
    if (locked) {
        RpPTank* ptank = RpPTankAtomicGetTank(tank->pTank);
        // The active count is set to what the callbacks wrote, and the change bit is forced so
        // instancing parks the freed slots even when the count is the same.
        RpPTankAtomicSetActiveParticlesCount(tank->pTank, tank->numPrt);
        ptank->instFlags |= rpPTANKIFLAGACTNUMCHG;
        RpPTankAtomicUnlock(tank->pTank);
    }
    if ((emitter->flag & rpPRTSTDEMITTERFLAGUPDATE) != 0 &&
        !RunEmitterCallBacks(cls, rpPRTSTDEMITTERCALLBACKENDUPDATE, atomic, emitter, step)) {
        return false;
    }
    const RwReal radius = std::sqrt(emitter->boundingSphere);
    // The atomic's radius becomes the largest over its emitters.
    if (radius > atomic->boundingSphere.radius) atomic->boundingSphere.radius = radius;
    return true;
}

}  // namespace

// Resets the atomic's radius and updates every emitter, stopping at the first failure. The morph
// target's sphere is then copied from the atomic's, and the world bound is marked dirty.
RpAtomic* RpPrtStdAtomicUpdate(RpAtomic* atomic, void* step) {
    if (RpPrtStdAtomicGetEmitter(atomic) == nullptr) return nullptr;
    atomic->boundingSphere.radius = 0.0f;
    const bool ok = ForEachEmitter(atomic, [&](RpPrtStdEmitter* emitter) {
        return UpdateEmitter(atomic, emitter, static_cast<RwReal*>(step));
    });
    if (atomic->geometry != nullptr && atomic->geometry->morphTarget != nullptr) {
        atomic->geometry->morphTarget[0].boundingSphere = atomic->boundingSphere;
    }
    atomic->object.object.privateFlags |= rpATOMICPRIVATEWORLDBOUNDDIRTY;
    return ok ? atomic : nullptr;
}

// ---- writing ----

RwInt32 RpPrtStdAtomicStreamGetSizeAs(const RpAtomic* atomic, RwUInt32 version, RwBool withClasses) {
    if (s_atomicExt < 0 || ListOf(atomic) == nullptr) return 0;
    // 4 bytes for the count word and 20 per emitter header. With classes, each emitter adds four
    // chunk headers, two table payloads and 16 bytes for two class payloads; for example, tables
    // of 3 and 4 properties add 32 + 40 + 16 bytes plus the headers.
    RwInt32 size = 4;
    ForEachEmitter(atomic, [&](RpPrtStdEmitter* emitter) {
        size += 20;
        if (withClasses) {
            size += 4 * static_cast<RwInt32>(rwCHUNKHEADERSIZE) +
                    static_cast<RwInt32>(TableChunkSize(emitter->prtClass->propTab) +
                                         TableChunkSize(emitter->emtClass->propTab)) +
                    16;
        }
        // Each emitter's stream-size callbacks add their bytes through data.size.
        RpPrtStdStreamData data = {nullptr, version, 0, 0};
        RunEmitterCallBacks(emitter->emtClass, rpPRTSTDEMITTERCALLBACKSTREAMGETSIZE, nullptr, emitter, &data);
        size += data.size;
        return true;
    });
    return size;
}

RwStream* RpPrtStdAtomicStreamWriteAs(RwStream* stream, const RpAtomic* atomic, RwUInt32 version, RwBool withClasses) {
    // A first pass counts the emitters, because the count word precedes them.
    RwUInt32 count = 0;
    ForEachEmitter(atomic, [&](RpPrtStdEmitter*) {
        ++count;
        return true;
    });
    // The version goes in the top byte and the count in the low 24 bits, the split ExtRead
    // decodes.
    const RwUInt32 word = version << 24 | count;
    if (!WriteWords(stream, &word, 4)) return nullptr;
    const bool ok = ForEachEmitter(atomic, [&](RpPrtStdEmitter* emitter) {
        // Whether the texture is the emitter's own is a fact of this run, not of the stream.
        const RwUInt32 flags = emitter->flag & ~static_cast<RwUInt32>(rpPRTSTDEMITTERFLAGSTREAMREAD);
        // The same five words ReadEmitter expects, in the same order.
        const RwUInt32 head[5] = {emitter->emtClass->id, flags, emitter->prtClass->id,
                                  static_cast<RwUInt32>(emitter->maxPrtPerBatch), withClasses ? 1u : 0u};
        if (!WriteWords(stream, head, sizeof(head))) return false;
        // The chunk order matches ReadEmitter: particle table, emitter table, particle class,
        // emitter class.
        if (withClasses && !(WriteTableChunk(stream, emitter->prtClass->propTab, version) &&
                             WriteTableChunk(stream, emitter->emtClass->propTab, version) &&
                             WriteClassChunk(stream, emitter->prtClass->id, emitter->prtClass->propTab, version) &&
                             WriteClassChunk(stream, emitter->emtClass->id, emitter->emtClass->propTab, version))) {
            return false;
        }
        RpPrtStdStreamData data = {stream, version, 0, 0};
        return RunEmitterCallBacks(emitter->emtClass, rpPRTSTDEMITTERCALLBACKSTREAMWRITE, nullptr, emitter, &data);
    });
    return ok ? stream : nullptr;
}
