// Fonts: the module, its shared tables and the glyph lookup text drawing uses.
#pragma once

#include "engine/toolkit2d/Rt2d_p.h"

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
