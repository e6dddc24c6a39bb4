// Standard particle systems as atomics. An emitter atomic carries a list of emitters; each has
// an emitter class and a particle class. A class is a property table (which properties a record
// has, at which offset) plus callbacks; emitter and particle records are laid out by their
// tables. Particles live in batches; an emitter's particle tank (RpPTank.h) draws them. The
// standard callbacks (emission, update, streaming) are in RpPrtStdStandard.cpp.
//
// Property tables keep two sets of sizes: the stored ones (which name a table and travel in
// streams) and the native ones of this build (which give the offsets; properties holding
// pointers are larger than their stored form).
//
//   atomic extension 0x130: u32 version << 24 | emitter count; per emitter: u32 emitter class
//       id, flags, particle class id, maximum per batch, classes flag; when the flag is set four
//       chunks 0x25 (particle table {u32 id, n, n ids, n sizes}, emitter table, particle class
//       {u32 id, table id}, emitter class {u32 id, table id}); then the emitter's properties.
#pragma once

#include "engine/core/RwMatrix.h"
#include "engine/core/RwTypes.h"
#include "engine/core/RwVector.h"
#include "engine/world/RpAtomic.h"
#include "engine/world/RpGeometry.h"

struct RwStream;
struct RwTexture;

constexpr RwUInt32 rwID_PRTSTDPLUGIN = 0x130;
constexpr RwUInt32 rwID_PRTSTDGLOBALDATA = 0x25;  // chunk type of stored tables and classes
constexpr RwUInt32 rpPRTSTDSTREAMVERSION = 3;

// Emitter flags.
enum RpPrtStdEmitterFlags : RwUInt32 {
    rpPRTSTDEMITTERFLAGALIVE = 0x01,
    rpPRTSTDEMITTERFLAGACTIVE = 0x02,
    rpPRTSTDEMITTERFLAGPTANK = 0x04,
    rpPRTSTDEMITTERFLAGEMIT = 0x08,
    rpPRTSTDEMITTERFLAGUPDATE = 0x10,
    rpPRTSTDEMITTERFLAGUPDATEPARTICLE = 0x20,
    rpPRTSTDEMITTERFLAGRENDER = 0x40,
    rpPRTSTDEMITTERFLAGRENDERPARTICLE = 0x80,
    rpPRTSTDEMITTERFLAGSTREAMREAD = 0x200,
};

// Emitter property ids and the masks of RpPrtStdEmitterClassMake.
enum RpPrtStdEmitterPropertyCode : RwInt32 {
    rpPRTSTDPROPERTYCODEEMITTER = 0,
    rpPRTSTDPROPERTYCODEEMITTERSTANDARD = 1,
    rpPRTSTDPROPERTYCODEEMITTERPRTCOLOR = 2,
    rpPRTSTDPROPERTYCODEEMITTERPRTTEXCOORDS = 3,
    rpPRTSTDPROPERTYCODEEMITTERPRT2DROTATE = 4,
    rpPRTSTDPROPERTYCODEEMITTERPRTSIZE = 5,
    rpPRTSTDPROPERTYCODEEMITTERPTANK = 6,
    rpPRTSTDPROPERTYCODEEMITTERPRTMATRIX = 8,
};
enum RpPrtStdEmitterMask : RwUInt32 {
    rpPRTSTDEMITTERDATAFLAGSTANDARD = 0x01,
    rpPRTSTDEMITTERDATAFLAGPRTCOLOR = 0x02,
    rpPRTSTDEMITTERDATAFLAGPRTTEXCOORDS = 0x04,
    rpPRTSTDEMITTERDATAFLAGPRT2DROTATE = 0x08,
    rpPRTSTDEMITTERDATAFLAGPRTSIZE = 0x10,
    rpPRTSTDEMITTERDATAFLAGPTANK = 0x20,
    rpPRTSTDEMITTERDATAFLAGPRTMATRIX = 0x40,
};

// Particle property ids and the masks of RpPrtStdParticleClassMake.
enum RpPrtStdParticlePropertyCode : RwInt32 {
    rpPRTSTDPROPERTYCODEPARTICLESTANDARD = 0,
    rpPRTSTDPROPERTYCODEPARTICLEPOSITION = 1,
    rpPRTSTDPROPERTYCODEPARTICLECOLOR = 2,
    rpPRTSTDPROPERTYCODEPARTICLETEXCOORDS = 3,
    rpPRTSTDPROPERTYCODEPARTICLE2DROTATE = 4,
    rpPRTSTDPROPERTYCODEPARTICLESIZE = 5,
    rpPRTSTDPROPERTYCODEPARTICLEVELOCITY = 6,
    rpPRTSTDPROPERTYCODEPARTICLEMATRIX = 7,
};
enum RpPrtStdParticleMask : RwUInt32 {
    rpPRTSTDPARTICLEDATAFLAGSTANDARD = 0x01,
    rpPRTSTDPARTICLEDATAFLAGPOSITION = 0x02,
    rpPRTSTDPARTICLEDATAFLAGCOLOR = 0x04,
    rpPRTSTDPARTICLEDATAFLAGTEXCOORDS = 0x08,
    rpPRTSTDPARTICLEDATAFLAG2DROTATE = 0x10,
    rpPRTSTDPARTICLEDATAFLAGSIZE = 0x20,
    rpPRTSTDPARTICLEDATAFLAGVELOCITY = 0x40,
    rpPRTSTDPARTICLEDATAFLAGMATRIX = 0x80,
};

