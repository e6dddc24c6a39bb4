// The 2D toolkit: paths stroked and filled with brushes, shapes, and text from metrics-file
// fonts, drawn as immediate-mode 3D batches on one bound camera. Coordinates run y-up from the
// lower left of the camera's view; a stack of 32 matrices carries user space to device space.
//
// A closed toolkit (before Rt2dToolkitOpen, after Rt2dToolkitClose) answers every call with 0
// or null: the application binds, pushes and pops each frame whether or not the interface has
// opened it yet.
#pragma once

#include "engine/core/RwTypes.h"

struct RwCamera;
struct RwMatrix;
struct RwTexture;
struct RwRGBA;
struct RwV2d;

struct Rt2dBrush;
struct Rt2dPath;
struct Rt2dObject;
struct Rt2dFont;
typedef Rt2dObject Rt2dShape;

// Bits of Rt2dSetTransformFlags, ORed into every batch's flags.
constexpr RwUInt32 rt2dTRANSFORMALLOPAQUE = 0x2;
constexpr RwUInt32 rt2dTRANSFORMNOCLIPPING = 0x4;

// A box of text: y is the bottom edge.
struct Rt2dBBox {
    RwReal x, y, w, h;
};

enum Rt2dJustificationType : RwInt32 {
    rt2dJUSTIFYLEFT = 0,
    rt2dJUSTIFYCENTER = 1,
    rt2dJUSTIFYRIGHT = 2,
};

// --- toolkit state, device and matrix stack
RwBool Rt2dToolkitOpen(RwCamera* camera);  // the result of binding the camera
void Rt2dToolkitClose(void);
RwBool Rt2dToolkitIsOpen(void);
RwBool Rt2dDeviceStateInit(void);

RwBool Rt2dDeviceBindCamera(RwCamera* camera);
RwCamera* Rt2dDeviceGetCamera(void);
RwBool Rt2dDeviceSetRect(RwReal x, RwReal y, RwReal w, RwReal h);
RwBool Rt2dDeviceGetRect(RwReal* x, RwReal* y, RwReal* w, RwReal* h);
RwBool Rt2dDeviceGetPixelSteps(RwV2d* xStep, RwV2d* yStep, RwV2d* origin);
RwBool Rt2dDeviceSetLayerDepth(RwReal depth);
RwReal Rt2dDeviceGetLayerDepth(void);
RwBool Rt2dSetTolerance(RwReal pixels);
RwReal Rt2dGetTolerance2(void);
RwBool Rt2dSetTransformFlags(RwUInt32 flags);

RwBool Rt2dMatrixStackPush(void);
RwBool Rt2dMatrixStackPushMatrix(const RwMatrix* matrix);
RwBool Rt2dMatrixStackPushSet(const RwMatrix* matrix);
RwBool Rt2dMatrixStackPop(void);
RwInt32 Rt2dMatrixStackGetDepth(void);
RwBool Rt2dMatrixStackIdentity(void);
RwBool Rt2dMatrixStackScale(RwReal sx, RwReal sy);
RwBool Rt2dMatrixStackTranslate(RwReal tx, RwReal ty);
RwMatrix* Rt2dMatrixStackGetCurrent(void);
// User space to world space; a toolkit-owned matrix, valid until the next call.
RwMatrix* Rt2dMatrixStackGetDeviceMatrix(void);

// --- brushes
Rt2dBrush* Rt2dBrushCreate(void);
RwBool Rt2dBrushFree(Rt2dBrush* brush);  // 1 when destroyed, 0 while references remain
// Corners: c0 to c1 along the bottom edge, c3 to c2 along the top.
Rt2dBrush* Rt2dBrushSetColours(Rt2dBrush* brush, const RwRGBA* c0, const RwRGBA* c1, const RwRGBA* c2,
                               const RwRGBA* c3);
Rt2dBrush* Rt2dBrushSetUV(Rt2dBrush* brush, const RwV2d* uv0, const RwV2d* uv1, const RwV2d* uv2, const RwV2d* uv3);
Rt2dBrush* Rt2dBrushSetTexture(Rt2dBrush* brush, RwTexture* texture);
RwRGBA Rt2dBrushGetPackedColour(const Rt2dBrush* brush);
RwUInt32 Rt2dBrushGetFlags(const Rt2dBrush* brush);
RwReal Rt2dBrushGetWidth(const Rt2dBrush* brush);

