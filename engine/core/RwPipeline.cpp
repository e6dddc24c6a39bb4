/*
 * Builds, compiles and runs node pipelines and the heap their packet data comes from. A locked
 * pipeline is edited in a lock buffer of nodes and output rows. Unlocking compiles it: nodes are
 * ordered after all their feeders, cluster needs are propagated backwards and optional clusters
 * traced forwards, and each cluster flow gets a packet slot. One block is then filled with nodes,
 * slots, private data, input requirements and the packet before node init callbacks run; locking
 * undoes this. Execution calls the first compiled node's body, and node bodies obtain and pass on
 * the embedded packet through RwPacketCreate and RwPacketDispatch.
 */
#include "engine/core/RwPipeline.h"

#include <cstdarg>
#include <cstring>

#include "engine/core/RwEngine.h"
#include "engine/core/RwError.h"
#include "engine/core/RwFreeList.h"
#include "engine/core/RwMemory.h"
#include "engine/core/RwString.h"

// The heap's records, named in the header.
struct RwPipelineHeapSuperBlock {
    RwPipelineHeapSuperBlock* next;
    RwUInt32 size;  // usable bytes, from the first 128-byte boundary after this header
};

// Blocks tile a super-block: each header sits 32 bytes before its data, and the next block starts
// at the previous block's data plus its size, so prev and next chain neighbours by address.
struct RwPipelineHeapBlock {
    RwPipelineHeapBlock* prev;  // neighbours inside the super-block, by address
    RwPipelineHeapBlock* next;
    RwUInt32 size;              // data bytes behind the header
    // This index also marks a block as free: RwPipelineHeapFree merges only with neighbours whose
    // index is not negative.
    RwInt32 freeEntry;          // index in the free table, -1 while in use
};

