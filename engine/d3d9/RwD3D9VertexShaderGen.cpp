/*
 * Turns a 32-bit vertex-shader descriptor into assembly text, a constant-register record and
 * finally a device shader. RwD3D9VertexShaderWriteText unpacks the descriptor into a Program,
 * which lays out the constant registers first and then appends text, section by section, into the
 * single static buffer s_text: declarations, the clip-space transform, fog, optional
 * renormalisation, lighting or a tangent frame, and texture coordinates. The sections pass results
 * through Program's ps and ns fields, which name the registers currently holding the position and
 * the normal, so the sections must run in that order. RwD3D9VertexShaderGenerate assembles the
 * text with D3DX and creates the shader from the tokens.
 */
#include "engine/d3d9/RwD3D9VertexShaderGen.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <d3dx9.h>

#include "engine/d3d9/RwD3D9Device.h"
#include "engine/d3d9/RwD3D9DeviceCache.h"

namespace {

// Shared by every Program: each RwD3D9VertexShaderWriteText call overwrites it, and the text
// pointer it hands back points here.
char s_text[rwD3D9VERTEXSHADERTEXTSIZE];

const char kLetters[] = "xyzw";
// Indexed by a component count, so a group of three lights gets the mask "xyz"; it also gives the
// address-register mask for w weights.
const char* const kMasks[] = {"", "x", "xy", "xyz", "xyzw"};
// Indexed by a light's slot in its group, so that light's single factor scales all three colour
// channels.
const char* const kReplicated[] = {"xxx", "yyy", "zzz", "www"};

// Linear membership test that picks the effect types sharing a declaration, normal or texture
// path.
bool EffectIn(RwUInt32 e, std::initializer_list<RwUInt32> set) {
    for (RwUInt32 v : set) {
        if (v == e) return true;
    }
    return false;
}

// One program being written: what the descriptor asks for, the register layout, and the
// registers that hold the current position and normal.
struct Program {
    RwUInt32 level;
    bool wFog;
    // Unpacked from the descriptor: directional, point and spot light counts, texture sets,
    // weights per vertex, effect type and fog mode.
    RwUInt32 d, p, s, t, w, e, fog;
    bool morph, prelit, normals, tangent, renormalise, materialColour;
    RwD3D9VertexShaderRecord* record;
    // Input registers until Transform replaces them; after morphing or skinning the position is in
    // r3 and the normal in r5.
    const char* ps = "v0";
    const char* ns = "v3";
    // Characters written so far into s_text; once overflow is set, every later Emit does nothing
    // and the program's length is reported as 0.
    RwUInt32 length = 0;
    bool overflow = false;
    RwUInt32 lightsLeft = 0;  // lights whose colour line is still to come

    void Emit(const char* format, ...) __attribute__((format(printf, 2, 3)));

    int Bones() const { return record->bones; }
    int Effect() const { return record->effect; }

