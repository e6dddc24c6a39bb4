// The toolkit's records and constants, shared by its files and read by its tests; each file's
// own internal functions are in its header (Rt2dBrush.h, Rt2dPath.h, ...).
#pragma once

#include "engine/core/RwCamera.h"
#include "engine/core/RwIm3D.h"
#include "engine/core/RwMatrix.h"
#include "engine/core/RwTypes.h"
#include "engine/toolkit2d/Rt2d.h"

struct RwFreeList;
struct RwGrowableArray;
struct RwTexDictionary;

// Memory owner hints.
constexpr RwUInt32 rt2dHINTGENERAL = 0x190;
constexpr RwUInt32 rt2dHINTPATH = 0x1A1;
constexpr RwUInt32 rt2dHINTBRUSH = 0x1A2;
constexpr RwUInt32 rt2dHINTOBJECT = 0x1A3;
constexpr RwUInt32 rt2dHINTNODELIST = 0x1A4;
constexpr RwUInt32 rt2dHINTGLOBAL = 0x40000;  // lives as long as the toolkit
constexpr RwUInt32 rt2dHINTEVENT = 0x30000;   // one object's life

constexpr RwInt32 rt2dMATRIXSTACKDEPTH = 32;
constexpr RwInt32 rt2dVERTEXBUFFERSIZE = 256;
constexpr RwInt32 rt2dQUADSPERBATCH = 64;

// Engine render states the toolkit sets.
constexpr RwInt32 rt2dSTATETEXTURERASTER = 1;
constexpr RwInt32 rt2dSTATETEXTUREADDRESS = 2;
constexpr RwInt32 rt2dSTATETEXTUREFILTER = 9;

struct Rt2dDeviceState {
    RwBool open;
    RwMatrix* stack[rt2dMATRIXSTACKDEPTH];
    RwInt32 depth;
    RwMatrix base;  // device space to unit view space
    RwReal rect[4];
    RwCamera* camera;
    RwReal rasterWidth, rasterHeight;
    RwReal viewWidth, viewHeight;  // the view window doubled
    RwCameraEndUpdateFunc savedEndUpdate;
    RwMatrix userToCamera;  // M
    RwMatrix cameraToUser;  // inverse(M)
    RwBool matrixValid;
    RwMatrix deviceMatrix;  // M times the camera frame's world matrix, handed out
    RwReal tolerance2;
    RwBool toleranceValid;
    RwReal layerDepth;
    RwReal tolerance;
    RwInt32 subdivisionLimit;
    RwUInt32 transformFlags;
    RwUInt16 indexRamp[rt2dVERTEXBUFFERSIZE];
    RwIm3DVertex* vertices;  // the shared buffer, owned by the brush module
};

// Brushes. Edge A runs from corner c3 (base) to c2; edge B from c0 to c1.
constexpr RwUInt32 rt2dBRUSHCOLOURVARIES = 0x1;
constexpr RwUInt32 rt2dBRUSHUSESUV = 0x2;

struct Rt2dColourEdge {
    RwReal base[4];   // r, g, b, a in 0..255
    RwReal delta[4];
};
struct Rt2dUVEdge {
    RwReal base[2];
    RwReal delta[2];
};
struct Rt2dBrush {
    Rt2dColourEdge colourA;
    Rt2dUVEdge uvA;
    Rt2dColourEdge colourB;
    Rt2dUVEdge uvB;
    RwRGBA packed;
    RwUInt32 flags;
    RwTexture* texture;
    RwReal width;
    RwInt32 refCount;
};

// A colour channel of the edge at fraction t, as a float.
inline RwReal Rt2dEdgeChannel(const Rt2dColourEdge& edge, int c, RwReal t) { return edge.base[c] + edge.delta[c] * t; }
// Toward zero; values no 32-bit integer holds (and NaN) give 0.
inline RwInt32 Rt2dTruncate(RwReal value) {
    return value > -2147483648.0f && value < 2147483648.0f ? static_cast<RwInt32>(value) : 0;
}

// Paths.
enum Rt2dPathNodeKind : RwInt32 {
    rt2dMOVETO = 0,
    rt2dLINETO = 1,
    rt2dCURVETO = 2,
};
struct Rt2dPathNode {
    RwInt32 kind;
    RwReal x, y;
    RwReal nx, ny;
    RwReal dist;
};
static_assert(sizeof(Rt2dPathNode) == 24, "six words");

struct Rt2dPath {
    RwGrowableArray* segments;  // while locked
    Rt2dPathNode* packed;       // while unlocked
    RwInt32 count;              // -1 while locked
    RwInt32 closed;
    RwInt32 flat;
    Rt2dPath* next;
    Rt2dPath* current;
};


// Objects and shapes.
constexpr RwInt32 rt2DOBJECTTYPESHAPE = 2;
constexpr RwUInt32 rt2dOBJECTDIRTY = 0x2;
constexpr RwUInt32 rt2dOBJECTVISIBLE = 0x4;

struct Rt2dShapeNode {
    RwUInt32 flags;  // bit 0: fill
    Rt2dPath* path;
    Rt2dBrush* brush;
};
struct Rt2dShapeNodeList {
    RwGrowableArray* nodes;
    RwInt32 refCount;
};
struct Rt2dObject {
    RwInt32 type;
    RwUInt32 flags;
    RwMatrix matrix;
    RwMatrix drawnMatrix;
    RwReal multiplier[4];
    RwReal offset[4];
    Rt2dShapeNodeList* nodeList;
};


// Fonts.
typedef Rt2dFont* (*Rt2dFontRenderFn)(Rt2dFont* font, const RwChar* string, RwReal height, RwV2d* position,
                                      Rt2dBrush* brush);
constexpr RwUInt32 rt2dFONTWIDE = 0x2;
constexpr RwInt32 rt2dFONTBITMAP = 0;
constexpr RwInt32 rt2dFONTOUTLINE = 1;

struct Rt2dGlyph {
    RwReal advance;
    RwTexture* texture;
    RwReal leftU, topV, rightU, bottomV;
    Rt2dPath* outline;
    RwUInt8 textureIndex;
};
struct Rt2dFont {
    RwInt32 kind;
    RwReal height;
    RwReal baseline;
    RwReal extraAdvance;
    RwUInt32 flags;
    RwTexture* textures[4];
    RwInt16 codeMap[128];
    RwInt32 extendedFirst;
    RwInt32 extendedCount;
    RwInt16* extendedMap;
    RwInt32 glyphCount;
    RwGrowableArray* glyphs;
    Rt2dFontRenderFn render;
};