namespace {

// Hints by lifetime: the heap, its table and the pipeline free list last the module's life; lock
// buffers and compiled blocks are resizable module-lifetime memory; unlock work lives for one
// call; pipeline records are event-lived.
constexpr RwUInt32 kGlobalHint = rwMEMHINTDUR_GLOBAL | rwID_PIPEMODULE;
constexpr RwUInt32 kScratchHint = rwMEMHINTFLAG_RESIZABLE | rwMEMHINTDUR_GLOBAL | rwID_PIPEMODULE;
constexpr RwUInt32 kWorkHint = rwMEMHINTDUR_FUNCTION | rwID_PIPEMODULE;
constexpr RwUInt32 kPipelineHint = rwMEMHINTDUR_EVENT | rwID_PIPEMODULE;
// RwPipelineHeapCreate raises anything under 1024 to 1024 and rounds the rest up to 32.
constexpr RwUInt32 kDefaultHeapSize = 4096;
constexpr RwInt32 kPipelinesPerBlock = 64;

// With a 32-byte header, data sizes that are multiples of 32 and each super-block's first block on
// a 128-byte boundary, every header and data pointer in the heap stays 32-aligned.
constexpr uintptr_t kBlockHeader = 32;
constexpr uintptr_t kBlockAlign = 32;
constexpr uintptr_t kSuperBlockAlign = 128;
// A full free table grows by eight entries at a time.
constexpr RwUInt32 kFreeTableGrowth = 8;
static_assert(sizeof(RwPipelineHeapBlock) <= kBlockHeader, "block headers are 32 bytes");

// One per RwPipelineExecute call, on its stack; g->current points at the innermost, and
// RwPacketCreate and RwPacketDispatch find the running pipeline and heap through it.
struct Execution {
    RwPipeline* pipeline;
    RwPipelineNodeParam params;
    Execution* outer;  // an execution started from a node of another one
};

// Lives inside the engine instance at s_pipeOffset; maxNodes sizes every lock buffer, and the one
// heap serves all executions.
struct PipelineGlobals {
    RwFreeList* pipelineFreeList;
    RwPipelineParameters parameters;
    RwUInt32 maxNodes;
    RwPipelineHeap* heap;
    Execution* current;
};
static_assert(sizeof(PipelineGlobals) <= static_cast<size_t>(rwPIPEMODULEGLOBALSSIZE),
              "the engine reserves the pipeline globals by this size");

// Stays -1 until a module open succeeds and again after close; Globals then answers null, which
// RwPipelineCreate, RwPipelineLock, RwPipelineExecute and others report as a bad engine state.
RwInt32 s_pipeOffset = -1;

PipelineGlobals* Globals() {
    if (s_pipeOffset < 0) {
        return nullptr;
    }
    return reinterpret_cast<PipelineGlobals*>(reinterpret_cast<RwUInt8*>(RwEngineInstance) + s_pipeOffset);
}

// The alignment must be a power of two: Align(40, 32) = (40 + 31) & ~31 = 64, and an aligned value
// stays as it is.
template <typename T>
T Align(T value, T alignment) {
    return (value + alignment - 1) & ~(alignment - 1);
}

// ---- Execution heap ----

RwPipelineHeapBlock* FirstBlock(RwPipelineHeapSuperBlock* superBlock) {
    // A header ending at 0x1010 puts the first block at 0x1080; AddSuperBlock allocates 127 spare
    // bytes so the usable size still fits after this jump.
    uintptr_t after = reinterpret_cast<uintptr_t>(superBlock + 1);
    return reinterpret_cast<RwPipelineHeapBlock*>(Align(after, kSuperBlockAlign));
}

// RwPipelineHeapFree steps back by the same 32 bytes to find the block.
RwUInt8* DataOf(RwPipelineHeapBlock* block) { return reinterpret_cast<RwUInt8*>(block) + kBlockHeader; }

// Appends an entry with the block's current size. A full table grows through realloc; if that
// fails the old table is kept, the block's freeEntry is not touched and the block gets no entry.
RwBool AddFreeEntry(RwPipelineHeap* heap, RwPipelineHeapBlock* block) {
    if (heap->entriesUsed == heap->entriesAlloced) {
        RwUInt32 capacity = heap->entriesAlloced + kFreeTableGrowth;
        void* grown = RwRealloc(heap->freeEntries, capacity * sizeof(RwPipelineHeapFreeEntry),
                                kGlobalHint | rwMEMHINTFLAG_RESIZABLE);
        if (grown == nullptr) {
            RwErrorSetCommon(E_RW_NOMEM);
            return FALSE;
        }
        heap->freeEntries = static_cast<RwPipelineHeapFreeEntry*>(grown);
        heap->entriesAlloced = capacity;
    }
    heap->freeEntries[heap->entriesUsed] = {block->size, block};
    block->freeEntry = static_cast<RwInt32>(heap->entriesUsed++);
    return TRUE;
}

// Moves the last entry into the hole instead of shifting, and updates the moved block's index, so
// removal is constant time and the table has no order.
void RemoveFreeEntry(RwPipelineHeap* heap, RwPipelineHeapBlock* block) {
    RwUInt32 index = static_cast<RwUInt32>(block->freeEntry);
    RwUInt32 last = --heap->entriesUsed;
    if (index != last) {
        heap->freeEntries[index] = heap->freeEntries[last];
        heap->freeEntries[index].block->freeEntry = static_cast<RwInt32>(index);
    }
    block->freeEntry = -1;
}

// Hands an existing entry to a block and refreshes the recorded size; used when a split remainder
// or a merged block takes over an entry.
void SetFreeEntry(RwPipelineHeap* heap, RwUInt32 index, RwPipelineHeapBlock* block) {
    heap->freeEntries[index] = {block->size, block};
    block->freeEntry = static_cast<RwInt32>(index);
}

// One free block spanning the super-block's usable area.
void FormatSuperBlock(RwPipelineHeapSuperBlock* superBlock) {
    RwPipelineHeapBlock* block = FirstBlock(superBlock);
    block->prev = block->next = nullptr;
    // The block stays marked in use (-1) here; AddSuperBlock and RwPipelineHeapReset add its table
    // entry right after.
    block->size = superBlock->size - static_cast<RwUInt32>(kBlockHeader);
    block->freeEntry = -1;
}

RwPipelineHeapBlock* AddSuperBlock(RwPipelineHeap* heap, RwUInt32 atLeast) {
    // The usual size or the request if larger, rounded up to 32: with the default 4096, a request
    // of 8224 gets 8224 usable bytes, whose single block holds 8192 bytes of data.
    RwUInt32 size = Align(heap->superBlockSize > atLeast ? heap->superBlockSize : atLeast,
                          static_cast<RwUInt32>(kBlockAlign));
    void* memory = RwMalloc(sizeof(RwPipelineHeapSuperBlock) + size + kSuperBlockAlign - 1, kGlobalHint);
    if (memory == nullptr) {
        RwErrorSetCommon(E_RW_NOMEM);
        return nullptr;
    }
    RwPipelineHeapSuperBlock* superBlock = static_cast<RwPipelineHeapSuperBlock*>(memory);
    superBlock->size = size;
    FormatSuperBlock(superBlock);
    RwPipelineHeapBlock* block = FirstBlock(superBlock);
    // A block with no table entry could never be found, so the super-block is given back and not
    // linked in.
    if (!AddFreeEntry(heap, block)) {
        RwFree(memory);
        return nullptr;
    }
    // New super-blocks go to the front; each first block is formatted with no neighbours, so
    // blocks never span two super-blocks.
    superBlock->next = heap->head;
    heap->head = superBlock;
    return block;
}

// ---- Pipelines ----

size_t LockBufferSize(RwUInt32 maxNodes) {
    // A lock buffer holds maxNodes nodes followed by one row of rwNODEMAXOUTPUTS output indices
    // per node, so each node index owns a fixed row.
    return static_cast<size_t>(maxNodes) * (sizeof(RwPipelineNode) + rwNODEMAXOUTPUTS * sizeof(RwUInt32));
}

// The outputs of node `index` in a lock buffer: one row of the largest output count per node.
RwUInt32* OutputRow(void* lockBuffer, RwUInt32 maxNodes, RwUInt32 index) {
    RwUInt32* rows = reinterpret_cast<RwUInt32*>(static_cast<RwUInt8*>(lockBuffer) + maxNodes * sizeof(RwPipelineNode));
    return rows + static_cast<size_t>(index) * rwNODEMAXOUTPUTS;
}

// Undoes InitNodes for one node: its per-node term, then one definition reference, the last of
// which runs the definition's term.
void TermNode(RwPipelineNode* node) {
    RwNodeDefinition* definition = node->nodeDef;
    if (definition->pipelineNodeTerm != nullptr) {
        definition->pipelineNodeTerm(node);
    }
    if (--definition->refCount == 0 && definition->nodeTerm != nullptr) {
        definition->nodeTerm(definition);
    }
}

// Adding fragments or paths, destroying nodes and unlocking all require a locked pipeline.
RwBool CheckLocked(const RwPipeline* pipeline) {
    if (pipeline == nullptr) {
        RwErrorSetCommon(E_RW_NULLP);
        return FALSE;
    }
    if (!pipeline->locked) {
        RwErrorSetCore(E_RW_PIPELINENOTLOCKED);
        return FALSE;
    }
    return TRUE;
}

// An output outside the definition's table, or a definition without one, leaves every cluster
// unchanged. Otherwise the output's per-cluster array, when present, gives the entry for a cluster
// in the node's own list; every other case takes the output's otherClusters value.
RwUInt32 Validity(const RwNodeDefinition* definition, RwUInt32 output, const RwClusterDefinition* cluster) {
    if (definition->outputs == nullptr || output >= definition->numOutputs) {
        return rwCLUSTERVALIDNOCHANGE;
    }
    const RwOutputSpec& spec = definition->outputs[output];
    if (spec.clusterValidity != nullptr) {
        for (RwUInt32 k = 0; k < definition->numClusters; ++k) {
            if (definition->clusters[k].clusterDef == cluster) {
                return spec.clusterValidity[k];
            }
        }
    }
    return spec.otherClusters;
}

// Required outranks optional, which outranks don't-want: Stronger(optional, don't-want) is
// optional.
RwUInt32 Stronger(RwUInt32 a, RwUInt32 b) {
    if (a == rwCLUSTERREQUIRED || b == rwCLUSTERREQUIRED) {
        return rwCLUSTERREQUIRED;
    }
    return (a == rwCLUSTEROPTIONAL || b == rwCLUSTEROPTIONAL) ? rwCLUSTEROPTIONAL : rwCLUSTERDONTWANT;
}

// One use of a cluster by a node: its own cluster, or one that passes through it unchanged.
struct Use {
    RwClusterDefinition* cluster;
    RwUInt32 mode;
    RwInt32 tableIndex;  // in the node's definition, -1 when the cluster only passes through
    RwUInt32 position;   // of the node in the new order
    // Set by MarkAvailable; an unavailable use later gets slot -1.
    RwInt32 available;   // the cluster reaches the node
    // Starts as the use's own index, so each use begins as its own group until AssignSlots joins
    // the uses of one cluster flow.
    RwInt32 parent;      // grouping
    RwInt32 slot;        // -2 not assigned yet, -1 none
};

// The work of an unlock: the new order and every node's uses, ranges [begin, end) by position.
struct Unlocking {
    const RwPipeline* pipeline;
    RwUInt32 count;
    RwUInt32 order[rwPIPELINEMAXNODES];     // position -> node index
    RwUInt32 position[rwPIPELINEMAXNODES];  // node index -> position
    // Counts links into each node index, a node fed twice by one feeder counting twice; satisfied
    // counts the links met so far by Place.
    RwUInt32 numInputs[rwPIPELINEMAXNODES];
    RwUInt32 satisfied[rwPIPELINEMAXNODES];
    RwUInt32 placed;
    // Each position's uses occupy [begin, end) in the uses array, set by GatherUses.
    RwInt32 begin[rwPIPELINEMAXNODES];
    RwInt32 end[rwPIPELINEMAXNODES];
    RwGrowableArray* uses;
    RwUInt32 numSlots;
};

const RwPipelineNode& NodeAt(const Unlocking& u, RwUInt32 position) { return u.pipeline->nodes[u.order[position]]; }

Use* UseAt(const Unlocking& u, RwInt32 index) {
    return static_cast<Use*>(RwGrowableArrayGetEntry(u.uses, index));
}

// A linear search of one node's range; -1 when that node has no use of the cluster.
RwInt32 FindUse(const Unlocking& u, RwInt32 begin, RwInt32 end, const RwClusterDefinition* cluster) {
    for (RwInt32 i = begin; i < end; ++i) {
        if (UseAt(u, i)->cluster == cluster) {
            return i;
        }
    }
    return -1;
}

RwBool AddUse(Unlocking& u, RwClusterDefinition* cluster, RwUInt32 mode, RwInt32 tableIndex, RwUInt32 position) {
    // A new use is unavailable, its own group and not yet given a slot (-2).
    Use* use = static_cast<Use*>(RwGrowableArrayAppend(u.uses, kWorkHint));
    if (use == nullptr) {
        RwErrorSetCore(E_RW_PIPELINEREQUIREMENTRECORD);
        return FALSE;
    }
    *use = {cluster, mode, tableIndex, position, 0, RwGrowableArrayGetCount(u.uses) - 1, -2};
    return TRUE;
}

// Places a node at the next position, then every node whose last feeder this one is, depth first.
void Place(Unlocking& u, RwUInt32 index) {
    // A node is placed only by the link that brings satisfied up to numInputs, so it always
    // follows every feeder, and nodes on a cycle are never placed. With 0 feeding 1 and 2 and 1
    // feeding 2, placing 0 places 1, which leaves 2 at one of two; 0's second output then places
    // 2, giving 0, 1, 2.
    u.position[index] = u.placed;
    u.order[u.placed++] = index;
    const RwPipelineNode& node = u.pipeline->nodes[index];
    for (RwUInt32 o = 0; o < node.numOutputs; ++o) {
        RwUInt32 target = node.outputs[o];
        if (target != rwPIPELINENODEUNCONNECTED && ++u.satisfied[target] == u.numInputs[target]) {
            Place(u, target);
        }
    }
}

// The entry point must exist, have a definition and have no inputs; every other node needs at
// least one input and every link must name a node.
RwUInt32 Order(Unlocking& u) {
    const RwPipeline* p = u.pipeline;
    if (p->entryPoint >= u.count) {
        return E_RW_PIPELINEBADENTRYPOINT;
    }
    for (RwUInt32 i = 0; i < u.count; ++i) {
        if (p->nodes[i].nodeDef == nullptr) {
            return i == p->entryPoint ? E_RW_PIPELINEBADENTRYPOINT : E_RW_NULLP;
        }
        for (RwUInt32 o = 0; o < p->nodes[i].numOutputs; ++o) {
            RwUInt32 target = p->nodes[i].outputs[o];
            if (target == rwPIPELINENODEUNCONNECTED) {
                continue;
            }
            if (target >= u.count) {
                return E_RW_BADPARAM;
            }
            ++u.numInputs[target];
        }
    }
    if (u.numInputs[p->entryPoint] != 0) {
        return E_RW_PIPELINEBADENTRYPOINT;
    }
    for (RwUInt32 i = 0; i < u.count; ++i) {
        if (i != p->entryPoint && u.numInputs[i] == 0) {
            return E_RW_PIPELINENODEWITHOUTINPUT;
        }
    }
    // Any node still unplaced afterwards makes the unlock fail as unsatisfied.
    Place(u, p->entryPoint);
    return u.placed == u.count ? 0 : E_RW_PIPELINEUNSATISFIED;
}

// From the last node back to the first: each node's uses are the requirements of the nodes it
// feeds that pass through it unchanged, then its own clusters.
RwUInt32 GatherUses(Unlocking& u) {
    // Each fed node sits after its feeders, so walking backwards completes a node's uses before
    // any feeder reads them.
    for (RwInt32 position = static_cast<RwInt32>(u.count) - 1; position >= 0; --position) {
        const RwPipelineNode& node = NodeAt(u, static_cast<RwUInt32>(position));
        const RwNodeDefinition* definition = node.nodeDef;
        // Each own cluster must be named and listed once in the definition.
        for (RwUInt32 k = 0; k < definition->numClusters; ++k) {
            if (definition->clusters == nullptr || definition->clusters[k].clusterDef == nullptr) {
                return E_RW_PIPELINENULLCLUSTER;
            }
            for (RwUInt32 j = 0; j < k; ++j) {
                if (definition->clusters[j].clusterDef == definition->clusters[k].clusterDef) {
                    return E_RW_PIPELINEDUPLICATECLUSTER;
                }
            }
        }
        // This node's uses are appended contiguously from here to end[position].
        RwInt32 begin = RwGrowableArrayGetCount(u.uses);
        u.begin[position] = begin;
        for (RwUInt32 o = 0; o < node.numOutputs; ++o) {
            if (node.outputs[o] == rwPIPELINENODEUNCONNECTED) {
                continue;
            }
            RwUInt32 fed = u.position[node.outputs[o]];
            // Each use the fed node holds, its own or passed through, asks this link what becomes
            // of the cluster; an invalid required cluster fails the unlock, and an unchanged one
            // must already reach this node, so it merges into this node's uses at the stronger
            // mode, as a pass-through use with table index -1 when new.
            for (RwInt32 i = u.begin[fed]; i < u.end[fed]; ++i) {
                Use wanted = *UseAt(u, i);
                if (wanted.mode == rwCLUSTERDONTWANT) {
                    continue;
                }
                RwUInt32 validity = Validity(definition, o, wanted.cluster);
                if (validity == rwCLUSTERVALIDINVALID && wanted.mode == rwCLUSTERREQUIRED) {
                    return E_RW_PIPELINEINVALIDCLUSTER;
                }
                if (validity != rwCLUSTERVALIDNOCHANGE) {
                    continue;  // made here, or an optional cluster this path does not bring
                }
                RwInt32 found = FindUse(u, begin, RwGrowableArrayGetCount(u.uses), wanted.cluster);
                if (found >= 0) {
                    UseAt(u, found)->mode = Stronger(UseAt(u, found)->mode, wanted.mode);
                } else if (!AddUse(u, wanted.cluster, wanted.mode, -1, static_cast<RwUInt32>(position))) {
                    return E_RW_PIPELINEREQUIREMENTRECORD;
                }
            }
        }
        // Own clusters come last: a pass-through use of the same cluster becomes this node's own,
        // taking its table index and the stronger mode.
        for (RwUInt32 k = 0; k < definition->numClusters; ++k) {
            const RwClusterRef& own = definition->clusters[k];
            RwInt32 found = FindUse(u, begin, RwGrowableArrayGetCount(u.uses), own.clusterDef);
            if (found >= 0) {
                UseAt(u, found)->tableIndex = static_cast<RwInt32>(k);
                UseAt(u, found)->mode = Stronger(UseAt(u, found)->mode, own.requirement);
            } else if (!AddUse(u, own.clusterDef, own.requirement, static_cast<RwInt32>(k),
                               static_cast<RwUInt32>(position))) {
                return E_RW_PIPELINEREQUIREMENTRECORD;
            }
        }
        // The uses at position 0, the entry node, become the compiled pipeline's input
        // requirements in LayOut.
        u.end[position] = RwGrowableArrayGetCount(u.uses);
    }
    return 0;
}

// Calls back for every link from an earlier node into the node at `position`, with the
// feeder's use of the cluster (or -1) and the validity of the cluster on that link.
template <typename Visit>
void ForEachFeeder(const Unlocking& u, RwUInt32 position, const RwClusterDefinition* cluster, Visit visit) {
    // Feeders all sit at earlier positions, so only those are scanned; a feeder linked to the node
    // by two outputs is visited once per link.
    for (RwUInt32 q = 0; q < position; ++q) {
        const RwPipelineNode& feeder = NodeAt(u, q);
        for (RwUInt32 o = 0; o < feeder.numOutputs; ++o) {
            if (feeder.outputs[o] == rwPIPELINENODEUNCONNECTED || u.position[feeder.outputs[o]] != position) {
                continue;
            }
            visit(FindUse(u, u.begin[q], u.end[q], cluster), Validity(feeder.nodeDef, o, cluster));
        }
    }
}

// From the first node on: an optional cluster reaches a node when some feeder makes it or
// passes on a copy that reached the feeder; the others are dropped.
void MarkAvailable(Unlocking& u) {
    // Forward order settles every feeder's availability before the nodes it feeds ask about it.
    for (RwUInt32 position = 0; position < u.count; ++position) {
        for (RwInt32 i = u.begin[position]; i < u.end[position]; ++i) {
            Use* use = UseAt(u, i);
            if (position == 0 || use->mode != rwCLUSTEROPTIONAL) {
                use->available = 1;  // from the object, made here, or required (checked above)
                continue;
            }
            // An optional use that no feeder makes or passes on stays unavailable.
            RwInt32 available = 0;
            ForEachFeeder(u, position, use->cluster, [&](RwInt32 feederUse, RwUInt32 validity) {
                if (validity == rwCLUSTERVALIDVALID ||
                    (validity == rwCLUSTERVALIDNOCHANGE && feederUse >= 0 && UseAt(u, feederUse)->available)) {
                    available = 1;
                }
            });
            UseAt(u, i)->available = available;
        }
    }
}

RwInt32 FindGroup(const Unlocking& u, RwInt32 i) {
    // Path halving points each visited use at its grandparent: from 5 → 3 → 1, with 1 its own
    // parent, 5's parent becomes 1 and 1 is returned.
    while (UseAt(u, i)->parent != i) {
        Use* use = UseAt(u, i);
        use->parent = UseAt(u, use->parent)->parent;
        i = use->parent;
    }
    return i;
}

// Links every use with the uses of its feeders that bring the cluster (one group per cluster
// flow), then gives each group the lowest slot that no node it passes through already uses.
RwUInt32 AssignSlots(Unlocking& u) {
    RwInt32 total = RwGrowableArrayGetCount(u.uses);
    // Position 0 has no feeders. Only available uses that want the cluster are joined, and only
    // with available feeder uses on links that do not invalidate it.
    for (RwUInt32 position = 1; position < u.count; ++position) {
        for (RwInt32 i = u.begin[position]; i < u.end[position]; ++i) {
            Use* use = UseAt(u, i);
            if (!use->available || use->mode == rwCLUSTERDONTWANT) {
                continue;
            }
            ForEachFeeder(u, position, use->cluster, [&](RwInt32 feederUse, RwUInt32 validity) {
                if (validity != rwCLUSTERVALIDINVALID && feederUse >= 0 && UseAt(u, feederUse)->available) {
                    RwInt32 a = FindGroup(u, i);
                    RwInt32 b = FindGroup(u, feederUse);
                    if (a != b) {
                        // This use's root is hung under the feeder's root, so one slot later
                        // serves the whole flow.
                        UseAt(u, a)->parent = b;
                    }
                }
            });
        }
    }
    // Slots are handed out lowest-first, so none reaches total and the total + 1 flags always
    // include a free one.
    RwUInt8* taken = static_cast<RwUInt8*>(RwMalloc(static_cast<size_t>(total) + 1, kWorkHint));
    if (taken == nullptr) {
        return E_RW_PIPELINEREQUIREMENTRECORD;
    }
    u.numSlots = 0;
    // Groups get slots in the order of their first use. A group takes the lowest slot held by no
    // use at any node it touches, so flows sharing a node never share a slot: if flows A and B
    // both pass position 2, A takes 0, B finds 0 taken there and takes 1, making two slots.
    for (RwInt32 i = 0; i < total; ++i) {
        if (!UseAt(u, i)->available) {
            // RwClusterLock answers null for a slot of -1.
            UseAt(u, i)->slot = -1;
            continue;
        }
        if (UseAt(u, i)->slot != -2) {
            continue;
        }
        RwInt32 group = FindGroup(u, i);
        std::memset(taken, 0, static_cast<size_t>(total) + 1);
        for (RwInt32 j = 0; j < total; ++j) {
            if (FindGroup(u, j) != group) {
                continue;
            }
            RwUInt32 position = UseAt(u, j)->position;
            for (RwInt32 k = u.begin[position]; k < u.end[position]; ++k) {
                if (UseAt(u, k)->slot >= 0) {
                    taken[UseAt(u, k)->slot] = 1;
                }
            }
        }
        RwInt32 slot = 0;
        while (taken[slot]) {
            ++slot;
        }
        for (RwInt32 j = 0; j < total; ++j) {
            if (FindGroup(u, j) == group) {
                UseAt(u, j)->slot = slot;
            }
        }
        if (static_cast<RwUInt32>(slot) + 1 > u.numSlots) {
            u.numSlots = static_cast<RwUInt32>(slot) + 1;
        }
    }
    RwFree(taken);
    return 0;
}

// Carves a region of bytes from a layout being measured (base null) or filled.
struct Layout {
    // Measuring (base null) and filling run the same Take calls, so filling lands every region at
    // the measured offset; Take(8, 16) at size 10 aligns to 16, returns base + 16 and leaves size
    // at 24.
    RwUInt8* base;
    size_t size;
    void* Take(size_t bytes, size_t alignment) {
        size = Align(size, alignment);
        void* at = base != nullptr ? base + size : nullptr;
        size += bytes;
        return at;
    }
};

// The compiled pipeline's block: nodes in the new order, their outputs, cluster slots and
// private data, the input requirements and the packet.
struct Compiled {
    RwPipelineNode* nodes;
    RwPipelineRequirement* requirements;
    RwUInt32 numRequirements;
    RwPacket* packet;
};

Compiled LayOut(const Unlocking& u, Layout& layout) {
    Compiled c = {};
    // Each Take must run in both passes whatever the branch, or the filled regions drift from the
    // measured size; the node loop takes all its regions before skipping the copying while
    // measuring.
    c.nodes = static_cast<RwPipelineNode*>(layout.Take(u.count * sizeof(RwPipelineNode), alignof(RwPipelineNode)));
    for (RwUInt32 position = 0; position < u.count; ++position) {
        const RwPipelineNode& from = NodeAt(u, position);
        RwUInt32* outputs = static_cast<RwUInt32*>(layout.Take(from.numOutputs * sizeof(RwUInt32), alignof(RwUInt32)));
        RwUInt32 numClusters = from.nodeDef->numClusters;
        RwInt32* slots = static_cast<RwInt32*>(layout.Take(numClusters * sizeof(RwInt32), alignof(RwInt32)));
        RwUInt32 privateSize = from.nodeDef->privateDataSize;
        void* privateData = layout.Take(privateSize, 16);
        if (layout.base == nullptr) {
            continue;
        }
        RwPipelineNode& to = c.nodes[position];
        to = from;
        to.outputs = outputs;
        for (RwUInt32 o = 0; o < from.numOutputs; ++o) {
            RwUInt32 target = from.outputs[o];
            // Links are rewritten from old node indices to positions in the new order, which makes
            // the entry node compiled node 0.
            outputs[o] = target == rwPIPELINENODEUNCONNECTED ? target : u.position[target];
        }
        to.clusterSlots = slots;
        for (RwUInt32 k = 0; k < numClusters; ++k) {
            // Slots start at -1, then each own cluster takes the slot of the use carrying its
            // table index.
            slots[k] = -1;
        }
        for (RwInt32 i = u.begin[position]; i < u.end[position]; ++i) {
            const Use* use = UseAt(u, i);
            if (use->tableIndex >= 0) {
                slots[use->tableIndex] = use->slot;
            }
        }
        // Private data is 16-aligned and zeroed; a definition without private data gets a null
        // pointer, though an empty region was still taken.
        to.privateData = privateSize != 0 ? privateData : nullptr;
        if (privateData != nullptr) {
            std::memset(privateData, 0, privateSize);
        }
        to.privateDataSize = privateSize;
        // The input count is looked up by the node's old index, since it was gathered before
        // reordering.
        to.numInputs = u.numInputs[u.order[position]];
    }
    RwUInt32 numRequirements = 0;
    // Don't-want uses of the entry node are not requirements.
    for (RwInt32 i = u.begin[0]; i < u.end[0]; ++i) {
        numRequirements += UseAt(u, i)->mode != rwCLUSTERDONTWANT ? 1 : 0;
    }
    c.numRequirements = numRequirements;
    c.requirements = static_cast<RwPipelineRequirement*>(
        layout.Take(numRequirements * sizeof(RwPipelineRequirement), alignof(RwPipelineRequirement)));
    c.packet = static_cast<RwPacket*>(layout.Take(sizeof(RwPacket), alignof(RwPacket)));
    RwCluster* clusters = static_cast<RwCluster*>(layout.Take(u.numSlots * sizeof(RwCluster), alignof(RwCluster)));
    if (layout.base == nullptr) {
        return c;
    }
    RwUInt32 r = 0;
    for (RwInt32 i = u.begin[0]; i < u.end[0]; ++i) {
        const Use* use = UseAt(u, i);
        if (use->mode != rwCLUSTERDONTWANT) {
            c.requirements[r++] = {use->cluster, use->mode, use->slot};
        }
    }
    // The order needs only to be fixed: by the low word of the definition's address.
    RwRadixSortRecords(c.requirements, numRequirements, sizeof(RwPipelineRequirement),
                       offsetof(RwPipelineRequirement, clusterDef), 0, 0xFFFFFFFFu);
    *c.packet = {nullptr, nullptr, u.numSlots, clusters};
    // Cluster records start zeroed; Compile sets the packet's pipeline and RwPacketCreate its
    // heap.
    std::memset(clusters, 0, u.numSlots * sizeof(RwCluster));
    return c;
}

// Runs the node and definition init callbacks from the last node to the first, then the config
// callbacks; a failure undoes the inits already done.
RwBool InitNodes(RwPipeline* pipeline) {
    // Nodes are set up from the last index down, so the inited nodes counted here are always the
    // last ones, which is the range the cleanup terms.
    RwUInt32 inited = 0;
    bool ok = true;
    for (RwInt32 i = static_cast<RwInt32>(pipeline->numNodes) - 1; i >= 0 && ok; --i) {
        RwPipelineNode* node = &pipeline->nodes[i];
        RwNodeDefinition* definition = node->nodeDef;
        // A definition's own init runs only for its first user; if it fails no reference has been
        // taken.
        if (definition->refCount == 0 && definition->nodeInit != nullptr && !definition->nodeInit(definition)) {
            ok = false;
            break;
        }
        ++definition->refCount;
        // A failing node init gives back the reference just taken before stopping.
        if (definition->pipelineNodeInit != nullptr && !definition->pipelineNodeInit(node)) {
            if (--definition->refCount == 0 && definition->nodeTerm != nullptr) {
                definition->nodeTerm(definition);
            }
            ok = false;
            break;
        }
        ++inited;
    }
    // Config callbacks run only once every node is set up, so a config failure terms all of them.
    for (RwInt32 i = static_cast<RwInt32>(pipeline->numNodes) - 1; i >= 0 && ok; --i) {
        RwPipelineNode* node = &pipeline->nodes[i];
        if (node->nodeDef->pipelineNodeConfig != nullptr && !node->nodeDef->pipelineNodeConfig(node, pipeline)) {
            ok = false;
        }
    }
    if (!ok) {
        for (RwUInt32 i = pipeline->numNodes - inited; i < pipeline->numNodes; ++i) {
            TermNode(&pipeline->nodes[i]);
        }
    }
    return ok ? TRUE : FALSE;
}

RwUInt32 Compile(RwPipeline* pipeline) {
    // Steps run in order: ordering, gathering uses, marking availability, assigning slots,
    // measuring, allocating and filling; a failure before the fill frees the work array and leaves
    // the pipeline locked and untouched.
    Unlocking u = {};
    u.pipeline = pipeline;
    u.count = pipeline->numNodes;
    RwUInt32 code = Order(u);
    if (code != 0) {
        return code;
    }
    u.uses = RwGrowableArrayCreate(sizeof(Use), kWorkHint);
    if (u.uses == nullptr) {
        return E_RW_PIPELINEREQUIREMENTRECORD;
    }
    code = GatherUses(u);
    if (code == 0) {
        MarkAvailable(u);
        code = AssignSlots(u);
    }
    void* block = nullptr;
    Layout layout = {nullptr, 0};
    if (code == 0) {
        LayOut(u, layout);
        block = RwMalloc(layout.size, kScratchHint);
        if (block == nullptr) {
            code = E_RW_NOMEM;
        }
    }
    if (code != 0) {
        RwGrowableArrayDestroy(u.uses);
        return code;
    }
    Layout filling = {static_cast<RwUInt8*>(block), 0};
    Compiled compiled = LayOut(u, filling);
    RwGrowableArrayDestroy(u.uses);

    // The locked state is kept so a failing init can restore it; the lock buffer is freed only
    // once the compiled pipeline is live.
    RwPipeline before = *pipeline;
    pipeline->nodes = compiled.nodes;
    pipeline->scratch = block;
    pipeline->scratchSize = static_cast<RwUInt32>(layout.size);
    // The entry node was placed first, so it is node 0 after compiling.
    pipeline->entryPoint = 0;
    pipeline->packetNumClusterSlots = u.numSlots;
    pipeline->embeddedPacket = compiled.packet;
    // RwPacketDestroy follows this link back to mark the embedded packet released.
    compiled.packet->pipeline = pipeline;
    pipeline->embeddedPacketState = rwPACKETSTATEIDLE;
    pipeline->numInputRequirements = compiled.numRequirements;
    pipeline->inputRequirements = compiled.requirements;
    if (!InitNodes(pipeline)) {
        *pipeline = before;  // still locked, with its nodes as they were
        RwFree(block);
        return E_RW_NOERROR;  // the callbacks said why, if anything
    }
    RwFree(before.scratch);
    // RwPipelineDestroy and RwPipelineLock term the nodes only in this state, and
    // RwPipelineExecute runs only pipelines in it.
    pipeline->locked = FALSE;
    return 0;
}

void SetDefaults(RwPipelineParameters* block) {
    static const RwPipelineParameters kDefaults = {{7, 2, 5, 6, 0, 1, 1, 2, -1, 0, -1}};
    *block = kDefaults;
}

// Copies four bytes at the offset, so a key needs no alignment inside its record.
RwUInt32 KeyOf(const RwUInt8* record, RwUInt32 keyOffset) {
    RwUInt32 key;
    std::memcpy(&key, record + keyOffset, sizeof(key));
    return key;
}

void SwapRecords(RwUInt8* a, RwUInt8* b, RwUInt32 size) {
    for (RwUInt32 i = 0; i < size; ++i) {
        RwUInt8 t = a[i];
        a[i] = b[i];
        b[i] = t;
    }
}

}  // namespace