    void Layout(RwUInt32 registerLimit);
    void Declarations();
    void Transform();
    void Fog();
    void Renormalise();
    void ColourLine(RwUInt32 colourRegister, RwUInt32 slot);
    void LitStart();
    void Colour();
    void TangentFrame();
    void TangentLightVector();
    void ReflectionLines(int eye);
    void EffectOneLines();
    void TextureCoordinates();
};

// vsnprintf returns the full length it wanted, so a result at or beyond the room left means the
// line was cut short; length then stays put and the flag ends the program.
void Program::Emit(const char* format, ...) {
    if (overflow) return;
    const size_t room = sizeof(s_text) - length;
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(s_text + length, room, format, args);
    va_end(args);
    if (written < 0 || static_cast<size_t>(written) >= room) {
        overflow = true;
        return;
    }
    length += static_cast<RwUInt32>(written);
}

// Registers after the light block, each taking the next free one: material colour, fog,
// morph weights, then the bones. A skinned shader keeps its effect registers at the top of the
// register space so the bones can run up to them.
void Program::Layout(RwUInt32 registerLimit) {
    // Every slot starts at 0xFF, meaning none, so only the registers this descriptor needs get a
    // number.
    std::memset(record, 0xFF, sizeof(*record));
    // c0-c3 hold the transform rows and c4 the ambient colour; each directional light takes a
    // direction and a colour register.
    RwUInt32 next = 5 + 2 * d;
    // Point lights take a position and a colour each, plus one shared register per group of up to
    // four: p = 5 gives 10 + 2 = 12.
    if (p > 0) next += 2 * p + (p + 3) / 4;
    // Spot lights take four each plus one per group of four; with d = 2, p = 5 and s = 0 the next
    // free register is 5 + 4 + 12 = 21.
    if (s > 0) next += 4 * s + (s + 3) / 4;
    if (materialColour) record->materialColor = static_cast<RwUInt8>(next++);
    if (fog != 0 && !wFog) record->fogConstants = static_cast<RwUInt8>(next++);
    if (morph) record->morphWeights = static_cast<RwUInt8>(next++);
    if (w > 0) record->bones = static_cast<RwUInt8>(next);
    const RwUInt32 effectRegisters = e != 0 ? RwD3D9VertexShaderEffectRegisters(e) : 0;
    if (effectRegisters > 0) {
        if (w > 0) {
            // The effect block ends at the last register, so it does not move as the bone count
            // changes.
            record->effect = static_cast<RwUInt8>(registerLimit - effectRegisters);
        } else {
            record->effect = static_cast<RwUInt8>(next);
            next += effectRegisters;
        }
    }
}

void Program::Declarations() {
    // Any level other than 10 and 20, 25 included, writes vs_2_x.
    switch (level) {
        case 10: Emit("vs_1_1\n"); break;
        case 20: Emit("vs_2_0\n"); break;
        default: Emit("vs_2_x\n"); break;
    }
    Emit("dcl_position0 v0\n");
    // With one weight per vertex the single bone takes the whole vertex, so only the indices in v2
    // are declared.
    if (w > 0) {
        if (w > 1) Emit("dcl_blendweight0 v1\n");
        Emit("dcl_blendindices0 v2\n");
    }
    if (prelit) Emit("dcl_color0 v4\n");
    if (normals) Emit("dcl_normal0 v3\n");
    if (tangent) Emit("dcl_tangent0 v13\n");
    // These effects read only the first texture set (v5), and 4 and 7 only the second (v6), each
    // when the vertex has it; other effects declare sets 0 to t-1 from v5 upward.
    if (EffectIn(e, {1, 2, 3, 5, 6, 10, 11})) {
        if (t >= 1) Emit("dcl_texcoord0 v5\n");
    } else if (EffectIn(e, {4, 7})) {
        if (t >= 2) Emit("dcl_texcoord1 v6\n");
    } else {
        for (RwUInt32 k = 0; k < t; ++k) Emit("dcl_texcoord%u v%u\n", k, 5 + k);
    }
    if (morph) {
        Emit("dcl_position1 v14\n");
        if (normals) Emit("dcl_normal1 v15\n");
    }
}

// Position (and normal) through the morph blend and the bones into clip space.
void Program::Transform() {
    // Neither morphed nor skinned: the position goes straight through the c0-c3 matrix.
    if (!morph && w == 0) {
        Emit("m4x4 oPos.xyzw, v0, c[0]\n");
        return;
    }
    const int m = record->morphWeights;
    // Morph alone blends straight into r3 and r5, the registers the rest of the program reads,
    // with c[m].x weighting the base and c[m].y the target.
    if (morph && w == 0) {
        Emit("mul r3, v0, c[%d].x\n", m);
        Emit("mad r3, v14, c[%d].y, r3\n", m);
        if (normals) {
            Emit("mul r5, v3, c[%d].x\n", m);
            Emit("mad r5, v15, c[%d].y, r5\n", m);
        }
    } else if (morph) {
        Emit("mul r2, v0, c[%d].x\n", m);
        Emit("mad r2, v14, c[%d].y, r2\n", m);
        ps = "r2";
        if (normals) {
            Emit("mul r4, v3, c[%d].x\n", m);
            Emit("mad r4, v15, c[%d].y, r4\n", m);
            ns = "r4";
        }
    }
    const int b = Bones();
    // vs_1_1 loads the address register with mov, and later levels need mova; a bone is three rows
    // starting at c[a0.x + b].
    if (w == 1) {
        Emit(level == 10 ? "mov a0.x, v2.x\n" : "mova a0.x, v2.x\n");
        Emit("m4x3 r3.xyz, %s, c[a0.x + %d]\n", ps, b);
        if (normals) Emit("m3x3 r5.xyz, %s, c[a0.x + %d]\n", ns, b);
    } else if (w > 1 && normals) {
        // From level 20 all w indices load into a0 at once; vs_1_1 reloads a0.x before each bone
        // and always indexes with x.
        if (level >= 20) Emit("mova a0.%s, v2\n", kMasks[w]);
        for (RwUInt32 k = 0; k < w; ++k) {
            const char weight = kLetters[k];
            if (level == 10) Emit("mov a0.x, v2.%c\n", weight);
            const char index = level == 10 ? 'x' : weight;
            if (k == 0) {
                Emit("mul r8, v1.%c, c[a0.%c + %d]\n", weight, index, b);
                Emit("mul r9, v1.%c, c[a0.%c + %d]\n", weight, index, b + 1);
                Emit("mul r10, v1.%c, c[a0.%c + %d]\n", weight, index, b + 2);
            } else {
                Emit("mad r8, v1.%c, c[a0.%c + %d], r8\n", weight, index, b);
                Emit("mad r9, v1.%c, c[a0.%c + %d], r9\n", weight, index, b + 1);
                Emit("mad r10, v1.%c, c[a0.%c + %d], r10\n", weight, index, b + 2);
            }
        }
        Emit("m4x3 r3.xyz, %s, r8\n", ps);
        Emit("m3x3 r5.xyz, %s, r8\n", ns);
    } else if (w > 1) {
        if (level >= 20) Emit("mova a0.%s, v2\n", kMasks[w]);
        for (RwUInt32 k = 0; k < w; ++k) {
            const char weight = kLetters[k];
            if (level == 10) {
                Emit("mov a0.x, v2.%c\n", weight);
                Emit("m4x3 r5.xyz, %s, c[a0.x + %d]\n", ps, b);
            } else {
                Emit("m4x3 r5.xyz, %s, c[a0.%c + %d]\n", ps, weight, b);
            }
            if (k == 0) Emit("mul r3.xyz, v1.%c, r5.xyz\n", weight);
            else Emit("mad r3.xyz, v1.%c, r5.xyz, r3.xyz\n", weight);
        }
    }
    ps = "r3";
    if (normals) ns = "r5";
    // m4x3 wrote only xyz, so w comes from the input position before the clip transform.
    Emit("mov r3.w, v0.w\n");
    Emit("m4x4 oPos.xyzw, r3, c[0]\n");
}

void Program::Fog() {
    if (fog == 0) return;
    // c3 is the transform's last row, so this dot gives clip w, which a w-fogging device reads
    // directly.
    if (wFog) {
        Emit("dp4 oFog, %s, c[3]\n", ps);
        return;
    }
    const int f = record->fogConstants;
    Emit("dp4 r0.w, %s, c[3]\n", ps);
    // Linear fog is one multiply-add of that value by c[f].x and c[f].y; the exponential modes
    // scale it by c[f].x, square it for mode 3, then pass it through expp and rcp.
    if (fog == 1) {
        Emit("mad oFog, r0.w, c[%d].x, c[%d].y\n", f, f);
        return;
    }
    Emit("mul r0.w, r0.w, c[%d].x\n", f);
    if (fog == 3) Emit("mul r0.w, r0.w, r0.w\n");
    Emit("expp r0.w, r0.w\n");
    Emit("rcp oFog, r0.w\n");
}

void Program::Renormalise() {
    // Needs both a normal and the renormalise bit; the result always lands in r5.
    if (!normals || !renormalise) return;
    Emit("dp3 r5.w, %s, %s\n", ns, ns);
    Emit("rsq r5.w, r5.w\n");
    Emit("mul r5.xyz, %s, r5.w\n", ns);
    ns = "r5";
}

// The last light writes the output itself unless the material colour still multiplies it.
void Program::ColourLine(RwUInt32 colourRegister, RwUInt32 slot) {
    if (lightsLeft == 1 && !materialColour) {
        Emit("mad oD0, c[%u], r6.%c, r11\n", colourRegister, kLetters[slot]);
    } else {
        // Other lights add their colour's rgb, scaled by their factor in r6, into r11; lightsLeft
        // counts down once per light so only the last one can write oD0.
        Emit("mad r11.xyz, c[%u].xyz, r6.%s, r11.xyz\n", colourRegister, kReplicated[slot]);
    }
    --lightsLeft;
}

// r11 starts as the ambient colour c4, plus the vertex colour v4 when prelit.
void Program::LitStart() { Emit(prelit ? "add r11, v4, c[4]\n" : "mov r11, c[4]\n"); }

void Program::Colour() {
    const RwUInt32 lights = d + p + s;
    // With no normal or no lights, the colour is ambient plus any prelit colour, times the
    // material colour when the descriptor asks.
    if (!normals || lights == 0) {
        if (materialColour) {
            LitStart();
            Emit("mul oD0, r11, c[%d]\n", record->materialColor);
        } else {
            Emit(prelit ? "add oD0, v4, c[4]\n" : "mov oD0, c[4]\n");
        }
        return;
    }
    LitStart();
    lightsLeft = lights;
    // Lights go in groups of four, one r6 component each: d = 6 gives a group of four and then one
    // of two with the mask "xy".
    for (RwUInt32 g = 0; g < d; g += 4) {
        const RwUInt32 n = d - g < 4 ? d - g : 4;
        const char* mask = kMasks[n];
        for (RwUInt32 i = 0; i < n; ++i) Emit("dp3 r6.%c, c[%u], %s\n", kLetters[i], 5 + 2 * (g + i), ns);
        Emit("max r6.%s, c[5].w, -r6.%s\n", mask, mask);
        for (RwUInt32 i = 0; i < n; ++i) ColourLine(6 + 2 * (g + i), i);
    }
    // Point lights start after the directional block, and r then steps to each group's shared
    // register.
    RwUInt32 r = 5 + 2 * d;
    // Leaves vertex minus light position in r7, one over its length in r1's slot i, and the
    // normal's dot with it in r6's slot i.
    const auto pointLines = [&](RwUInt32 position, RwUInt32 i) {
        Emit("add r7.xyz, -c[%u].xyz, %s.xyz\n", position, ps);
        Emit("dp3 r1.%c, r7, r7\n", kLetters[i]);
        Emit("rsq r1.%c, r1.%c\n", kLetters[i], kLetters[i]);
        Emit("dp3 r6.%c, %s, r7\n", kLetters[i], ns);
    };
    for (RwUInt32 g = 0; g < p; g += 4) {
        const RwUInt32 n = p - g < 4 ? p - g : 4;
        const char* m = kMasks[n];
        for (RwUInt32 i = 0; i < n; ++i) pointLines(r + 1 + 2 * i, i);
        // c[r] holds one value per light in that light's slot; the larger of it and r1, less c[r],
        // scales the clamped dot.
        Emit("max r8.%s, c[%u].%s, r1.%s\n", m, r, m, m);
        Emit("max r6.%s, c[%u].wwww, -r6.%s\n", m, r + 1, m);
        Emit("add r8.%s, -c[%u].%s, r8.%s\n", m, r, m, m);
        Emit("mul r6.%s, r6.%s, r8.%s\n", m, m, m);
        for (RwUInt32 i = 0; i < n; ++i) ColourLine(r + 2 + 2 * i, i);
        // A group of four moves r by 9, as Layout counted.
        r += 1 + 2 * n;
    }
    for (RwUInt32 g = 0; g < s; g += 4) {
        const RwUInt32 n = s - g < 4 ? s - g : 4;
        const char* m = kMasks[n];
        for (RwUInt32 i = 0; i < n; ++i) {
            // Each spot light has position, direction, cone constants and colour at base to base +
            // 3.
            const RwUInt32 base = r + 1 + 4 * i;
            pointLines(base, i);
            Emit("mul r7.xyz, r7.xyz, r1.%c\n", kLetters[i]);
            Emit("dp3 r7.w, r7, c[%u]\n", base + 1);
            // The direction to the vertex, normalised by r1, is dotted with the spot direction,
            // then scaled and biased by the cone register's x and y into r9.
            Emit("mad r9.%c, r7.w, c[%u].x, c[%u].y\n", kLetters[i], base + 2, base + 2);
        }
        Emit("max r8.%s, c[%u].%s, r1.%s\n", m, r, m, m);
        Emit("max r9.%s, c[%u].wwww, r9.%s\n", m, r + 1, m);
        Emit("max r6.%s, c[%u].wwww, -r6.%s\n", m, r + 1, m);
        Emit("add r8.%s, -c[%u].%s, r8.%s\n", m, r, m, m);
        Emit("mul r6.%s, r6.%s, r8.%s\n", m, m, m);
        Emit("mul r6.%s, r6.%s, r9.%s\n", m, m, m);
        for (RwUInt32 i = 0; i < n; ++i) ColourLine(r + 4 + 4 * i, i);
        r += 1 + 4 * n;
    }
    // ColourLine left the sum in r11 because the material colour still had to multiply it.
    if (materialColour) Emit("mul oD0, r11, c[%d]\n", record->materialColor);
}

// The first light's direction in tangent space, for bump effects.
void Program::TangentLightVector() {
    // Effect 8 takes the vector as a texture coordinate; otherwise it goes out as a colour,
    // through oD1 when oD0 already carries the prelit colour.
    const char* out;
    if (e == 8) out = "oT2";
    else out = prelit ? "oD1" : "oD0";
    if (d > 0) {
        // The first directional light's direction c5 is projected onto tangent r4, binormal r2 and
        // normal, normalised, then scaled and biased by c[5].w.
        Emit("dp3 r1.x, c[5], r4\n");
        Emit("dp3 r1.y, c[5], r2\n");
        Emit("dp3 r1.z, c[5], %s\n", ns);
        Emit("dp3 r1.w, r1, r1\n");
        Emit("rsq r1.w, r1.w\n");
        Emit("mul r1.xyz, r1, r1.w\n");
        Emit("mad %s.xyz, r1, c[5].w, c[5].w\n", out);
        return;
    }
    if (p == 0 && s == 0) return;
    // With no directional lights the point block, or the spot block when there are no points,
    // starts at c5: c6 is the first light's position, and for a spot c7 its direction and c8 its
    // cone constants.
    const bool spot = p == 0;
    Emit("add r7.xyz, c[1 + 5].xyz, -%s.xyz\n", ps);
    Emit("dp3 r7.w, r7, r7\n");
    Emit("rsq r7.w, r7.w\n");
    Emit("mul r7.xyz, r7, r7.w\n");
    if (spot) {
        Emit("dp3 r9.w, r7, c[2 + 5]\n");
        Emit("mad r9.w, r9.w, c[3 + 5].x, c[3 + 5].y\n");
    }
    // r7.w held one over the distance, so its reciprocal is the distance; c[5].x and .y turn it
    // into a falloff, clamped by c[5].w.
    Emit("rcp r7.w, r7.w\n");
    Emit("mad r7.w, r7.w, c[5].x, c[5].y\n");
    Emit("max r7.w, r7.w, c[5].w\n");
    if (spot) Emit("max r9.w, r9.w, c[5].w\n");
    Emit("dp3 r1.x, r7, r4\n");
    Emit("dp3 r1.y, r7, r2\n");
    Emit("dp3 r1.z, r7, %s\n", ns);
    Emit("dp3 r1.w, r1, r1\n");
    Emit("rsq r1.w, r1.w\n");
    Emit("mul r1.xyz, r1, r1.w\n");
    Emit("mul r1.xyz, r1, r7.w\n");
    if (spot) Emit("mul r1.xyz, r1, r9.w\n");
    Emit("mad %s.xyz, r1, c[5].z, c[5].z\n", out);
}

void Program::TangentFrame() {
    // The tangent takes the same bone transform as the normal: the single bone's rows or the
    // blended r8-r10.
    if (w == 1) Emit("m3x3 r4.xyz, v13, c[a0.x + %d]\n", Bones());
    else if (w > 1) Emit("m3x3 r4.xyz, v13, r8\n");
    if (w > 0) {
        if (renormalise) {
            Emit("dp3 r4.w, r4, r4\n");
            Emit("rsq r4.w, r4.w\n");
            Emit("mul r4.xyz, r4, r4.w\n");
        }
        // slt of a value with itself gives 0, so r4.w is cleared after the xyz-only transform.
        Emit("slt r4.w, v13.w, v13.w\n");
    } else {
        Emit("mov r4, v13\n");
    }
    // The morphed or skinned normal had only xyz written; w comes back from v3 before the cross
    // product reads it.
    if (morph || w > 0) Emit("mov %s.w, v3.w\n", ns);
    // These two lines put the cross product of tangent and normal, the binormal, into r2; its w
    // cancels to 0.
    Emit("mul r2, r4.zxyw, %s.yzxw\n", ns);
    Emit("mad r2, r4.yzxw, %s.zxyw, -r2\n", ns);
    if (renormalise) {
        Emit("dp3 r2.w, r2, r2\n");
        Emit("rsq r2.w, r2.w\n");
        Emit("mul r2.xyz, r2, r2.w\n");
    }
    if (prelit) Emit("mov oD0, v4\n");
    TangentLightVector();
    // Effect 9 also carries two effect registers into tangent space as oT2 and oT3.
    if (e == 9) {
        const int reg = Effect();
        Emit("dp3 oT2.x, c[%d], r4\n", reg);
        Emit("dp3 oT2.y, c[%d], r2\n", reg);
        Emit("dp3 oT2.z, c[%d], %s\n", reg, ns);
        Emit("dp3 oT3.x, c[%d], r4\n", reg + 1);
        Emit("dp3 oT3.y, c[%d], r2\n", reg + 1);
        Emit("dp3 oT3.z, c[%d], %s\n", reg + 1, ns);
    }
    // oT0 takes the last texture set, v(4 + t), and oT1 the first.
    Emit("mov oT0.xy, v%u\n", 4 + t);
    Emit("mov oT1.xy, v5\n");
}

void Program::EffectOneLines() {
    // The normal dotted with the first two effect registers is an offset added to the first
    // texture set for oT1; oT0 passes the set unchanged.
    Emit("dp3 r9.x, %s, c[%d]\n", ns, Effect());
    Emit("dp3 r9.y, %s, c[%d]\n", ns, Effect() + 1);
    Emit("mov oT0.xy, v5\n");
    Emit("add oT1.xy, r9.xy, v5.xy\n");
}

// The eye vector reflected about the normal, into r7.
void Program::ReflectionLines(int eye) {
    // r7 becomes the unit vector from position to eye, then 2(n·v)n − v, its reflection about the
    // normal.
    Emit("add r7.xyz, c[%d].xyz, -%s.xyz\n", eye, ps);
    Emit("dp3 r7.w, r7, r7\n");
    Emit("rsq r7.w, r7.w\n");
    Emit("mul r7.xyz, r7, r7.w\n");
    Emit("dp3 r7.w, r7, %s\n", ns);
    Emit("add r7.w, r7.w, r7.w\n");
    Emit("mad r7, r7.w, %s, -r7\n", ns);
}

void Program::TextureCoordinates() {
    const int reg = Effect();
    switch (e) {
        case 1:
            EffectOneLines();
            break;
        case 2:
            // With a texture set it passes to oT0 and the normal's projection goes to oT1; without
            // one the projection takes oT0.
            if (t >= 1) {
                Emit("mov oT0.xy, v5\n");
                Emit("dp4 oT1.x, %s, c[%d]\n", ns, reg);
                Emit("dp4 oT1.y, %s, c[%d]\n", ns, reg + 1);
            } else {
                Emit("dp4 oT0.x, %s, c[%d]\n", ns, reg);
                Emit("dp4 oT0.y, %s, c[%d]\n", ns, reg + 1);
            }
            break;
        // Effect 3 puts the third and fourth effect registers' projection in oT2, then effect 1's
        // lines fill oT0 and oT1.
        case 3:
            Emit("dp4 oT2.x, %s, c[%d]\n", ns, reg + 2);
            Emit("dp4 oT2.y, %s, c[%d]\n", ns, reg + 3);
            EffectOneLines();
            break;
        case 4:
            Emit("mov oT0.xy, v6\n");
            break;
        case 5:
            Emit("mov oT0.xy, v5\n");
            Emit("mov oT1.xy, v5\n");
            break;
        case 6:
        case 7: {
            // Effect 6 transforms the first set (v5) and 7 the second (v6) by the first two effect
            // registers.
            const int source = e == 6 ? 5 : 6;
            Emit("dp4 oT0.x, v%d, c[%d]\n", source, reg);
            Emit("dp4 oT0.y, v%d, c[%d]\n", source, reg + 1);
            break;
        }
        // TangentFrame writes these effects' coordinates, and it runs only when the vertex has
        // normals.
        case 8:
        case 9:
            break;
        // The eye sits at reg, and reg + 1 to reg + 3 turn the reflection into a 3D coordinate:
        // oT1 after a passed-through set, else oT0.
        case 10:
            ReflectionLines(reg);
            if (t >= 1) {
                Emit("mov oT0.xy, v5\n");
                Emit("dp3 oT1.x, r7, c[%d]\n", reg + 1);
                Emit("dp3 oT1.y, r7, c[%d]\n", reg + 2);
                Emit("dp3 oT1.z, r7, c[%d]\n", reg + 3);
            } else {
                Emit("dp3 oT0.x, r7, c[%d]\n", reg + 1);
                Emit("dp3 oT0.y, r7, c[%d]\n", reg + 2);
                Emit("dp3 oT0.z, r7, c[%d]\n", reg + 3);
            }
            break;
        // Effect 11 adds a reflection from an eye at reg + 2 to effect 1's offset coordinates,
        // projected by reg + 3 to reg + 5 into oT2.
        case 11:
            EffectOneLines();
            ReflectionLines(reg + 2);
            Emit("dp3 oT2.x, r7, c[%d]\n", reg + 3);
            Emit("dp3 oT2.y, r7, c[%d]\n", reg + 4);
            Emit("dp3 oT2.z, r7, c[%d]\n", reg + 5);
            break;
        default:
            // Other effects, 0 included, pass each texture set through unchanged.
            for (RwUInt32 k = 0; k < t; ++k) Emit("mov oT%u.xy, v%u\n", k, 5 + k);
            break;
    }
}

}  // namespace

