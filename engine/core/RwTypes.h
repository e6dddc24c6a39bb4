// Base types of the engine. Stored formats use the fixed-width types; in-memory records
// that hold pointers are sized by the compiler (sizeof), never by a 32-bit byte count.
#pragma once

#include <cstddef>
#include <cstdint>

typedef int8_t   RwInt8;
typedef uint8_t  RwUInt8;
typedef int16_t  RwInt16;
typedef uint16_t RwUInt16;
typedef int32_t  RwInt32;
typedef uint32_t RwUInt32;
typedef int64_t  RwInt64;
typedef uint64_t RwUInt64;
typedef float    RwReal;
typedef char     RwChar;
typedef int32_t  RwBool;

#ifndef TRUE
#define TRUE  1
#define FALSE 0
#endif

// A colour of four bytes, in the order red, green, blue, alpha.
struct RwRGBA {
    RwUInt8 red;
    RwUInt8 green;
    RwUInt8 blue;
    RwUInt8 alpha;
};

// Memory hints: owner id in the low 16 bits, duration class in bits 16-23, resizable bit 24.
constexpr RwUInt32 rwMEMHINTDUR_FUNCTION = 0x10000;  // freed before the call returns
constexpr RwUInt32 rwMEMHINTDUR_EVENT = 0x30000;  // objects and their data
constexpr RwUInt32 rwMEMHINTDUR_GLOBAL = 0x40000;  // lives as long as the engine
constexpr RwUInt32 rwMEMHINTFLAG_RESIZABLE = 0x1000000;

// Engine module identifiers (the low 16 bits of hints, the keys of the engine registry).
constexpr RwUInt32 rwID_VECTORMODULE = 0x401;
constexpr RwUInt32 rwID_MATRIXMODULE = 0x402;
constexpr RwUInt32 rwID_FRAMEMODULE = 0x403;
constexpr RwUInt32 rwID_STREAMMODULE = 0x404;
constexpr RwUInt32 rwID_CAMERAMODULE = 0x405;
constexpr RwUInt32 rwID_IMAGEMODULE = 0x406;
constexpr RwUInt32 rwID_RASTERMODULE = 0x407;
constexpr RwUInt32 rwID_TEXTUREMODULE = 0x408;
constexpr RwUInt32 rwID_PIPEMODULE = 0x409;
constexpr RwUInt32 rwID_IMMEDIATEMODULE = 0x40A;
constexpr RwUInt32 rwID_RESOURCESMODULE = 0x40B;
constexpr RwUInt32 rwID_DEVICEMODULE = 0x40C;
constexpr RwUInt32 rwID_COREPLUGIN = 0x40D;
constexpr RwUInt32 rwID_ERRORMODULE = 0x40F;
constexpr RwUInt32 rwID_ENTRYPOOLMODULE = 0x412;

// Object callbacks of the plug-in registry: each returns its first argument on success.
typedef void* (*RwPluginObjectConstructor)(void* object, RwInt32 offsetInObject, RwInt32 sizeInObject);
typedef void* (*RwPluginObjectDestructor)(void* object, RwInt32 offsetInObject, RwInt32 sizeInObject);
typedef void* (*RwPluginObjectCopy)(void* dstObject, const void* srcObject, RwInt32 offsetInObject,
                                    RwInt32 sizeInObject);