void* RwPipelineModuleOpen(void* instance, RwInt32 offset, RwInt32) {
    // Globals are zeroed, then the heap and the free list are made; a failure undoes what was made
    // and answers null. s_pipeOffset is set only after both succeed, so Globals stays null on
    // failure.
    PipelineGlobals* g = reinterpret_cast<PipelineGlobals*>(static_cast<RwUInt8*>(instance) + offset);
    std::memset(g, 0, sizeof(*g));
    g->maxNodes = rwPIPELINEMAXNODES;
    g->heap = RwPipelineHeapCreate(kDefaultHeapSize);
    if (g->heap == nullptr) {
        return nullptr;
    }
    g->pipelineFreeList =
        RwFreeListCreateWithStorage(sizeof(RwPipeline), kPipelinesPerBlock, 0, 1, nullptr, kGlobalHint);
    if (g->pipelineFreeList == nullptr) {
        RwPipelineHeapDestroy(g->heap);
        g->heap = nullptr;
        return nullptr;
    }
    s_pipeOffset = offset;
    // Passing the globals' own block fills it with the defaults, unless the engine is already
    // started, when it is copied onto itself.
    RwPipelineModuleParameters(&g->parameters);
    return instance;
}

void* RwPipelineModuleClose(void* instance, RwInt32 offset, RwInt32) {
    PipelineGlobals* g = reinterpret_cast<PipelineGlobals*>(static_cast<RwUInt8*>(instance) + offset);
    // Destroying the free list releases every pipeline record at once.
    if (g->pipelineFreeList != nullptr) {
        RwFreeListDestroy(g->pipelineFreeList);
        g->pipelineFreeList = nullptr;
    }
    RwPipelineHeapDestroy(g->heap);
    g->heap = nullptr;
    // Globals answers null from here on.
    s_pipeOffset = -1;
    return instance;
}

