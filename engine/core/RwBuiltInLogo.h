// The engine's small built-in logo, drawn in the lower left corner of a camera's frame buffer
// when the camera ends its update. The texture module makes the logo raster when it opens and
// destroys it when it closes.
#pragma once

#include "engine/core/RwTypes.h"

struct RwCamera;
struct RwRaster;

enum : RwInt32 { rwLOGOWIDTH = 128, rwLOGOHEIGHT = 64 };

// The picture: 128 x 64 RGBA pixels, 512 bytes a row.
const RwUInt8* RwBuiltInLogoGetPixels(void);

// Builds the logo raster when there is none; 0 when there is no logo.
RwBool RwBuiltInLogoCreate(void);
void RwBuiltInLogoDestroy(void);
RwRaster* RwBuiltInLogoGetRaster(void);

// Draws the logo over a frame buffer seen through a view window (half width, half height at
// distance 1) with a near clip distance: one textured fan of four vertices, 10% of the frame
// buffer wide, 16 pixels from the left and 24 from the bottom, the render states it changes
// restored afterwards. Nothing is drawn without a logo or when it would not fit.
RwBool RwBuiltInLogoRenderView(const RwRaster* frameBuffer, RwReal viewWindowX, RwReal viewWindowY,
                               RwReal nearClip);
// The same over a camera's frame buffer, view window and near clip plane (the camera's default
// end update calls it before the driver ends the update).
RwBool RwBuiltInLogoRender(const RwCamera* camera);