// --- paths
Rt2dPath* Rt2dPathCreate(void);
RwBool Rt2dPathFree(Rt2dPath* path);
Rt2dPath* Rt2dPathLock(Rt2dPath* path);
Rt2dPath* Rt2dPathUnlock(Rt2dPath* path);
Rt2dPath* Rt2dPathAddMoveto(Rt2dPath* path, RwReal x, RwReal y);
Rt2dPath* Rt2dPathAddLineto(Rt2dPath* path, RwReal x, RwReal y);
Rt2dPath* Rt2dPathAddCurveto(Rt2dPath* path, RwReal x1, RwReal y1, RwReal x2, RwReal y2, RwReal x3, RwReal y3);
Rt2dPath* Rt2dPathAddClosepath(Rt2dPath* path);
Rt2dPath* Rt2dPathRect(Rt2dPath* path, RwReal x, RwReal y, RwReal w, RwReal h);
// box: min x, min y, max x, max y, initialised by the caller; this sub-path only.
RwReal* Rt2dPathGetBounds(Rt2dPath* path, RwReal box[4]);
Rt2dPath* Rt2dPathCloseGlyph(Rt2dPath* path);
Rt2dPath* Rt2dPathFlatten(Rt2dPath* destination, Rt2dPath* source);
Rt2dPath* Rt2dPathScratchReset(void);

// --- stroke and fill
Rt2dPath* Rt2dPathDrawStroke(Rt2dPath* path, Rt2dBrush* brush);
Rt2dPath* Rt2dPathDrawFill(Rt2dPath* path, Rt2dBrush* brush);

// --- objects and shapes
Rt2dObject* Rt2dObjectMatrixIdentity(Rt2dObject* object);
Rt2dObject* Rt2dObjectMatrixScale(Rt2dObject* object, RwReal sx, RwReal sy);
Rt2dObject* Rt2dObjectMatrixTranslate(Rt2dObject* object, RwReal tx, RwReal ty);
Rt2dShape* Rt2dShapeCreate(void);
RwBool Rt2dShapeFree(Rt2dShape* shape);
// flags bit 0: fill (else stroke). The shape owns the path from here; the brush gains a reference.
Rt2dShape* Rt2dShapeAddNode(Rt2dShape* shape, RwUInt32 flags, Rt2dPath* path, Rt2dBrush* brush);
Rt2dShape* Rt2dShapeRender(Rt2dShape* shape);
// multiplier: four factors; offset: four values in 0..1 units, added after the multiplier.
Rt2dShape* Rt2dShapeDraw(Rt2dShape* shape, const RwReal multiplier[4], const RwReal offset[4]);

// --- fonts
typedef Rt2dFont* (*Rt2dFontCallBackRead)(const RwChar* name);
const RwChar* Rt2dFontSetSearchPath(const RwChar* path);  // ";"-separated folders, each ending in "/"
Rt2dFont* Rt2dFontCreate(void);
Rt2dFont* Rt2dFontLoad(const RwChar* name);  // no extension
Rt2dFont* Rt2dFontReadMetrics(const RwChar* name);
Rt2dFont* Rt2dFontFindLoaded(const RwChar* name);
RwBool Rt2dFontFree(Rt2dFont* font);
RwBool Rt2dFontIsWide(const Rt2dFont* font);

// --- text
RwReal Rt2dFontMeasureString(Rt2dFont* font, const RwChar* string, RwReal height);
RwReal Rt2dFontGetNativeHeight(Rt2dFont* font);
// The string must be writable: each line's end is cut with a 0 while it is drawn. Returns the
// font when all text was placed, null when text was left below the box.
Rt2dFont* Rt2dFontFlowText(Rt2dFont* font, RwChar* string, RwReal height, const Rt2dBBox* box,
                           Rt2dJustificationType alignment, Rt2dBrush* brush);
Rt2dFont* Rt2dFontRenderBitmapGlyphs(Rt2dFont* font, const RwChar* string, RwReal height, RwV2d* position,
                                     Rt2dBrush* brush);
Rt2dFont* Rt2dFontRenderOutlineGlyphs(Rt2dFont* font, const RwChar* string, RwReal height, RwV2d* position,
                                      Rt2dBrush* brush);