RwPipelineParameters* RwPipelineModuleParameters(RwPipelineParameters* block) {
    // With the engine started the current parameters are copied out; before that only the globals'
    // own block is accepted, and it is reset to the defaults, while any other block is refused
    // with E_RW_PIPELINELOCKED.
    if (block == nullptr) {
        RwErrorSetCommon(E_RW_NULLP);
        return nullptr;
    }
    PipelineGlobals* g = Globals();
    if (g != nullptr && RwEngineInstance->engineStatus == rwENGINESTATUSSTARTED) {
        *block = g->parameters;
        return block;
    }
    if (g != nullptr && block == &g->parameters) {
        SetDefaults(block);
        return block;
    }
    RwErrorSetCommon(E_RW_PIPELINELOCKED);
    return nullptr;
}

RwPipeline* RwPipelineCreate(void) {
    PipelineGlobals* g = Globals();
    if (g == nullptr) {
        RwErrorSetCommon(E_RW_BADENGINESTATE);
        return nullptr;
    }
    // Zeroing leaves an unlocked pipeline with no nodes, scratch or packet, which
    // RwPipelineExecute refuses until it is locked, filled and unlocked.
    RwPipeline* pipeline = static_cast<RwPipeline*>(RwEngineInstance->memoryAlloc(g->pipelineFreeList, kPipelineHint));
    if (pipeline == nullptr) {
        RwErrorSetCommon(E_RW_NOMEM);
        return nullptr;
    }
    std::memset(pipeline, 0, sizeof(*pipeline));
    return pipeline;
}

