// Pipelines: ordered graphs of nodes through which all rendering runs. Each node is an
// instance of a node definition (a named processing step, "*.csl") that may pass a packet of
// data clusters on through its outputs. A pipeline is edited while locked (nodes added in
// fragments and linked), compiled when unlocked (validated, ordered with the entry node first,
// cluster slots of the packet assigned) and executed on an object with a heap for packet data.
#pragma once

#include "engine/core/RwTypes.h"

struct RwPipeline;
struct RwPipelineNode;
struct RwPipelineHeap;
struct RwNodeDefinition;

// Errors of the pipeline module (recorded with the core's plug-in id).
constexpr RwUInt32 E_RW_PIPELINEUNSATISFIED = 28;      // a node unreachable from the entry, or on a loop
constexpr RwUInt32 E_RW_PIPELINEINVALIDCLUSTER = 29;   // a required cluster made invalid on its way
constexpr RwUInt32 E_RW_PIPELINEDUPLICATECLUSTER = 30;
constexpr RwUInt32 E_RW_PIPELINENULLCLUSTER = 31;
constexpr RwUInt32 E_RW_PIPELINEREQUIREMENTRECORD = 32;
constexpr RwUInt32 E_RW_PIPELINENODEWITHOUTINPUT = 34;
constexpr RwUInt32 E_RW_PIPELINEBADENTRYPOINT = 36;
constexpr RwUInt32 E_RW_PIPELINETOOMANYCLUSTERS = 40;
constexpr RwUInt32 E_RW_PIPELINETOOMANYOUTPUTS = 41;
constexpr RwUInt32 E_RW_PIPELINETOOMANYNODES = 42;
constexpr RwUInt32 E_RW_PIPELINENOTLOCKED = 52;

constexpr RwUInt32 rwPIPELINEMAXNODES = 64;
constexpr RwUInt32 rwNODEMAXCLUSTERS = 32;
constexpr RwUInt32 rwNODEMAXOUTPUTS = 32;
constexpr RwUInt32 rwPIPELINENODEUNCONNECTED = 0xFFFFFFFFu;  // an output that leads nowhere

// A kind of data that travels in packets (positions, colours, ...).
struct RwClusterDefinition {
    const RwChar* name;
    RwUInt32 defaultStride;
    RwUInt32 defaultAttributes;
};

// What a node wants of a cluster on its input.
constexpr RwUInt32 rwCLUSTERDONTWANT = 0;  // the node makes it (or only names it)
constexpr RwUInt32 rwCLUSTERREQUIRED = 1;
constexpr RwUInt32 rwCLUSTEROPTIONAL = 2;

// How the node touches it (informative).
constexpr RwUInt32 rwCLUSTERUSAGEREAD = 0x1;
constexpr RwUInt32 rwCLUSTERUSAGEWRITE = 0x2;

struct RwClusterRef {
    RwClusterDefinition* clusterDef;
    RwUInt32 usage;
    RwUInt32 requirement;
};

// The state of a cluster after a node, per output.
constexpr RwUInt32 rwCLUSTERVALIDNOCHANGE = 0;  // passed on as it came
constexpr RwUInt32 rwCLUSTERVALIDVALID = 1;     // made or rewritten by the node
constexpr RwUInt32 rwCLUSTERVALIDINVALID = 2;   // not passed on

struct RwOutputSpec {
    const RwChar* name;
    const RwUInt32* clusterValidity;  // one per cluster of the definition; null: all as otherClusters
    RwUInt32 otherClusters;           // clusters the definition does not list
};

struct RwPipelineNodeParam {
    void* dataParam;  // the object the pipeline runs on
    RwPipelineHeap* heap;
};

typedef RwBool (*RwNodeBodyFn)(RwPipelineNode* self, const RwPipelineNodeParam* params);
typedef RwBool (*RwNodeInitFn)(RwNodeDefinition* definition);
typedef void (*RwNodeTermFn)(RwNodeDefinition* definition);
typedef RwBool (*RwPipelineNodeInitFn)(RwPipelineNode* node);
typedef void (*RwPipelineNodeTermFn)(RwPipelineNode* node);
typedef RwBool (*RwPipelineNodeConfigFn)(RwPipelineNode* node, RwPipeline* pipeline);