struct RpPrtStdPropertyTable {
    RpPrtStdPropertyTable* next;  // every table, one list
    RwUInt32 id;
    RwInt32 refCount;
    RwInt32 numProp;
    RwInt32* propID;      // n + 1 entries each
    RwInt32* propOffset;  // native; entry n holds the native record size
    RwInt32* propSize;    // stored, rounded up to 4; entry n the stored total
    RwInt32* propSizeUA;  // stored, as given
};

struct RpPrtStdEmitter;
struct RpPrtStdParticleBatch;

// Emitter callbacks: (atomic or null, emitter, data). A null result fails the caller.
typedef RpPrtStdEmitter* (*RpPrtStdEmitterCallBack)(RpAtomic* atomic, RpPrtStdEmitter* emitter, void* data);
typedef RpPrtStdParticleBatch* (*RpPrtStdParticleCallBack)(RpPrtStdEmitter* emitter, RpPrtStdParticleBatch* batch,
                                                          void* data);

enum RpPrtStdEmitterCallBackCode : RwInt32 {
    rpPRTSTDEMITTERCALLBACKEMIT = 0,
    rpPRTSTDEMITTERCALLBACKBEGINUPDATE,
    rpPRTSTDEMITTERCALLBACKENDUPDATE,
    rpPRTSTDEMITTERCALLBACKRENDER,
    rpPRTSTDEMITTERCALLBACKUNUSED,
    rpPRTSTDEMITTERCALLBACKCREATE,
    rpPRTSTDEMITTERCALLBACKDESTROY,
    rpPRTSTDEMITTERCALLBACKSTREAMREAD,
    rpPRTSTDEMITTERCALLBACKSTREAMWRITE,
    rpPRTSTDEMITTERCALLBACKSTREAMGETSIZE,
    rpPRTSTDEMITTERCALLBACKCLONE,
    rpPRTSTDEMITTERCALLBACKMAX,
};
enum RpPrtStdParticleCallBackCode : RwInt32 {
    rpPRTSTDPARTICLECALLBACKUPDATE = 0,
    rpPRTSTDPARTICLECALLBACKRENDER,
    rpPRTSTDPARTICLECALLBACKCREATE,
    rpPRTSTDPARTICLECALLBACKDESTROY,
    rpPRTSTDPARTICLECALLBACKMAX = 7,
};
typedef RpPrtStdEmitterCallBack RpPrtStdEmitterCallBackArray[rpPRTSTDEMITTERCALLBACKMAX];
typedef RpPrtStdParticleCallBack RpPrtStdParticleCallBackArray[rpPRTSTDPARTICLECALLBACKMAX];

struct RpPrtStdEmitterClass {
    RpPrtStdEmitterClass* next;
    RwUInt32 id;  // the mask it was made from
    RwInt32 refCount;
    RwInt32 objSize;  // native record size
    RpPrtStdPropertyTable* propTab;
    RwInt32 numCallback;
    RpPrtStdEmitterCallBackArray* callback;
};
struct RpPrtStdParticleClass {
    RpPrtStdParticleClass* next;
    RwUInt32 id;
    RwInt32 refCount;
    RwInt32 objSize;
    RpPrtStdPropertyTable* propTab;
    RwInt32 numCallback;
    RpPrtStdParticleCallBackArray* callback;
};

// The emitter header (property 0): the record of the emitter class starts with it.
struct RpPrtStdEmitter {
    RpPrtStdEmitter* next;  // circular list of the atomic's emitters
    RwUInt32 flag;
    RpAtomic* atomic;
    RpPrtStdEmitterClass* emtClass;  // counted
    RwInt32 prtActive;               // particles in the active batches after the last update
    RwInt32 maxPrtPerBatch;
    RpPrtStdParticleClass* prtClass;  // counted
    RpPrtStdParticleBatch* inactiveBatch;  // free batches
    RpPrtStdParticleBatch* activeBatch;    // visited in order; emission fills the last
    RwReal boundingSphere;  // largest squared particle distance of the last update
};