RwBool RwPipelineDestroy(RwPipeline* pipeline) {
    PipelineGlobals* g = Globals();
    if (pipeline == nullptr || g == nullptr) {
        RwErrorSetCommon(pipeline == nullptr ? E_RW_NULLP : E_RW_BADENGINESTATE);
        return FALSE;
    }
    // Only the nodes of an unlocked pipeline were set up.
    if (!pipeline->locked) {
        for (RwUInt32 i = 0; i < pipeline->numNodes; ++i) {
            TermNode(&pipeline->nodes[i]);
        }
    }
    // The scratch is the lock buffer or the compiled block, and the embedded packet and its
    // clusters live in the latter.
    RwFree(pipeline->scratch);
    RwEngineInstance->memoryFree(g->pipelineFreeList, pipeline);
    return TRUE;
}

RwPipeline* RwPipelineLock(RwPipeline* pipeline) {
    PipelineGlobals* g = Globals();
    if (pipeline == nullptr || g == nullptr) {
        RwErrorSetCommon(pipeline == nullptr ? E_RW_NULLP : E_RW_BADENGINESTATE);
        return nullptr;
    }
    // Locking a locked pipeline changes nothing.
    if (pipeline->locked) {
        return pipeline;
    }
    void* buffer = RwMalloc(LockBufferSize(g->maxNodes), kScratchHint);
    if (buffer == nullptr) {
        RwErrorSetCommon(E_RW_NOMEM);
        return nullptr;
    }
    RwPipelineNode* nodes = static_cast<RwPipelineNode*>(buffer);
    // Each compiled node is termed and copied back without slots or private data, its outputs into
    // the row of its index; indices are now the compiled positions, so the entry node is node 0.
    for (RwUInt32 i = 0; i < pipeline->numNodes; ++i) {
        RwPipelineNode* node = &pipeline->nodes[i];
        TermNode(node);
        RwUInt32* outputs = OutputRow(buffer, g->maxNodes, i);
        std::memcpy(outputs, node->outputs, node->numOutputs * sizeof(RwUInt32));
        nodes[i] = {node->nodeDef, node->numOutputs, outputs, nullptr, nullptr, 0, 0};
    }
    // Freeing the compiled block ends the embedded packet and every pointer into nodes, slots or
    // private data.
    RwFree(pipeline->scratch);
    pipeline->scratch = buffer;
    pipeline->scratchSize = static_cast<RwUInt32>(LockBufferSize(g->maxNodes));
    pipeline->nodes = nodes;
    pipeline->packetNumClusterSlots = 0;
    pipeline->embeddedPacket = nullptr;
    pipeline->embeddedPacketState = rwPACKETSTATEIDLE;
    pipeline->numInputRequirements = 0;
    pipeline->inputRequirements = nullptr;
    pipeline->locked = TRUE;
    return pipeline;
}