RwUInt32 RwD3D9VertexShaderWriteText(RwD3D9VertexShaderDescriptor descriptor, RwUInt32 level,
                                     RwUInt32 registerLimit, RwBool wFog,
                                     RwD3D9VertexShaderRecord* record, const char** text) {
    Program program;
    program.level = level;
    program.wFog = wFog != 0;
    program.d = RwD3D9VSDescDirectional(descriptor);
    program.p = RwD3D9VSDescPoint(descriptor);
    program.s = RwD3D9VSDescSpot(descriptor);
    program.t = RwD3D9VSDescTexSets(descriptor);
    program.w = RwD3D9VSDescWeights(descriptor);
    program.e = RwD3D9VSDescEffect(descriptor);
    program.fog = RwD3D9VSDescFog(descriptor);
    program.morph = (descriptor & rwD3D9VSDESC_MORPH) != 0;
    program.prelit = (descriptor & rwD3D9VSDESC_PRELIT) != 0;
    program.renormalise = (descriptor & rwD3D9VSDESC_RENORMALISE) != 0;
    program.materialColour = (descriptor & rwD3D9VSDESC_MATERIALCOLOR) != 0;
    const bool lit = program.d + program.p + program.s > 0;
    // Normals are read only when the descriptor has them and something uses them: lights, or one
    // of effects 1, 2, 3, 8, 9, 10 and 11.
    program.normals = (descriptor & rwD3D9VSDESC_NORMAL) != 0 &&
                      (lit || EffectIn(program.e, {1, 2, 3, 8, 9, 10, 11}));
    // Only effects 8 and 9 build a tangent frame, which takes the place of the lighting section.
    program.tangent = program.normals && (program.e == 8 || program.e == 9);
    program.record = record;
    // Layout runs before any early return, so the record is filled even when no text comes out.
    program.Layout(registerLimit);
    *text = s_text;
    s_text[0] = '\0';
    // Blend weights come in up to four components; the field's other values name no vertex.
    if (program.w > 4) return 0;

    // Transform sets ps and ns, which fog, renormalisation, lighting and texture coordinates then
    // read, so this order must hold.
    program.Declarations();
    program.Transform();
    program.Fog();
    program.Renormalise();
    if (program.tangent) program.TangentFrame();
    else program.Colour();
    program.TextureCoordinates();
    return program.overflow ? 0 : program.length;
}

