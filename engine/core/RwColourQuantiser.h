// Reduces the colours of images to a palette of at most n entries and maps pixels to palette
// indices. Colours are collected in a 16-way tree on the top 6 bits of red, green, blue and
// alpha; when there are more cells than entries, colour space is cut into boxes, always
// splitting the box of largest squared error where the two halves err least. Red and blue
// count less than green, by their share of luminance.
#pragma once

#include "engine/core/RwTypes.h"

struct RwImage;
struct RwRGBA;
struct RwFreeList;
struct RwColourQuantiserNode;

struct RwColourQuantiser {
    RwColourQuantiserNode* root;
    RwFreeList* nodeList;
    RwBool finalised;
};

// 1, or 0 when the node free list or the root cannot be made.
RwBool RwColourQuantiserInit(RwColourQuantiser* quantiser);
// Adds every pixel of a 32-bit image, or the palette colour of every pixel of a 4- or 8-bit
// one; other depths add nothing. 0 when a node cannot be allocated.
RwBool RwColourQuantiserAddImage(RwColourQuantiser* quantiser, const RwImage* image, RwReal weight);
// Writes up to n colours and returns how many were made; every colour added maps to one of them.
RwInt32 RwColourQuantiserBuildPalette(RwRGBA* palette, RwInt32 n, RwColourQuantiser* quantiser);
// One index per pixel of the source, one per byte, or two per byte (even pixel in the low
// nibble) when the destination depth is 4 and pack is 1. Colours never added map to 0.
void RwColourQuantiserMapImage(RwUInt8* destination, RwInt32 destinationStride, RwInt32 destinationDepth,
                               RwInt32 pack, const RwColourQuantiser* quantiser, const RwImage* source);
void RwColourQuantiserTerm(RwColourQuantiser* quantiser);