RwPipeline* RwPipelineAddFragment(RwPipeline* pipeline, RwUInt32* firstIndex, RwNodeDefinition* definition, ...) {
    PipelineGlobals* g = Globals();
    if (!CheckLocked(pipeline)) {
        return nullptr;
    }
    RwNodeDefinition* definitions[rwPIPELINEMAXNODES + 1];
    // Definitions come as a null-terminated argument list; one more than the node limit is
    // collected so that an over-long list fails the count check below.
    RwUInt32 count = 0;
    va_list args;
    va_start(args, definition);
    for (RwNodeDefinition* next = definition; next != nullptr; next = va_arg(args, RwNodeDefinition*)) {
        if (count == rwPIPELINEMAXNODES + 1) {
            break;  // already too many
        }
        definitions[count++] = next;
    }
    va_end(args);
    if (count == 0) {
        RwErrorSetCommon(E_RW_NULLP);
        return nullptr;
    }
    // Everything is checked before anything is written, so a refused fragment leaves the pipeline
    // as it was.
    if (pipeline->numNodes + count > g->maxNodes) {
        RwErrorSetCore(E_RW_PIPELINETOOMANYNODES);
        return nullptr;
    }
    for (RwUInt32 i = 0; i < count; ++i) {
        if (definitions[i]->numOutputs > rwNODEMAXOUTPUTS) {
            RwErrorSetCore(E_RW_PIPELINETOOMANYOUTPUTS);
            return nullptr;
        }
        if (definitions[i]->numClusters > rwNODEMAXCLUSTERS) {
            RwErrorSetCore(E_RW_PIPELINETOOMANYCLUSTERS);
            return nullptr;
        }
        // A node without outputs cannot lead on to the next one of the fragment.
        if (i + 1 < count && definitions[i]->numOutputs == 0) {
            RwErrorSetCommon(E_RW_BADPARAM);
            return nullptr;
        }
    }
    RwUInt32 first = pipeline->numNodes;
    // Nodes go after the existing ones, chained through output 0 with every other output
    // unconnected: three added to a pipeline of two become nodes 2, 3 and 4 with 2 → 3 and 3 → 4,
    // and *firstIndex is 2. The entry point is not changed.
    for (RwUInt32 i = 0; i < count; ++i) {
        RwUInt32 index = first + i;
        RwUInt32* outputs = OutputRow(pipeline->scratch, g->maxNodes, index);
        for (RwUInt32 o = 0; o < definitions[i]->numOutputs; ++o) {
            outputs[o] = rwPIPELINENODEUNCONNECTED;
        }
        if (i + 1 < count) {
            outputs[0] = index + 1;
        }
        pipeline->nodes[index] = {definitions[i], definitions[i]->numOutputs, outputs, nullptr, nullptr, 0, 0};
    }
    pipeline->numNodes += count;
    if (firstIndex != nullptr) {
        *firstIndex = first;
    }
    return pipeline;
}

// Overwrites whatever the output held; indices are lock-buffer indices, which
// RwPipelineNodeDestroy and RwPipelineLock can change.
RwPipeline* RwPipelineAddPath(RwPipeline* pipeline, RwUInt32 from, RwUInt32 output, RwUInt32 to) {
    if (!CheckLocked(pipeline)) {
        return nullptr;
    }
    if (from >= pipeline->numNodes || to >= pipeline->numNodes || output >= pipeline->nodes[from].numOutputs) {
        RwErrorSetCommon(E_RW_BADPARAM);
        return nullptr;
    }
    pipeline->nodes[from].outputs[output] = to;
    return pipeline;
}

RwPipeline* RwPipelineNodeDestroy(RwPipelineNode* node, RwPipeline* pipeline) {
    PipelineGlobals* g = Globals();
    if (!CheckLocked(pipeline)) {
        return nullptr;
    }
    if (node < pipeline->nodes || node >= pipeline->nodes + pipeline->numNodes) {
        RwErrorSetCommon(E_RW_BADPARAM);
        return nullptr;
    }
    // Later nodes shift down one place; each row is read from index i + 1 before the next step
    // overwrites it, then copied into the row of its new index.
    RwUInt32 removed = static_cast<RwUInt32>(node - pipeline->nodes);
    RwUInt32 last = pipeline->numNodes - 1;
    for (RwUInt32 i = removed; i < last; ++i) {
        RwPipelineNode moved = pipeline->nodes[i + 1];
        RwUInt32* row = OutputRow(pipeline->scratch, g->maxNodes, i);
        std::memcpy(row, moved.outputs, moved.numOutputs * sizeof(RwUInt32));
        moved.outputs = row;
        pipeline->nodes[i] = moved;
    }
    pipeline->numNodes = last;
    // Links into the removed node become unconnected and links past it drop by one: removing node
    // 1 of four makes 0 → 1 unconnected and 0 → 3 into 0 → 2. A removed entry point falls back to
    // node 0.
    for (RwUInt32 i = 0; i < last; ++i) {
        RwPipelineNode& each = pipeline->nodes[i];
        for (RwUInt32 o = 0; o < each.numOutputs; ++o) {
            if (each.outputs[o] == removed) {
                each.outputs[o] = rwPIPELINENODEUNCONNECTED;
            } else if (each.outputs[o] != rwPIPELINENODEUNCONNECTED && each.outputs[o] > removed) {
                --each.outputs[o];
            }
        }
    }
    if (pipeline->entryPoint > removed) {
        --pipeline->entryPoint;
    } else if (pipeline->entryPoint == removed) {
        pipeline->entryPoint = 0;
    }
    return pipeline;
}

RwPipelineNode* RwPipelineFindNamedNode(RwPipeline* pipeline, const RwChar* name, const RwPipelineNode* start,
                                        RwInt32* index) {
    // The index reports -1 unless a node is found.
    if (index != nullptr) {
        *index = -1;
    }
    if (pipeline == nullptr || name == nullptr) {
        RwErrorSetCommon(E_RW_NULLP);
        return nullptr;
    }
    RwUInt32 from = 0;
    if (start != nullptr) {
        if (start < pipeline->nodes || start >= pipeline->nodes + pipeline->numNodes) {
            RwErrorSetCommon(E_RW_BADPARAM);
            return nullptr;
        }
        // The search resumes after start, so passing each match back in walks every node with the
        // name.
        from = static_cast<RwUInt32>(start - pipeline->nodes) + 1;
    }
    for (RwUInt32 i = from; i < pipeline->numNodes; ++i) {
        const RwChar* nodeName = pipeline->nodes[i].nodeDef->name;
        if (nodeName != nullptr && std::strcmp(nodeName, name) == 0) {
            if (index != nullptr) {
                *index = static_cast<RwInt32>(i);
            }
            return &pipeline->nodes[i];
        }
    }
    return nullptr;
}

RwPipeline* RwPipelineUnlock(RwPipeline* pipeline) {
    if (!CheckLocked(pipeline)) {
        return nullptr;
    }
    // A pipeline with no nodes is unlocked without compiling; RwPipelineExecute still refuses it.
    if (pipeline->numNodes == 0) {
        RwFree(pipeline->scratch);
        pipeline->scratch = nullptr;
        pipeline->scratchSize = 0;
        pipeline->nodes = nullptr;
        pipeline->locked = FALSE;
        return pipeline;
    }
    RwUInt32 code = Compile(pipeline);
    if (code == 0) {
        return pipeline;
    }
    // Codes with the high bit set go to the common error, passing over E_RW_NOERROR, which Compile
    // returns after a node callback fails; other codes go to the core error. The pipeline stays
    // locked on any failure.
    if (code & 0x80000000u) {
        if (code != E_RW_NOERROR) {
            RwErrorSetCommon(code);
        }
    } else {
        RwErrorSetCore(code);
    }
    return nullptr;
}