IDirect3DVertexShader9* RwD3D9VertexShaderGenerate(RwD3D9VertexShaderDescriptor descriptor,
                                                   RwD3D9VertexShaderRecord* record) {
    const RwUInt32 level = RwD3D9VertexShaderGetLevel();
    const D3DCAPS9* caps = RwD3D9GetCaps();
    const char* text = nullptr;
    // Text and record are written before the level check, so even at level 0 the caller gets a
    // filled record.
    const RwUInt32 length = RwD3D9VertexShaderWriteText(descriptor, level, RwD3D9VertexShaderGetRegisterLimit(),
                                                        (caps->RasterCaps & D3DPRASTERCAPS_WFOG) != 0, record, &text);
    if (level == 0) return nullptr;
    if (length == 0) {
        std::fprintf(stderr, "FAILED: RwD3D9VertexShaderGenerate - no program for descriptor 0x%08X\n", descriptor);
        return nullptr;
    }
    LPD3DXBUFFER tokens = nullptr;
    // Assembled without optimisation; on failure the descriptor is printed in hex and null is
    // returned.
    if (FAILED(D3DXAssembleShader(text, length, nullptr, nullptr, D3DXSHADER_SKIPOPTIMIZATION, &tokens, nullptr))) {
        std::fprintf(stderr, "FAILED: RwD3D9VertexShaderGenerate - descriptor 0x%08X does not assemble\n", descriptor);
        return nullptr;
    }
    IDirect3DVertexShader9* shader = nullptr;
    // The token buffer is released whether or not creation succeeds; a failed creation gives null.
    if (!RwD3D9CreateVertexShader(static_cast<const DWORD*>(tokens->GetBufferPointer()), &shader)) shader = nullptr;
    tokens->Release();
    return shader;
}