// A batch: this header followed by maxPrt particle records.
struct RpPrtStdParticleBatch {
    RpPrtStdParticleBatch* next;
    RpPrtStdParticleClass* prtClass;
    RwInt32 numPrt;
    RwInt32 maxPrt;
    RwInt32 newPrt;  // first index
    RwInt32 offset;  // of the first record from the batch
    RpPrtStdEmitter* emitter;
};
inline RwUInt8* RpPrtStdParticleBatchRecords(RpPrtStdParticleBatch* batch) {
    return reinterpret_cast<RwUInt8*>(batch) + batch->offset;
}

struct RwRGBAReal4 {
    RwReal red, green, blue, alpha;
};

// Emitter property 1.
struct RpPrtStdEmitterStandard {
    RwUInt32 seed;   // random state
    RwInt32 maxPrt;  // the effect file's maximum: kept and streamed, the batches decide
    RwReal currTime;
    RwReal prevUpdateTime;  // unused
    RwV3d force;
    RwV3d emtPos;   // emission box centre
    RwV3d emtSize;  // emission box half extents
    RwReal emtEmitGap;
    RwReal emtEmitGapBias;
    RwReal emtPrevEmitTime;
    RwReal emtEmitTime;  // of the next emission
    RwInt32 emtPrtEmit;
    RwInt32 emtPrtEmitBias;
    RwReal prtInitVel;
    RwReal prtInitVelBias;
    RwReal prtLife;
    RwReal prtLifeBias;
    RwV3d prtInitDir;
    RwV3d prtInitDirBias;
    RwV2d prtSize;
    RwRGBA prtColor;
    RwReal prtRotate;  // constant 2D rotation (radians)
    RwTexCoords prtUV[4];
    RwTexture* texture;
    RwMatrix* ltm;  // the emitter atomic's frame world matrix, refreshed before each update
};

// Emitter property 2: start, start bias, end, end bias (channels 0..255).
struct RpPrtStdEmitterPrtColor {
    RwRGBAReal4 prtStartCol, prtStartColBias, prtEndCol, prtEndColBias;
};
// Emitter property 3: (ua, va) start, bias, end, bias; then (ub, vb) the same.
struct RpPrtStdEmitterPrtTexCoords {
    RwTexCoords prtStartUV0, prtStartUV0Bias, prtEndUV0, prtEndUV0Bias;
    RwTexCoords prtStartUV1, prtStartUV1Bias, prtEndUV1, prtEndUV1Bias;
};
// Emitter property 4.
struct RpPrtStdEmitterPrt2DRotate {
    RwReal prtStart2DRotate, prtStart2DRotateBias, prtEnd2DRotate, prtEnd2DRotateBias;
};
// Emitter property 5.
struct RpPrtStdEmitterPrtSize {
    RwV2d prtStartSize, prtStartSizeBias, prtEndSize, prtEndSizeBias;
};
// Emitter property 8: the particles' direction and up vectors with their biases; the rest is
// kept and streamed.
struct RpPrtStdEmitterPrtMatrix {
    RwV3d prtDir, prtDirBias, prtUp, prtUpBias;
    RwReal reserved[17];
};

// Emitter property 6: the emitter's particle tank. The per-property arrays are the tank's write
// pointers, start pointers and strides while the tank is locked.
struct RpPrtStdEmitterPTank {
    RwUInt32 dataFlags;  // the tank's properties (-1 until a tank is made)
    RwUInt32 platFlags;
    RwInt32 numPrt;  // particles written this frame: the tank's count
    RwInt32 maxPrt;  // the tank's maximum
    RwUInt32 updateFlags;  // 0x20000: the constant rotation is in use
    RwUInt32 unused;
    RpAtomic* pTank;
    RwUInt8* dataOutPtrs[9];  // write pointers, by RpPTankProperty
    RwUInt8* dataInPtrs[9];   // start pointers
    RwInt32 dataStride[9];
    RwInt32 readSlot;  // during an update: the tank slot of the next particle visited
    RwUInt32 srcBlend;
    RwUInt32 dstBlend;
    RwBool vtxAlphaBlend;
};

// Particle properties.
struct RpPrtStdParticleStandard {
    RwUInt32 flag;
    RwReal currTime;  // age
    RwReal endTime;   // life
    RwReal invEndTime;
};
struct RpPrtStdParticleColor {
    RwRGBAReal4 startCol, deltaCol;
};
struct RpPrtStdParticleTexCoords {
    RwTexCoords startUV0, startUV1, deltaUV0, deltaUV1;
};
struct RpPrtStdParticleSize {
    RwV2d startSize, deltaSize, currSize, invDeltaSize;
};
struct RpPrtStdParticle2DRotate {
    RwReal start2DRotate, delta2DRotate;
};

// At engine initialisation, after RpPTankPluginAttach.
RwBool RpPrtStdPluginAttach(void);