RwPipeline* RwPipelineExecute(RwPipeline* pipeline, void* data, RwBool resetHeap) {
    PipelineGlobals* g = Globals();
    if (pipeline == nullptr || g == nullptr) {
        RwErrorSetCommon(pipeline == nullptr ? E_RW_NULLP : E_RW_BADENGINESTATE);
        return nullptr;
    }
    // An uncompiled pipeline has no order to run in; an empty one has no first node.
    if (pipeline->locked) {
        RwErrorSetCommon(E_RW_PIPELINELOCKED);
        return nullptr;
    }
    // After compiling, node 0 is the entry point, and its body starts the run.
    if (pipeline->numNodes == 0 || pipeline->nodes[0].nodeDef->nodeBody == nullptr) {
        RwErrorSetCore(E_RW_PIPELINEBADENTRYPOINT);
        return nullptr;
    }
    // A nested execution keeps the heap its caller's packets live in.
    if (resetHeap && g->heap->dirty && g->current == nullptr) {
        RwPipelineHeapReset(g->heap);
    }
    bool nestedInItself = false;
    // Checked before this execution is pushed, so only outer runs count.
    for (Execution* outer = g->current; outer != nullptr; outer = outer->outer) {
        nestedInItself = nestedInItself || outer->pipeline == pipeline;
    }
    // Every node body in this run receives the caller's data and the module heap through these
    // parameters.
    Execution execution = {pipeline, {data, g->heap}, g->current};
    g->current = &execution;
    // The same pipeline run from inside itself must not take the packet its caller holds.
    RwUInt32 stateBefore = nestedInItself ? pipeline->embeddedPacketState : rwPACKETSTATEIDLE;
    pipeline->embeddedPacketState = stateBefore;
    // RwPacketDispatch calls the next node's body directly, so a run nests one call per node along
    // a path.
    RwBool ok = pipeline->nodes[0].nodeDef->nodeBody(&pipeline->nodes[0], &execution.params);
    // A packet still held when the nodes return gives its heap data back now.
    if (pipeline->embeddedPacketState == rwPACKETSTATEINUSE && stateBefore != rwPACKETSTATEINUSE) {
        RwPipelineHeapFreePacket(pipeline->embeddedPacket);
        pipeline->embeddedPacketState = rwPACKETSTATERELEASED;
    }
    // The execution is popped whatever the result.
    g->current = execution.outer;
    return ok ? pipeline : nullptr;
}

RwPacket* RwPacketCreate(RwPipelineNode* node) {
    PipelineGlobals* g = Globals();
    // Works only inside an execution and serves the innermost pipeline's embedded packet; node is
    // checked only for null.
    if (g == nullptr || g->current == nullptr || node == nullptr) {
        RwErrorSetCommon(E_RW_BADENGINESTATE);
        return nullptr;
    }
    RwPipeline* pipeline = g->current->pipeline;
    // There is one packet per pipeline, so a second create while it is in use answers null without
    // recording an error.
    if (pipeline->embeddedPacket == nullptr || pipeline->embeddedPacketState == rwPACKETSTATEINUSE) {
        return nullptr;
    }
    RwPacket* packet = pipeline->embeddedPacket;
    packet->heap = g->current->params.heap;
    // Cluster records are cleared on each creation, so nothing of an earlier use carries over.
    std::memset(packet->clusters, 0, packet->numClusters * sizeof(RwCluster));
    pipeline->embeddedPacketState = rwPACKETSTATEINUSE;
    return packet;
}

void RwPacketDestroy(RwPacket* packet) {
    if (packet == nullptr) {
        return;
    }
    // Heap data of the clusters is freed and their records cleared; marking the embedded packet
    // released lets RwPacketCreate hand it out again.
    RwPipelineHeapFreePacket(packet);
    if (packet->pipeline != nullptr && packet->pipeline->embeddedPacket == packet) {
        packet->pipeline->embeddedPacketState = rwPACKETSTATERELEASED;
    }
}

RwBool RwPacketDispatch(RwPacket* packet, RwUInt32 output, RwPipelineNode* self) {
    PipelineGlobals* g = Globals();
    if (g == nullptr || g->current == nullptr) {
        RwErrorSetCommon(E_RW_BADENGINESTATE);
        return FALSE;
    }
    RwPipeline* pipeline = g->current->pipeline;
    // self must be a node of the running pipeline and output one of its outputs.
    if (self == nullptr || self < pipeline->nodes || self >= pipeline->nodes + pipeline->numNodes ||
        output >= self->numOutputs) {
        RwErrorSetCommon(E_RW_BADPARAM);
        return FALSE;
    }
    RwUInt32 target = self->outputs[output];
    // Sending to an unconnected output ends the packet and counts as success.
    if (target == rwPIPELINENODEUNCONNECTED) {
        RwPacketDestroy(packet);
        return TRUE;
    }
    RwPipelineNode* next = &pipeline->nodes[target];
    // A target without a body fails the dispatch without recording an error.
    if (next->nodeDef->nodeBody == nullptr) {
        return FALSE;
    }
    return next->nodeDef->nodeBody(next, &g->current->params);
}

RwCluster* RwClusterLock(RwPacket* packet, RwUInt32 index, RwPipelineNode* node) {
    // index is the node's own cluster table index, mapped through its slots to the packet's
    // cluster; a lock-buffer node has no slots, and a cluster given no slot answers null.
    if (packet == nullptr || node == nullptr || node->clusterSlots == nullptr || index >= node->nodeDef->numClusters) {
        return nullptr;
    }
    RwInt32 slot = node->clusterSlots[index];
    if (slot < 0 || static_cast<RwUInt32>(slot) >= packet->numClusters) {
        return nullptr;
    }
    return &packet->clusters[slot];
}

RwCluster* RwClusterInitialiseData(RwPacket* packet, RwCluster* cluster, RwUInt32 numElements, RwUInt16 stride) {
    if (packet == nullptr || cluster == nullptr) {
        RwErrorSetCommon(E_RW_NULLP);
        return nullptr;
    }
    // The product is taken in 64 bits so it cannot wrap: 0x10000000 elements of stride 16 give
    // 0x100000000, above the limit, and fail as no memory.
    RwUInt64 bytes = static_cast<RwUInt64>(numElements) * stride;
    if (bytes > 0x7FFFFF00u) {
        RwErrorSetCommon(E_RW_NOMEM);
        return nullptr;
    }
    // The new data is taken before the old is freed, so a failed allocation leaves the cluster as
    // it was.
    void* data = RwPipelineHeapAlloc(packet->heap, static_cast<RwUInt32>(bytes));
    if (data == nullptr) {
        return nullptr;
    }
    // Old data goes back to the heap only if it was allocated and not external; the record is then
    // rebuilt around the new data, keeping only its attributes.
    if ((cluster->flags & rwCLUSTERFLAGALLOCATED) && !(cluster->flags & rwCLUSTERFLAGEXTERNAL)) {
        RwPipelineHeapFree(packet->heap, cluster->data);
    }
    *cluster = {rwCLUSTERFLAGALLOCATED, stride, data, numElements, 0, cluster->attributes};
    return cluster;
}

RwPipelineHeap* RwPipelineHeapCreate(RwUInt32 size) {
    // 1000 becomes 1024 and 4100 rounds up to 4128.
    if (size < 1024) {
        size = 1024;
    }
    size = Align(size, static_cast<RwUInt32>(kBlockAlign));
    RwPipelineHeap* heap = static_cast<RwPipelineHeap*>(RwMalloc(sizeof(RwPipelineHeap), kGlobalHint));
    if (heap == nullptr) {
        RwErrorSetCommon(E_RW_NOMEM);
        return nullptr;
    }
    *heap = {size, nullptr, nullptr, 0, 0, FALSE};
    // The first super-block is made at once, so a new heap can serve a request up to its size less
    // one 32-byte header.
    if (AddSuperBlock(heap, size) == nullptr) {
        RwPipelineHeapDestroy(heap);
        return nullptr;
    }
    return heap;
}

void RwPipelineHeapDestroy(RwPipelineHeap* heap) {
    if (heap == nullptr) {
        return;
    }
    // Freeing the super-blocks ends every pointer the heap handed out.
    while (heap->head != nullptr) {
        RwPipelineHeapSuperBlock* next = heap->head->next;
        RwFree(heap->head);
        heap->head = next;
    }
    RwFree(heap->freeEntries);
    RwFree(heap);
}

RwBool RwPipelineHeapReset(RwPipelineHeap* heap) {
    if (heap == nullptr) {
        RwErrorSetCommon(E_RW_NULLP);
        return FALSE;
    }
    // Every allocation is discarded: each super-block becomes one free block again and the table
    // is refilled from empty. A super-block whose entry cannot be added stays unusable until the
    // next reset, and the result is then FALSE.
    heap->entriesUsed = 0;
    RwBool ok = TRUE;
    for (RwPipelineHeapSuperBlock* superBlock = heap->head; superBlock != nullptr; superBlock = superBlock->next) {
        FormatSuperBlock(superBlock);
        ok = AddFreeEntry(heap, FirstBlock(superBlock)) && ok;
    }
    heap->dirty = FALSE;
    return ok;
}

