// Short hands for building vertex programs directly in the form, for the shader tests.
#pragma once

#include <initializer_list>

#include "shader/ShaderIr.h"

namespace shadertest {

using plat::ShaderOp;
using plat::ShaderReg;

// Fills a source operand field by field. relative and relativeComponent keep their defaults, which
// only Rel changes.
inline plat::ShaderSource Src(ShaderReg kind, uint16_t index,
                              uint8_t swizzle = plat::kSwizzleIdentity, bool negate = false) {
    plat::ShaderSource s;
    s.kind = kind;
    s.index = index;
    s.swizzle = swizzle;
    s.negate = negate;
    return s;
}
inline plat::ShaderSource V(uint16_t i, uint8_t swizzle = plat::kSwizzleIdentity) {
    return Src(ShaderReg::Input, i, swizzle);
}
inline plat::ShaderSource R(uint16_t i, uint8_t swizzle = plat::kSwizzleIdentity) {
    return Src(ShaderReg::Temp, i, swizzle);
}
inline plat::ShaderSource C(uint16_t i, uint8_t swizzle = plat::kSwizzleIdentity) {
    return Src(ShaderReg::Const, i, swizzle);
}
// The index selects an entry of the program's immediates vector, so K(0) reads immediates[0].
inline plat::ShaderSource K(uint16_t i, uint8_t swizzle = plat::kSwizzleIdentity) {
    return Src(ShaderReg::Immediate, i, swizzle);
}
// c[a0.<component> + offset]
inline plat::ShaderSource Rel(uint16_t offset, uint8_t component,
                              uint8_t swizzle = plat::kSwizzleIdentity) {
    // Built on C, so a relative operand always reads the constant file, at offset plus the chosen
    // a0 component.
    plat::ShaderSource s = C(offset, swizzle);
    s.relative = true;
    s.relativeComponent = component;
    return s;
}
// Toggles rather than sets, so Neg(Neg(x)) gives back x, and Neg on an operand already negated
// clears the sign.
inline plat::ShaderSource Neg(plat::ShaderSource s) {
    s.negate = !s.negate;
    return s;
}
// A replicated component: .x = 0 .. .w = 3.
constexpr uint8_t Rep(int c) { return plat::ShaderSwizzle(c, c, c, c); }

inline plat::ShaderDest Dst(ShaderReg kind, uint16_t index, uint8_t mask = plat::kMaskAll) {
    return {kind, index, mask};
}

// Sources fill src from slot 0 in the order given. Slots not given keep ShaderInstruction's
// defaults.
inline plat::ShaderInstruction Ins(ShaderOp op, plat::ShaderDest dst,
                                   std::initializer_list<plat::ShaderSource> sources) {
    plat::ShaderInstruction ins;
    ins.op = op;
    ins.dst = dst;
    int i = 0;
    for (const plat::ShaderSource& s : sources) ins.src[i++] = s;
    return ins;
}

}  // namespace shadertest
