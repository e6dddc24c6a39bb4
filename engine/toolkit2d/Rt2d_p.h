// The toolkit's records and module state, shared by its files and read by its tests.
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
extern Rt2dDeviceState rt2dState;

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

RwBool Rt2dBrushOpen(void);
void Rt2dBrushClose(void);
// Multiplies the corner colours, adds the offset (0..255 units) and clamps.
void Rt2dBrushTransformColours(Rt2dBrush* brush, const RwReal multiplier[4], const RwReal offset[4]);
// A colour channel of the edge at fraction t, as a float.
inline RwReal Rt2dEdgeChannel(const Rt2dColourEdge& edge, int c, RwReal t) { return edge.base[c] + edge.delta[c] * t; }
// Toward zero; values no 32-bit integer holds (and NaN) give 0.
inline RwInt32 Rt2dTruncate(RwReal value) {
    return value > -2147483648.0f && value < 2147483648.0f ? static_cast<RwInt32>(value) : 0;
}
RwUInt32 Rt2dPackColour(const RwReal rgba[4]);  // truncated toward zero
RwUInt32 Rt2dPackRGBA(RwRGBA colour);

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

RwBool Rt2dPathOpen(void);
void Rt2dPathClose(void);
// The sub-path's entries and their number, locked or not.
Rt2dPathNode* Rt2dPathNodes(Rt2dPath* path, RwInt32* count);

// Stroke and fill.
RwBool Rt2dStrokeFillOpen(void);
void Rt2dStrokeFillClose(void);
// Sets the texture states of a brush before drawing and answers the batch flags.
RwUInt32 Rt2dBrushBindTexture(const Rt2dBrush* brush);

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

RwBool Rt2dObjectOpen(void);
void Rt2dObjectClose(void);
Rt2dObject* Rt2dObjectAlloc(void);
Rt2dObject* Rt2dObjectInit(Rt2dObject* object, RwInt32 type);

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

RwBool Rt2dFontOpen(void);
void Rt2dFontClose(void);
const RwChar* Rt2dFontGetSearchPath(void);
Rt2dFontCallBackRead Rt2dFontSetReadCallBack(Rt2dFontCallBackRead read);  // returns the old one
RwTexDictionary* Rt2dFontGetTexDictionary(void);
const RwUInt16* Rt2dFontQuadIndices(void);
// The glyph of a code, or null.
Rt2dGlyph* Rt2dFontGetGlyph(Rt2dFont* font, RwInt32 code);
void Rt2dFontBuildExtendedMap(Rt2dFont* font);
// Reads the next character code of a string (one byte, or a 16-bit pair for a wide font),
// advancing the pointer; 0 at the end.
inline RwInt32 Rt2dFontNextChar(const Rt2dFont* font, const RwChar** string) {
    const RwUInt8* p = reinterpret_cast<const RwUInt8*>(*string);
    if (font->flags & rt2dFONTWIDE) {
        RwInt32 code = p[0] | (p[1] << 8);
        if (code != 0) {
            *string += 2;
        }
        return code;
    }
    if (p[0] != 0) {
        *string += 1;
    }
    return p[0];
}