void* RwPipelineHeapAlloc(RwPipelineHeap* heap, RwUInt32 size) {
    if (heap == nullptr) {
        RwErrorSetCommon(E_RW_NULLP);
        return nullptr;
    }
    if (size > 0x7FFFFF00u) {
        RwErrorSetCommon(E_RW_NOMEM);
        return nullptr;
    }
    // Sizes round up to 32 and zero counts as one: 0 and 20 both need 32, 40 needs 64. The
    // smallest free block that fits wins, the first found among equals.
    RwUInt32 need = Align(size == 0 ? 1u : size, static_cast<RwUInt32>(kBlockAlign));
    RwPipelineHeapBlock* block = nullptr;
    for (RwUInt32 i = 0; i < heap->entriesUsed; ++i) {
        const RwPipelineHeapFreeEntry& entry = heap->freeEntries[i];
        if (entry.size >= need && (block == nullptr || entry.size < block->size)) {
            block = entry.block;
        }
    }
    if (block == nullptr) {
        // The new super-block's single block holds at least need bytes of data.
        block = AddSuperBlock(heap, need + static_cast<RwUInt32>(kBlockHeader));
        if (block == nullptr) {
            return nullptr;
        }
    }
    // A split needs room for a header and 32 more bytes: the default heap's first block of 4064
    // serving need 64 keeps 64, and the rest, 4064 - 64 - 32 = 3968, stays free. Otherwise the
    // block is taken whole, at most 32 bytes larger than need.
    if (block->size >= need + kBlockHeader + kBlockAlign) {
        // The rest stays free and takes over the block's entry in the table.
        RwPipelineHeapBlock* rest = reinterpret_cast<RwPipelineHeapBlock*>(DataOf(block) + need);
        rest->prev = block;
        rest->next = block->next;
        if (block->next != nullptr) {
            block->next->prev = rest;
        }
        block->next = rest;
        rest->size = block->size - need - static_cast<RwUInt32>(kBlockHeader);
        block->size = need;
        SetFreeEntry(heap, static_cast<RwUInt32>(block->freeEntry), rest);
        block->freeEntry = -1;
    } else {
        RemoveFreeEntry(heap, block);
    }
    // dirty lets RwPipelineExecute skip resetting a heap nothing was taken from.
    heap->dirty = TRUE;
    return DataOf(block);
}

void RwPipelineHeapFree(RwPipelineHeap* heap, void* data) {
    if (heap == nullptr || data == nullptr) {
        return;
    }
    // The header is found 32 bytes before the data, so only pointers from RwPipelineHeapAlloc on
    // this heap may be passed.
    RwPipelineHeapBlock* block = reinterpret_cast<RwPipelineHeapBlock*>(static_cast<RwUInt8*>(data) - kBlockHeader);
    if (block->freeEntry >= 0) {
        return;  // already free: merging it again would corrupt its neighbours
    }
    // Neighbours are linked only within a super-block, so merges never cross one. With free A of
    // 64, B of 64 in use and free C of 96, freeing B leaves one free block of 64 + 32 + 64 + 32 +
    // 96 = 288 at A.
    RwPipelineHeapBlock* prev = block->prev != nullptr && block->prev->freeEntry >= 0 ? block->prev : nullptr;
    RwPipelineHeapBlock* next = block->next != nullptr && block->next->freeEntry >= 0 ? block->next : nullptr;
    if (prev != nullptr) {
        prev->size += static_cast<RwUInt32>(kBlockHeader) + block->size;
        prev->next = block->next;
        if (block->next != nullptr) {
            block->next->prev = prev;
        }
        if (next != nullptr) {
            prev->size += static_cast<RwUInt32>(kBlockHeader) + next->size;
            prev->next = next->next;
            if (next->next != nullptr) {
                next->next->prev = prev;
            }
            RemoveFreeEntry(heap, next);
        }
        // prev's index is read only now because removing next's entry may have moved prev's entry
        // into next's old place.
        SetFreeEntry(heap, static_cast<RwUInt32>(prev->freeEntry), prev);
    } else if (next != nullptr) {
        // block takes over next's entry, and next's header becomes part of block's data.
        RwUInt32 entry = static_cast<RwUInt32>(next->freeEntry);
        block->size += static_cast<RwUInt32>(kBlockHeader) + next->size;
        block->next = next->next;
        if (next->next != nullptr) {
            next->next->prev = block;
        }
        SetFreeEntry(heap, entry, block);
    } else {
        AddFreeEntry(heap, block);  // without room in the table it stays taken until a reset
    }
}

void RwPipelineHeapFreePacket(RwPacket* packet) {
    if (packet == nullptr) {
        return;
    }
    // Every record is cleared, external and unallocated ones included; the cluster array belongs
    // to the compiled block and stays.
    for (RwUInt32 i = 0; i < packet->numClusters; ++i) {
        RwCluster& cluster = packet->clusters[i];
        if ((cluster.flags & rwCLUSTERFLAGALLOCATED) && !(cluster.flags & rwCLUSTERFLAGEXTERNAL)) {
            RwPipelineHeapFree(packet->heap, cluster.data);
        }
        cluster = RwCluster{};
    }
}

void RwRadixSortRecords(void* records, RwUInt32 count, RwUInt32 recordSize, RwUInt32 keyOffset,
                        RwUInt32 smallestKey, RwUInt32 largestKey) {
    // Sorts records in place by the 32-bit key at keyOffset, ascending. Nothing happens unless the
    // key fits in a record and smallestKey is below largestKey; smallestKey serves only this
    // check.
    if (records == nullptr || recordSize < sizeof(RwUInt32) || keyOffset > recordSize - sizeof(RwUInt32) ||
        smallestKey >= largestKey) {
        return;
    }
    RwUInt8* base = static_cast<RwUInt8*>(records);
    auto record = [&](RwUInt32 i) { return base + static_cast<size_t>(i) * recordSize; };
    auto key = [&](RwUInt32 i) { return KeyOf(record(i), keyOffset); };
    constexpr RwUInt32 kFinishBelow = 6;
    if (count >= kFinishBelow) {
        // Partition on each bit from the highest of the largest key down, depth first; a range
        // smaller than 6 records is left for the insertion finish.
        struct Range {
            RwUInt32 begin, end;
            RwInt32 bit;
        };
        Range stack[64];
        RwUInt32 top = 0;
        RwInt32 highest = 31;
        // largestKey is above smallestKey and so nonzero, which makes this loop stop at its top
        // bit.
        while ((largestKey & (1u << highest)) == 0) {
            --highest;
        }
        stack[top++] = {0, count, highest};
        while (top > 0) {
            Range range = stack[--top];
            RwUInt32 mask = 1u << range.bit;
            RwUInt32 i = range.begin;
            RwUInt32 j = range.end;
            // A two-pointer partition gathers keys without the bit at the front: keys 5, 2, 7, 1
            // on bit 2 become 1, 2, 7, 5 with i = 2.
            while (i < j) {
                if ((key(i) & mask) == 0) {
                    ++i;
                } else if ((key(j - 1) & mask) != 0) {
                    --j;
                } else {
                    SwapRecords(record(i), record(j - 1), recordSize);
                    ++i;
                    --j;
                }
            }
            if (range.bit == 0) {
                continue;
            }
            // The high half is pushed first so the low half is partitioned next, which keeps at
            // most one waiting range per bit level on the stack.
            if (range.end - i >= kFinishBelow) {
                stack[top++] = {i, range.end, range.bit - 1};
            }
            if (i - range.begin >= kFinishBelow) {
                stack[top++] = {range.begin, i, range.bit - 1};
            }
        }
    }
    // The smallest of the first records goes to the front, then an insertion sort; it checks
    // the front itself, so keys outside the stated range cannot lead it before the records.
    RwUInt32 first = count < 5 ? count : 5;
    RwUInt32 smallest = 0;
    for (RwUInt32 i = 1; i < first; ++i) {
        if (key(i) < key(smallest)) {
            smallest = i;
        }
    }
    if (smallest != 0) {
        SwapRecords(record(0), record(smallest), recordSize);
    }
    // The insertion sort finishes each range left under six records, and the whole array when
    // there are fewer than six.
    for (RwUInt32 i = 1; i < count; ++i) {
        for (RwUInt32 j = i; j > 0 && key(j) < key(j - 1); --j) {
            SwapRecords(record(j), record(j - 1), recordSize);
        }
    }
}
