// Writes the assembly text of a vertex shader for one descriptor, fixes its constant-register
// layout, assembles it and creates the device shader. Called by the shader cache on a miss.
#pragma once

#include <d3d9.h>

#include "engine/d3d9/RwD3D9VertexShader.h"

// The text buffer holds the longest program any descriptor gives (every light kind at 15,
// skinned, morphing, fogged, with an effect); nothing is allocated while writing.
enum { rwD3D9VERTEXSHADERTEXTSIZE = 16384 };

// Null at shader level 0, when the text does not fit, or when assembly fails; the record is
// filled in every case.
IDirect3DVertexShader9* RwD3D9VertexShaderGenerate(RwD3D9VertexShaderDescriptor descriptor,
                                                   RwD3D9VertexShaderRecord* record);

// The text and record alone, at a given level and fog capability; 0 when it does not fit.
// Returns the text's length; the text stays in the generator's buffer until the next call.
RwUInt32 RwD3D9VertexShaderWriteText(RwD3D9VertexShaderDescriptor descriptor, RwUInt32 level,
                                     RwUInt32 registerLimit, RwBool wFog,
                                     RwD3D9VertexShaderRecord* record, const char** text);