// Owned by its maker (the driver, the game). The definition callbacks run when the first node
// of the definition in an unlocked pipeline is set up and when the last one goes; the node
// callbacks run per node: init and config at unlock, term at lock and destroy.
struct RwNodeDefinition {
    const RwChar* name;
    RwNodeBodyFn nodeBody;
    RwNodeInitFn nodeInit;
    RwNodeTermFn nodeTerm;
    RwPipelineNodeInitFn pipelineNodeInit;
    RwPipelineNodeTermFn pipelineNodeTerm;
    RwPipelineNodeConfigFn pipelineNodeConfig;
    RwUInt32 numClusters;
    const RwClusterRef* clusters;
    RwUInt32 numOutputs;
    const RwOutputSpec* outputs;
    RwUInt32 privateDataSize;  // per-node block made at unlock
    RwInt32 refCount;          // nodes of unlocked pipelines
};

struct RwPipelineNode {
    RwNodeDefinition* nodeDef;
    RwUInt32 numOutputs;
    RwUInt32* outputs;       // node index per output, rwPIPELINENODEUNCONNECTED for none
    // Made by unlock, cleared by lock:
    RwInt32* clusterSlots;   // the packet slot of each of the definition's clusters, -1 none
    void* privateData;       // privateDataSize bytes, zeroed at unlock
    RwUInt32 privateDataSize;
    RwUInt32 numInputs;      // links that feed the node
};

// One cluster the entry node needs from the object.
struct RwPipelineRequirement {
    RwClusterDefinition* clusterDef;
    RwUInt32 requirement;  // rwCLUSTERREQUIRED or rwCLUSTEROPTIONAL
    RwInt32 slot;
};

// Packets: one per pipeline, taken by a node during an execution.
constexpr RwUInt16 rwCLUSTERFLAGALLOCATED = 0x1;  // data from the execution heap
constexpr RwUInt16 rwCLUSTERFLAGEXTERNAL = 0x2;   // data the packet does not own

struct RwCluster {
    RwUInt16 flags;
    RwUInt16 stride;
    void* data;
    RwUInt32 numAlloced;
    RwUInt32 numUsed;
    RwUInt32 attributes;
};

struct RwPacket {
    RwPipeline* pipeline;
    RwPipelineHeap* heap;
    RwUInt32 numClusters;
    RwCluster* clusters;
};

// The embedded packet's state within one execution.
constexpr RwUInt32 rwPACKETSTATEIDLE = 0;      // not taken
constexpr RwUInt32 rwPACKETSTATEINUSE = 1;     // taken by a node
constexpr RwUInt32 rwPACKETSTATERELEASED = 2;  // its cluster data given back

struct RwPipeline {
    RwUInt32 locked;
    RwUInt32 numNodes;
    RwPipelineNode* nodes;
    RwUInt32 packetNumClusterSlots;
    RwUInt32 embeddedPacketState;
    RwPacket* embeddedPacket;
    RwUInt32 numInputRequirements;
    RwPipelineRequirement* inputRequirements;  // sorted by the definition's address word
    void* scratch;        // one block: nodes, outputs and what unlock made
    RwUInt32 scratchSize;
    RwUInt32 entryPoint;  // index of the first node to run (0 after unlock)
    RwUInt32 pluginId;    // who owns the pipeline
    RwUInt32 pluginData;
};

// The 11 words of module parameters: set and copied, read by nobody.
struct RwPipelineParameters {
    RwInt32 word[11];
};

constexpr RwInt32 rwPIPEMODULEGLOBALSSIZE = 96;
void* RwPipelineModuleOpen(void* instance, RwInt32 offset, RwInt32 size);
void* RwPipelineModuleClose(void* instance, RwInt32 offset, RwInt32 size);

