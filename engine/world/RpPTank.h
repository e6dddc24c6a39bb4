// Particle tanks: an atomic that holds up to a fixed number of particles, each drawn as a
// camera-facing quad. The tank keeps per-particle property arrays that a client fills through
// locks, and constants for the properties that are not per-particle. When the atomic renders,
// the tank writes one quad per active particle into the atomic's geometry (4 vertices and 2
// triangles a particle) and renders it through the atomic's own pipeline. Only this software
// path is built: the device's point size (1.0 on this platform) never allows point sprites.
#pragma once

#include "engine/core/RwMatrix.h"
#include "engine/core/RwTypes.h"
#include "engine/core/RwVector.h"
#include "engine/world/RpAtomic.h"
#include "engine/world/RpGeometry.h"

constexpr RwUInt32 rwID_PTANKPLUGIN = 0x12F;

// Data flags: per-particle properties, their constant forms and the storage layout.
enum RpPTankDataFlags : RwUInt32 {
    rpPTANKDFLAGPOSITION = 0x01,
    rpPTANKDFLAGCOLOR = 0x02,
    rpPTANKDFLAGSIZE = 0x04,
    rpPTANKDFLAGMATRIX = 0x08,
    rpPTANKDFLAGNORMAL = 0x10,
    rpPTANKDFLAG2DROTATE = 0x20,
    rpPTANKDFLAGVTXCOLOR = 0x40,
    rpPTANKDFLAGVTX2TEXCOORDS = 0x80,
    rpPTANKDFLAGVTX4TEXCOORDS = 0x100,
    rpPTANKDFLAGCNSCOLOR = 0x2000,
    rpPTANKDFLAGCNSSIZE = 0x4000,
    rpPTANKDFLAGCNSMATRIX = 0x8000,
    rpPTANKDFLAGCNS2DROTATE = 0x20000,
    rpPTANKDFLAGCNSVTXCOLOR = 0x40000,
    rpPTANKDFLAGCNSVTX2TEXCOORDS = 0x80000,
    rpPTANKDFLAGCNSVTX4TEXCOORDS = 0x100000,
    rpPTANKDFLAGUSECENTER = 0x1000000,
    rpPTANKDFLAGARRAY = 0x10000000,      // one array per property
    rpPTANKDFLAGSTRUCTURE = 0x20000000,  // all properties of a particle together
};

enum : RwUInt32 {
    rpPTANKLFLAGWRITE = 0x40000000,   // lock flag: the property is re-instanced
    rpPTANKIFLAGACTNUMCHG = 0x800000,  // update bit: the active count changed
    rpPTANKPLATFLAGPOINTSPRITES = 0x01,
};

// The largest tank: its quads must stay within 16-bit vertex indices.
constexpr RwInt32 rpPTANKMAXPARTICLES = 16383;

// The per-particle properties in storage order; each has one array descriptor.
enum RpPTankProperty : RwInt32 {
    rpPTANKPOSITION = 0,
    rpPTANKMATRIX,
    rpPTANKNORMAL,
    rpPTANKSIZE,
    rpPTANKCOLOR,
    rpPTANKVTXCOLOR,
    rpPTANK2DROTATE,
    rpPTANKVTX2TEXCOORDS,
    rpPTANKVTX4TEXCOORDS,
    rpPTANKPROPERTIES,
};

struct RpPTankLockStruct {
    RwUInt8* data;
    RwInt32 stride;
};

struct RpPTank;
typedef RwBool (*RpPTankAllocCallBack)(RpPTank* tank, RwInt32 maxPCount, RwUInt32 dataFlags, RwUInt32 platFlags);
typedef RwBool (*RpPTankCreateCallBack)(RpAtomic* atomic, RpPTank* tank, RwInt32 maxPCount, RwUInt32 dataFlags,
                                        RwUInt32 platFlags);
typedef RwBool (*RpPTankInstanceCallBack)(RpAtomic* atomic, RpPTank* tank, RwInt32 actPCount, RwUInt32 instFlags);
typedef RwBool (*RpPTankRenderCallBack)(RpAtomic* atomic, RpPTank* tank, RwInt32 actPCount);

struct RpPTank {
    RwInt32 maxPCount;
    RwInt32 actPCount;  // written by the client; change it through RpPTankAtomicSetActiveParticlesCount
    void* rawData;      // the property storage, one allocation
    RpAtomicCallBackRender defaultRenderCB;
    RpPTankAllocCallBack alloc;
    RpPTankCreateCallBack create;
    RpPTankInstanceCallBack instance;
    RpPTankRenderCallBack render;
    RwUInt32 lockFlags;  // properties locked for writing since the last unlock
    RwUInt32 instFlags;  // what changed since the last instancing (all set at creation)
    RwUInt32 platFlags;
    RpPTankLockStruct clusters[rpPTANKPROPERTIES];
    RwInt32 numClusters;  // property count, record size, data flags: RpPTankAtomicGetPropertyInfo
    RwInt32 stride;       // interleaved record size, 0 in the separate layout
    RwUInt32 dataFlags;
    RwInt32 srcBlend;  // render states 10, 11 and 12 the tank draws with
    RwInt32 dstBlend;
    RwInt32 vertexAlphaBlend;
    RwV2d cCenter;
    RwV2d cSize;
    RwReal cRotate;
    RwRGBA cColor;
    RwRGBA cVtxColor[4];
    RwTexCoords cUV[4];
    RwMatrix cMatrix;
};

// At engine initialisation, before the engine is opened.
RwBool RpPTankPluginAttach(void);

// Flags as a tank is made with them: a matrix drops position, size and rotation; without a
// matrix position is added; the separate layout when no layout is named.
RwUInt32 RpPTankNormaliseDataFlags(RwUInt32 dataFlags);

// A tank atomic of maxPCount (1 .. 16383) particles, or null.
RpAtomic* RpPTankAtomicCreate(RwInt32 maxPCount, RwUInt32 dataFlags, RwUInt32 platFlags);
// The atomic's tank, or null for an atomic that is not one.
RpPTank* RpPTankAtomicGetTank(const RpAtomic* atomic);
// {property count, interleaved record size, data flags}.
RwInt32* RpPTankAtomicGetPropertyInfo(RpAtomic* atomic);
// The array descriptor of one property; a property the tank lacks gives {null, 0} and false.
RwBool RpPTankAtomicLock(RpAtomic* atomic, RpPTankLockStruct* out, RwUInt32 propertyFlag, RwUInt32 lockFlags);
RpAtomic* RpPTankAtomicUnlock(RpAtomic* atomic);
RpAtomic* RpPTankAtomicSetActiveParticlesCount(RpAtomic* atomic, RwInt32 count);
// The tank's render callback: instances the active particles and renders the atomic.
RpAtomic* RpPTankAtomicRender(RpAtomic* atomic);

// The bytes one particle's property takes (0 for a flag that is no per-particle property).
RwInt32 RpPTankPropertySize(RwInt32 property);