// Property tables: n properties with their ids and stored sizes; an existing table with the same
// (id, rounded size) pairs in any order is shared. Null for an unknown id or a bad size.
RpPrtStdPropertyTable* RpPrtStdPropTabCreate(RwInt32 numProp, const RwInt32* propID, const RwInt32* propStride);
RwBool RpPrtStdPropTabDestroy(RpPrtStdPropertyTable* table);
RwInt32 RpPrtStdPropertyOffset(const RpPrtStdPropertyTable* table, RwInt32 propID);  // -1 when absent

RpPrtStdEmitterClass* RpPrtStdEmitterClassMake(RwUInt32 mask);
RwBool RpPrtStdEmitterClassDestroy(RpPrtStdEmitterClass* emitterClass);
RpPrtStdParticleClass* RpPrtStdParticleClassMake(RwUInt32 mask);
RwBool RpPrtStdParticleClassDestroy(RpPrtStdParticleClass* particleClass);
// The live class of that id, or null.
RpPrtStdEmitterClass* RpPrtStdEmitterClassGet(RwUInt32 id);
RpPrtStdParticleClass* RpPrtStdParticleClassGet(RwUInt32 id);

RpAtomic* RpPrtStdAtomicCreate(RpPrtStdEmitterClass* emitterClass, void* data);
RpPrtStdEmitter* RpPrtStdAtomicGetEmitter(const RpAtomic* atomic);
// step points to the seconds to advance (the game passes only steps above 0).
RpAtomic* RpPrtStdAtomicUpdate(RpAtomic* atomic, void* step);
RpAtomic* RpPrtStdAtomicRender(RpAtomic* atomic);

RpPrtStdEmitter* RpPrtStdEmitterCreate(RpPrtStdEmitterClass* emitterClass, void* data);
RwBool RpPrtStdEmitterDestroy(RpPrtStdEmitter* emitter);
RpPrtStdEmitter* RpPrtStdEmitterClone(RpPrtStdEmitter* emitter);
RpPrtStdEmitter* RpPrtStdEmitterSetParticleClass(RpPrtStdEmitter* emitter, RpPrtStdParticleClass* particleClass,
                                                 RwInt32 maxPrtPerBatch);
RpPrtStdEmitter* RpPrtStdEmitterCreateTank(RpPrtStdEmitter* emitter);
// A property of the emitter's record, or null when its class has none.
void* RpPrtStdEmitterGetProperty(const RpPrtStdEmitter* emitter, RwInt32 propID);
inline RpPrtStdEmitterStandard* RpPrtStdEmitterGetStandard(const RpPrtStdEmitter* emitter) {
    return static_cast<RpPrtStdEmitterStandard*>(
        RpPrtStdEmitterGetProperty(emitter, rpPRTSTDPROPERTYCODEEMITTERSTANDARD));
}
inline RpPrtStdEmitterPTank* RpPrtStdEmitterGetPTank(const RpPrtStdEmitter* emitter) {
    return static_cast<RpPrtStdEmitterPTank*>(RpPrtStdEmitterGetProperty(emitter, rpPRTSTDPROPERTYCODEEMITTERPTANK));
}

// A batch from the emitter's free list or a new one, appended to its active batches.
RpPrtStdParticleBatch* RpPrtStdEmitterNewParticleBatch(RpPrtStdEmitter* emitter);
// Runs the particle class's destroy callbacks, unlinks the batch from its emitter and frees it.
RwBool RpPrtStdParticleBatchDestroy(RpPrtStdParticleBatch* batch);

// The 0x130 extension as written with a stream version (2 or 3) and with or without the classes
// (the plug-in writes version 3 with them); the size is the bytes written.
RwStream* RpPrtStdAtomicStreamWriteAs(RwStream* stream, const RpAtomic* atomic, RwUInt32 version, RwBool withClasses);
RwInt32 RpPrtStdAtomicStreamGetSizeAs(const RpAtomic* atomic, RwUInt32 version, RwBool withClasses);
// What the plug-in's extension writer uses: tools that make older streams change it and put
// back version 3 with classes.
void RpPrtStdSetStreamWriteFormat(RwUInt32 version, RwBool withClasses);

// The standard callbacks (RpPrtStdStandard.cpp).
extern const RpPrtStdEmitterCallBackArray rpPrtStdEmitterStandardCallBacks;
extern const RpPrtStdParticleCallBackArray rpPrtStdParticleStandardCallBacks;
// What the standard stream callbacks are given as data.
struct RpPrtStdStreamData {
    RwStream* stream;
    RwUInt32 version;
    RwInt32 bytesLeft;  // reading: bound of the emitter's properties
    RwInt32 size;       // size callback: bytes added
};
// The standard emitter's random numbers: the state advanced once, the value in [-1, 1).
RwReal RpPrtStdRandom(RwUInt32* state);
