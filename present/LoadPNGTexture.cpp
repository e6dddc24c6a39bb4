/*
 * Reads a PNG into an image, copies it into a new texture raster and wraps that raster in a named,
 * filtered texture. Returns null when the path is null, the file is missing or any step fails.
 */
#include "present/LoadPNGTexture.h"

#include "engine/core/RtFSManager.h"
#include "engine/core/RtPNG.h"
#include "engine/core/RwImage.h"
#include "engine/core/RwRaster.h"
#include "engine/core/RwTexture.h"

RwTexture* LoadPNGTexture(const char* path, const char* textureName) {
    if (path == nullptr || !RtFSFileExists(path)) return nullptr;
    RwImage* image = RtPNGImageRead(path);
    if (image == nullptr) return nullptr;
    RwTexture* texture = nullptr;
    RwRaster* raster = RwRasterCreate(image->width, image->height, image->depth, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888);
    if (raster != nullptr && RwRasterSetFromImage(raster, image) != nullptr) {
        texture = RwTextureCreate(raster);
    }
    // Once a texture is made it holds the raster, so the raster is destroyed here only when no
    // texture took it.
    if (texture == nullptr) {
        if (raster != nullptr) RwRasterDestroy(raster);
    } else {
        RwTextureSetFilterMode(texture, static_cast<RwTextureFilterMode>(6));
        RwTextureSetName(texture, textureName);
    }
    // The image is destroyed on every path once its pixels are in the raster.
    RwImageDestroy(image);
    return texture;
}