// Before the engine is started only the module's own block is accepted (it gets the
// defaults); once started, the module's block is copied into the caller's.
RwPipelineParameters* RwPipelineModuleParameters(RwPipelineParameters* block);

RwPipeline* RwPipelineCreate(void);
RwBool RwPipelineDestroy(RwPipeline* pipeline);
RwPipeline* RwPipelineLock(RwPipeline* pipeline);
RwPipeline* RwPipelineUnlock(RwPipeline* pipeline);

// Appends the null-terminated list of definitions as new nodes, each node's first output
// linked to the next one; firstIndex (may be null) receives the first new node's index.
RwPipeline* RwPipelineAddFragment(RwPipeline* pipeline, RwUInt32* firstIndex, RwNodeDefinition* definition, ...);
// Links output `output` of node `from` to node `to` of a locked pipeline.
RwPipeline* RwPipelineAddPath(RwPipeline* pipeline, RwUInt32 from, RwUInt32 output, RwUInt32 to);
RwPipeline* RwPipelineNodeDestroy(RwPipelineNode* node, RwPipeline* pipeline);
// The next node after start (null: from the first) whose definition has that name; index
// (may be null) receives its index or -1.
RwPipelineNode* RwPipelineFindNamedNode(RwPipeline* pipeline, const RwChar* name, const RwPipelineNode* start,
                                        RwInt32* index);

// Runs the first node's body on data; resetHeap asks for an empty execution heap first.
RwPipeline* RwPipelineExecute(RwPipeline* pipeline, void* data, RwBool resetHeap);

// During an execution: the pipeline's packet for the calling node, null when it is taken.
RwPacket* RwPacketCreate(RwPipelineNode* node);
// Gives back the packet's cluster data.
void RwPacketDestroy(RwPacket* packet);
// Runs the node behind output `output` of self on the packet (which may be null); a packet sent
// nowhere is destroyed. The result is the body's.
RwBool RwPacketDispatch(RwPacket* packet, RwUInt32 output, RwPipelineNode* self);
// The packet's cluster for the node's cluster `index`, null when the pipeline has none for it.
RwCluster* RwClusterLock(RwPacket* packet, RwUInt32 index, RwPipelineNode* node);
// Fresh data for numElements elements of stride bytes from the packet's heap.
RwCluster* RwClusterInitialiseData(RwPacket* packet, RwCluster* cluster, RwUInt32 numElements, RwUInt16 stride);

// The execution heap: super-blocks of at least the heap's size, blocks behind 32-byte headers on
// 32-byte boundaries, free blocks listed in a table.
struct RwPipelineHeapSuperBlock;
struct RwPipelineHeapBlock;
struct RwPipelineHeapFreeEntry {
    RwUInt32 size;
    RwPipelineHeapBlock* block;
};
struct RwPipelineHeap {
    RwUInt32 superBlockSize;
    RwPipelineHeapSuperBlock* head;
    RwPipelineHeapFreeEntry* freeEntries;
    RwUInt32 entriesAlloced;
    RwUInt32 entriesUsed;
    RwBool dirty;  // allocated from since the last reset
};

RwPipelineHeap* RwPipelineHeapCreate(RwUInt32 size);
void RwPipelineHeapDestroy(RwPipelineHeap* heap);
RwBool RwPipelineHeapReset(RwPipelineHeap* heap);
void* RwPipelineHeapAlloc(RwPipelineHeap* heap, RwUInt32 size);
void RwPipelineHeapFree(RwPipelineHeap* heap, void* data);
// Frees the heap data of the packet's clusters that it owns and clears them.
void RwPipelineHeapFreePacket(RwPacket* packet);

// Sorts fixed-size records in place by an unsigned 32-bit key; nothing happens when the key
// does not fit in the record or the smallest key is not below the largest.
void RwRadixSortRecords(void* records, RwUInt32 count, RwUInt32 recordSize, RwUInt32 keyOffset,
                        RwUInt32 smallestKey, RwUInt32 largestKey);
