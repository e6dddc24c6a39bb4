// Lowering of the parsed subset into straight-line shader code. Every value is written once
// into a fresh virtual temporary (branches become selects, loops are unrolled, calls are
// inlined); the temporaries are then packed into the version's registers by their live ranges.
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <tuple>

#include "d3dx/hlsl/Ast.h"
#include "d3dx/hlsl/Compiler.h"
#include "d3dx/hlsl/Lexer.h"

namespace plat {
namespace hlsl {
namespace {

// Inline fails once calls nest this deep. A function that calls itself therefore stops with an
// error instead of expanding without end.
constexpr int kMaxInlineDepth = 8;
// Bounds on the code written before dead code is dropped, so that no source runs the compiler
// out of memory: a value is one temporary, an instruction a few words.
constexpr int    kMaxVirtualTemps = 60000;
// Four times the instruction limit, because dead code is removed before Compile checks the final
// count against kShaderMaxInstructions.
constexpr size_t kMaxEmitted = 4 * kShaderMaxInstructions;

// A value during lowering.
struct Val {
    // None is a declared variable not yet written (reading it fails). Const holds components known
    // at compile time, and arithmetic on it is folded. Reg is a register source with a swizzle.
    // Matrix and Array describe where a uniform lies and load nothing. ConstArray and Struct keep
    // their elements in `items`.
    enum class K { None, Const, Reg, Matrix, Array, ConstArray, Struct };
    K            k = K::None;
    int          n = 0;          // components of a Const or Reg value
    float        c[4] = {};      // Const
    ShaderSource s;              // Reg: component i reads swizzle slot i
    bool         isInt = false;  // known to hold whole numbers
    bool         isBool = false; // known to hold 0 or 1
    // Eval clears this flag on every copy it returns. Only the scope entry itself keeps it, so
    // StoreInto rejects writes to the global but not to a local that holds its value.
    bool         uniform = false;  // the global itself (a copy in a local is a plain value)
    // Matrix (a uniform) and Array (a uniform array): where it lives.
    int          base = 0, rows = 0, cols = 0, count = 0, elemRegs = 0;
    bool         rowMajor = false;
    TypeSpec     elem;
    std::string  name;
    // Struct members (by the struct's order) and constant-array elements.
    std::vector<Val>  items;
    const StructDecl* decl = nullptr;
};

// Only these two kinds can go into arithmetic. Matrices, arrays and structs must first be indexed,
// passed to mul, or reached through a member.
bool IsValue(const Val& v) { return v.k == Val::K::Const || v.k == Val::K::Reg; }

// Each slot takes two bits, with slot i at bits 2i and 2i+1. A swizzle whose slot 1 holds 2 reads
// z in that position.
int Comp(const Val& v, int i) { return (v.s.swizzle >> (2 * i)) & 3; }

// Takes up to four values, with `n` set to how many there are. isInt and isBool stay false;
// callers set them where needed.
Val ConstVal(std::initializer_list<float> values) {
    Val v;
    v.k = Val::K::Const;
    v.n = 0;
    for (float f : values) v.c[v.n++] = f;
    return v;
}

// The If merge uses this to skip variables neither branch changed. Constants are compared by their
// bits, so 0.0 and -0.0 differ. Matrix, array and constant-array values are compared only by base
// register and name.
bool SameVal(const Val& a, const Val& b) {
    if (a.k != b.k) return false;
    switch (a.k) {
        case Val::K::None: return true;
        case Val::K::Const:
            return a.n == b.n && std::memcmp(a.c, b.c, sizeof(float) * static_cast<size_t>(a.n)) == 0;
        case Val::K::Reg: return a.n == b.n && a.s == b.s;
        case Val::K::Struct:
            if (a.items.size() != b.items.size()) return false;
            for (size_t i = 0; i < a.items.size(); ++i) {
                if (!SameVal(a.items[i], b.items[i])) return false;
            }
            return true;
        default: return a.base == b.base && a.name == b.name;
    }
}

struct SemanticName { const char* name; ShaderUsage usage; };
// Names are matched exactly, after SplitSemantic has removed the trailing index digits.
const SemanticName kInputSemantics[] = {
    {"POSITION", ShaderUsage::Position}, {"BLENDWEIGHT", ShaderUsage::BlendWeight},
    {"BLENDINDICES", ShaderUsage::BlendIndices}, {"NORMAL", ShaderUsage::Normal},
    {"PSIZE", ShaderUsage::PSize}, {"TEXCOORD", ShaderUsage::TexCoord},
    {"TANGENT", ShaderUsage::Tangent}, {"BINORMAL", ShaderUsage::Binormal},
    {"COLOR", ShaderUsage::Color}, {"FOG", ShaderUsage::Fog}, {"DEPTH", ShaderUsage::Depth},
};

// "TEXCOORD1" -> ("TEXCOORD", 1); "POSITION" -> ("POSITION", 0).
void SplitSemantic(const std::string& s, std::string* name, int* index) {
    // With more than two trailing digits the index becomes 99, which Input rejects as being above
    // 15.
    size_t d = s.size();
    while (d > 0 && std::isdigit(static_cast<unsigned char>(s[d - 1]))) --d;
    *name = s.substr(0, d);
    *index = d < s.size() && s.size() - d <= 2 ? std::stoi(s.substr(d)) : (d < s.size() ? 99 : 0);
}

// Lowers one entry point. Compile puts the globals in scope 0 and the entry parameters in scope 1,
// then runs the body, turning each expression into a Val and emitting instructions that write
// virtual temporaries. After that it writes the outputs, drops dead code, packs registers and
// validates the result. After the first failure, Eval and Exec return false at once and the first
// message is kept.
class Lowering {
public:
    Lowering(const Module& m, ShaderVersion version, std::string* error) : m_m(m), m_error(error) {
        m_program.version = version;
    }
    bool Compile(const std::string& entry, ShaderProgram* out);

private:
    using Scope = std::map<std::string, Val>;

    // Only the first error is kept. A line of 0 gives the message with no "line N:" prefix.
    bool Fail(int line, const std::string& what) {
        if (m_error != nullptr && !m_failed) *m_error = line > 0 ? "line " + std::to_string(line) + ": " + what : what;
        m_failed = true;
        return false;
    }
    bool Vs11() const { return m_program.version == ShaderVersion::Vs11; }

    // --- emission
    int NewTemp() {
        // After a failure this returns temporary 0, so the caller goes on without a check.
        // m_failed is tested later and all the emitted code is thrown away.
        if (m_temps >= kMaxVirtualTemps) {
            Fail(0, "the program is too large");
            return 0;
        }
        return m_temps++;
    }
    uint16_t Immediate(const float v[4]);
    ShaderSource Source(const Val& v, int want);
    Val Emit(ShaderOp op, int n, const Val& a, const Val* b = nullptr, const Val* c = nullptr);
    void EmitTo(ShaderOp op, ShaderReg kind, int index, uint8_t mask, std::initializer_list<ShaderSource> src);
    Val Scalarwise(ShaderOp op, const Val& a);
    Val Binary(ShaderOp op, const Val& a, const Val& b, float (*fold)(float, float));

    // --- arithmetic on values
    Val Add(const Val& a, const Val& b);
    Val Sub(const Val& a, const Val& b);
    Val Mul(const Val& a, const Val& b);
    Val Div(const Val& a, const Val& b);
    Val Neg(const Val& a);
    Val MinMax(bool isMax, const Val& a, const Val& b);
    Val Dot(const Val& a, const Val& b);
    Val Compare(const std::string& op, const Val& a, const Val& b);
    Val Truthy(const Val& a);
    Val Select(const Val& mask, const Val& a, const Val& b);
    Val Floor(const Val& a);
    Val Trunc(const Val& a);
    Val Widen(const Val& a, int n);
    Val Construct(int line, const TypeSpec& t, const std::vector<Val>& parts);
    Val Swizzle(int line, const Val& v, const std::string& letters, bool* ok);

    // --- expressions and statements
    bool Eval(const Expr& e, Val* out);
    bool Call(const Expr& e, Val* out);
    bool Intrinsic(const Expr& e, const std::vector<Val>& a, Val* out, bool* handled);
    bool MulIntrinsic(int line, const Val& a, const Val& b, Val* out);
    Val Dots(int line, const Val& v, int n, int base, int count);
    Val Combination(int line, const Val& v, int base, int count, int width);
    bool Index(const Expr& e, Val* out);
    bool Store(const Expr& target, const Val& value);
    bool StoreInto(const Expr& target, Val* slot, const Val& value, int line);
    Val* Lookup(const std::string& name);
    bool Convert(int line, const TypeSpec& t, int arraySize, const Val& in, Val* out);
    bool Default(const TypeSpec& t, int line, Val* out);
    bool Declare(const VarDecl& d);
    bool Exec(const Stmt& s);
    bool ExecBlock(const Stmt& block, bool functionBody);
    bool Inline(const Function& f, const std::vector<const Expr*>& args, int line, Val* out);
    bool Uniform(const VarDecl& d);

    bool Input(const VarDecl& d, const std::string& semantic, Val* out);
    bool Output(int line, const std::string& semantic, const Val& v);
    bool Allocate();
    void RemoveDeadCode();

    const Module&      m_m;
    std::string*       m_error;
    bool               m_failed = false;
    ShaderProgram      m_program;
    int                m_temps = 0;
    std::vector<Scope> m_scopes;
    // Keyed by bit pattern, so values that compare equal as floats, such as 0.0 and -0.0, still
    // get separate immediates.
    std::map<std::vector<uint32_t>, uint16_t> m_immediates;
    int                m_iterations = 0;
    int                m_inlineDepth = 0;
    // The value a0.x holds now (a source's bits), and constant loads already made through it.
    bool               m_a0Valid = false;
    ShaderSource       m_a0;
    // Key: the index source's kind and register, its swizzle and negation, and the register
    // offset. Each maps to the temporary already loaded for it.
    std::map<std::tuple<uint32_t, uint32_t, int>, Val> m_loads;
    // The function being inlined: its return value, once seen.
    Val*               m_return = nullptr;
    bool               m_returned = false;
};

// memcpy reads the float's bytes without breaking aliasing rules.
uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// Identical four-float immediates share one slot, so a literal used many times adds one entry to
// the program.
uint16_t Lowering::Immediate(const float v[4]) {
    std::vector<uint32_t> key = {Bits(v[0]), Bits(v[1]), Bits(v[2]), Bits(v[3])};
    auto it = m_immediates.find(key);
    if (it != m_immediates.end()) return it->second;
    const uint16_t index = static_cast<uint16_t>(m_program.immediates.size());
    m_program.immediates.push_back({v[0], v[1], v[2], v[3]});
    m_immediates.emplace(key, index);
    return index;
}

// The source that reads `want` components of v (a scalar is replicated).
ShaderSource Lowering::Source(const Val& v, int want) {
    // A constant becomes an immediate padded by repeating its last component: float2(1,2) is
    // stored as (1,2,2,2) and read .xyyy, and a scalar is read .xxxx. A register keeps its own
    // swizzle, and slots past min(want, n) repeat the last used component.
    ShaderSource s;
    if (v.k == Val::K::Const) {
        float f[4];
        for (int i = 0; i < 4; ++i) f[i] = v.c[std::min(i, v.n - 1)];
        s.kind = ShaderReg::Immediate;
        s.index = Immediate(f);
        s.swizzle = v.n == 1 ? 0 : kSwizzleIdentity;
        if (v.n > 1 && v.n < 4) {
            int comps[4];
            for (int i = 0; i < 4; ++i) comps[i] = std::min(i, v.n - 1);
            s.swizzle = ShaderSwizzle(comps[0], comps[1], comps[2], comps[3]);
        }
        return s;
    }
    s = v.s;
    int comps[4];
    for (int i = 0; i < 4; ++i) {
        // Example: a float3 read with want 4 gives source slots x, y, z, z, each passed through
        // the value's own swizzle by Comp.
        const int from = v.n == 1 ? 0 : std::min(i, std::max(std::min(want, v.n), 1) - 1);
        comps[i] = Comp(v, from);
    }
    s.swizzle = ShaderSwizzle(comps[0], comps[1], comps[2], comps[3]);
    return s;
}

// Unused source slots keep their defaults. Once the code reaches kMaxEmitted, nothing more is
// appended and the compile is marked failed.
void Lowering::EmitTo(ShaderOp op, ShaderReg kind, int index, uint8_t mask, std::initializer_list<ShaderSource> src) {
    if (m_program.code.size() >= kMaxEmitted) {
        Fail(0, "the program is too large");
        return;
    }
    ShaderInstruction ins;
    ins.op = op;
    ins.dst.kind = kind;
    ins.dst.index = static_cast<uint16_t>(index);
    ins.dst.mask = mask;
    int i = 0;
    for (const ShaderSource& s : src) ins.src[i++] = s;
    m_program.code.push_back(ins);
}

// A temporary read with the default swizzle, component i in slot i.
Val TempVal(int temp, int n) {
    Val v;
    v.k = Val::K::Reg;
    v.n = n;
    v.s.kind = ShaderReg::Temp;
    v.s.index = static_cast<uint16_t>(temp);
    return v;
}

// The write mask is the low n bits: n = 3 gives 0b0111, that is .xyz. Every source is read at
// width n.
Val Lowering::Emit(ShaderOp op, int n, const Val& a, const Val* b, const Val* c) {
    const int t = NewTemp();
    const uint8_t mask = static_cast<uint8_t>((1 << n) - 1);
    if (c != nullptr) {
        EmitTo(op, ShaderReg::Temp, t, mask, {Source(a, n), Source(*b, n), Source(*c, n)});
    } else if (b != nullptr) {
        EmitTo(op, ShaderReg::Temp, t, mask, {Source(a, n), Source(*b, n)});
    } else {
        EmitTo(op, ShaderReg::Temp, t, mask, {Source(a, n)});
    }
    return TempVal(t, n);
}

// Operations that read one component (rcp, rsq, ...), applied to each.
Val Lowering::Scalarwise(ShaderOp op, const Val& a) {
    const int t = NewTemp();
    for (int i = 0; i < a.n; ++i) {
        ShaderSource s = Source(a, a.n);
        // A constant's immediate holds its components from x onward, so index i is used as it is.
        // A register goes through its own swizzle.
        const int comp = a.k == Val::K::Const ? i : Comp(a, i);
        s.swizzle = ShaderSwizzle(comp, comp, comp, comp);
        EmitTo(op, ShaderReg::Temp, t, static_cast<uint8_t>(1 << i), {s});
    }
    return TempVal(t, a.n);
}

// Only a scalar is widened. A vector comes back unchanged even when its width is not n, and
// callers that read it at width n use just its first n components.
Val Lowering::Widen(const Val& a, int n) {
    if (a.n == n || a.n != 1) return a;
    if (a.k == Val::K::Const) {
        Val r = a;
        for (int i = 0; i < n; ++i) r.c[i] = a.c[0];
        r.n = n;
        return r;
    }
    Val r = a;
    r.s.swizzle = ShaderSwizzle(Comp(a, 0), Comp(a, 0), Comp(a, 0), Comp(a, 0));
    r.n = n;
    return r;
}

// Width of a binary result: a scalar side is replicated; otherwise the shorter wins.
int Width(const Val& a, const Val& b) {
    if (a.n == 1) return b.n;
    if (b.n == 1) return a.n;
    return std::min(a.n, b.n);
}

// Two constants fold at compile time when a fold function is given. Otherwise both sides are
// widened to the common width and one instruction is emitted into a new temporary.
Val Lowering::Binary(ShaderOp op, const Val& a, const Val& b, float (*fold)(float, float)) {
    const int n = Width(a, b);
    if (a.k == Val::K::Const && b.k == Val::K::Const && fold != nullptr) {
        Val r;
        r.k = Val::K::Const;
        r.n = n;
        // A scalar side always supplies component 0, so float3(1,2,3) * 2 folds to (2,4,6).
        for (int i = 0; i < n; ++i) r.c[i] = fold(a.c[a.n == 1 ? 0 : i], b.c[b.n == 1 ? 0 : i]);
        r.isInt = a.isInt && b.isInt;
        return r;
    }
    Val wa = Widen(a, n), wb = Widen(b, n);
    Val r = Emit(op, n, wa, &wb);
    r.isInt = a.isInt && b.isInt && op != ShaderOp::Min;
    return r;
}

// A constant whose every component is `value`.
bool IsConstant(const Val& v, float value) {
    if (v.k != Val::K::Const) return false;
    for (int i = 0; i < v.n; ++i) {
        if (v.c[i] != value) return false;
    }
    return true;
}

Val Lowering::Add(const Val& a, const Val& b) {
    // Adding zero writes nothing new (an accumulator starting at 0, say).
    if (IsConstant(a, 0.0f) && b.k == Val::K::Reg && (a.n == 1 || a.n == b.n)) return b;
    if (IsConstant(b, 0.0f) && a.k == Val::K::Reg && (b.n == 1 || b.n == a.n)) return a;
    Val r = Binary(ShaderOp::Add, a, b, [](float x, float y) { return x + y; });
    r.isInt = a.isInt && b.isInt;
    return r;
}
Val Lowering::Neg(const Val& a) {
    // A register value just flips its source negate modifier and emits nothing, so -(-x) returns
    // the original source.
    Val r = a;
    if (a.k == Val::K::Const) {
        for (int i = 0; i < a.n; ++i) r.c[i] = -a.c[i];
    } else {
        r.s.negate = !a.s.negate;
    }
    // Negation keeps whole numbers whole but turns 1 into -1, so isBool is cleared and isInt kept.
    r.isBool = false;
    return r;
}
// Because Sub goes through Add, a - 0 emits no instruction.
Val Lowering::Sub(const Val& a, const Val& b) {
    Val r = Add(a, Neg(b));
    r.isInt = a.isInt && b.isInt;
    return r;
}
Val Lowering::Mul(const Val& a, const Val& b) {
    Val r = Binary(ShaderOp::Mul, a, b, [](float x, float y) { return x * y; });
    r.isInt = a.isInt && b.isInt;
    r.isBool = a.isBool && b.isBool;
    return r;
}
// A constant divisor is inverted at compile time, so v / 4 becomes v * 0.25. Two constants fold
// through x / y; the opcode is never emitted because folding always happens. Any other divisor
// gets a per-component rcp and then a mul.
Val Lowering::Div(const Val& a, const Val& b) {
    if (b.k == Val::K::Const) {
        if (a.k == Val::K::Const) return Binary(ShaderOp::Mul, a, b, [](float x, float y) { return x / y; });
        Val inv = b;
        for (int i = 0; i < b.n; ++i) inv.c[i] = 1.0f / b.c[i];
        return Mul(a, inv);
    }
    return Mul(a, Scalarwise(ShaderOp::Rcp, b));
}
Val Lowering::MinMax(bool isMax, const Val& a, const Val& b) {
    Val r = isMax ? Binary(ShaderOp::Max, a, b, [](float x, float y) { return x > y ? x : y; })
                  : Binary(ShaderOp::Min, a, b, [](float x, float y) { return x < y ? x : y; });
    r.isInt = a.isInt && b.isInt;
    r.isBool = a.isBool && b.isBool;
    return r;
}

// Widths 3 and 4 use a single dp3 or dp4 that writes x. Width 2 multiplies and then adds the
// products' x and y. Width 1 is just the product. Two constants fold to a scalar constant.
Val Lowering::Dot(const Val& a, const Val& b) {
    const int n = std::min(a.n, b.n);
    if (a.k == Val::K::Const && b.k == Val::K::Const) {
        float sum = 0;
        for (int i = 0; i < n; ++i) sum += a.c[i] * b.c[i];
        return ConstVal({sum});
    }
    if (n == 3 || n == 4) {
        const int t = NewTemp();
        EmitTo(n == 3 ? ShaderOp::Dp3 : ShaderOp::Dp4, ShaderReg::Temp, t, 1, {Source(a, n), Source(b, n)});
        return TempVal(t, 1);
    }
    Val p = Mul(a, b);
    if (n == 1) return p;
    Val x = p, y = p;
    // p is a register here, since two constants were folded above; its two products are taken out
    // as single-component values.
    if (p.k == Val::K::Reg) {
        x.s.swizzle = ShaderSwizzle(Comp(p, 0), 0, 0, 0);
        y.s.swizzle = ShaderSwizzle(Comp(p, 1), 0, 0, 0);
    }
    x.n = y.n = 1;
    return Add(x, y);
}

// A value already known to be 0 or 1 is returned as it is. Constants map to 1.0 or 0.0. Anything
// else is tested as 0 < |x|, with |x| computed as max(x, -x), because slt gives 1.0 or 0.0.
Val Lowering::Truthy(const Val& a) {
    if (a.isBool) return a;
    if (a.k == Val::K::Const) {
        Val r = a;
        for (int i = 0; i < a.n; ++i) r.c[i] = a.c[i] != 0 ? 1.0f : 0.0f;
        r.isBool = r.isInt = true;
        return r;
    }
    // x != 0 is 0 < |x|.
    Val magnitude = MinMax(true, a, Neg(a));
    Val r = Compare("<", ConstVal({0}), magnitude);
    return r;
}

// Only slt and sge are emitted. ">" swaps the slt operands and "<=" swaps the sge operands. "=="
// is sge(a,b) * sge(b,a), and "!=" is 1 minus that. With a = 2 and b = 3: sge(2,3) = 0, so eq = 0
// and "!=" gives 1.
Val Lowering::Compare(const std::string& op, const Val& a, const Val& b) {
    auto slt = [&](const Val& x, const Val& y) {
        return Binary(ShaderOp::Slt, x, y, [](float p, float q) { return p < q ? 1.0f : 0.0f; });
    };
    auto sge = [&](const Val& x, const Val& y) {
        return Binary(ShaderOp::Sge, x, y, [](float p, float q) { return p >= q ? 1.0f : 0.0f; });
    };
    Val r;
    if (op == "<") {
        r = slt(a, b);
    } else if (op == ">") {
        r = slt(b, a);
    } else if (op == "<=") {
        r = sge(b, a);
    } else if (op == ">=") {
        r = sge(a, b);
    } else {
        // Any operator text not matched above lands here. Callers pass only "==" or "!=" to this
        // branch.
        Val eq = Mul(sge(a, b), sge(b, a));
        r = op == "==" ? eq : Add(ConstVal({1}), Neg(eq));
    }
    r.isBool = r.isInt = true;
    return r;
}

// mask ? a : b, per component, as mask * a + (1 - mask) * b: exact for a mask of 0 or 1.
Val Lowering::Select(const Val& mask, const Val& a, const Val& b) {
    // A struct is selected member by member with the same mask, and the result keeps a's layout.
    if (a.k == Val::K::Struct) {
        Val r = a;
        for (size_t i = 0; i < a.items.size(); ++i) r.items[i] = Select(mask, a.items[i], b.items[i]);
        return r;
    }
    // For non-value kinds, a None side gives way to the other side; otherwise a is returned
    // unchanged.
    if (!IsValue(a) || !IsValue(b)) return a.k == Val::K::None ? b : a;
    // A constant mask picks a whole side, judged by its first component alone.
    if (mask.k == Val::K::Const) return mask.c[0] != 0 ? a : b;
    const int n = Width(a, b);
    Val keep = Mul(Widen(mask, n), a);
    Val other = Add(ConstVal({1}), Neg(mask));
    Val wo = Widen(other, n), wb = Widen(b, n);
    // Computes (1 - mask) * b + mask * a. With mask 1 this is 0 * b + a; with mask 0 it is b + 0.
    Val r = Emit(ShaderOp::Mad, n, wo, &wb, &keep);
    r.isInt = a.isInt && b.isInt;
    r.isBool = a.isBool && b.isBool;
    return r;
}

// floor(x) is x - frc(x): for -1.25, frc gives 0.75 and the result is -2.
Val Lowering::Floor(const Val& a) {
    if (a.k == Val::K::Const) {
        Val r = a;
        for (int i = 0; i < a.n; ++i) r.c[i] = std::floor(a.c[i]);
        r.isInt = true;
        return r;
    }
    Val f = Emit(ShaderOp::Frc, a.n, a);
    Val r = Sub(a, f);
    r.isInt = true;
    return r;
}

// Toward zero, as a float-to-int conversion: floor, plus one where a negative value had a fraction.
Val Lowering::Trunc(const Val& a) {
    if (a.isInt) return a;
    if (a.k == Val::K::Const) {
        Val r = a;
        for (int i = 0; i < a.n; ++i) r.c[i] = std::trunc(a.c[i]);
        r.isInt = true;
        return r;
    }
    Val f = Emit(ShaderOp::Frc, a.n, a);
    Val down = Sub(a, f);
    Val negative = Compare("<", a, ConstVal({0}));
    Val fraction = Compare("<", ConstVal({0}), f);
    Val r = Add(down, Mul(negative, fraction));
    r.isInt = true;
    r.isBool = false;
    return r;
}

// Letters come from xyzw or rgba, and each must name a component below v.n, so float2.z fails. For
// a register, the letters are composed with the existing swizzle, and slots past the letter count
// repeat the last letter.
Val Lowering::Swizzle(int line, const Val& v, const std::string& letters, bool* ok) {
    *ok = false;
    if (!IsValue(v) || letters.empty() || letters.size() > 4) {
        Fail(line, "\"." + letters + "\": not a member or swizzle");
        return {};
    }
    int comps[4];
    for (size_t i = 0; i < letters.size(); ++i) {
        const char* kSets[] = {"xyzw", "rgba"};
        int c = -1;
        for (const char* set : kSets) {
            const char* at = std::strchr(set, letters[i]);
            // strchr matches a '\0' letter against the set's terminator; the second test stops
            // that match from counting as component 4.
            if (at != nullptr && letters[i] != '\0') c = static_cast<int>(at - set);
        }
        if (c < 0 || c >= v.n) {
            Fail(line, "\"." + letters + "\": not a member or swizzle");
            return {};
        }
        comps[i] = c;
    }
    Val r = v;
    r.n = static_cast<int>(letters.size());
    if (v.k == Val::K::Const) {
        for (int i = 0; i < r.n; ++i) r.c[i] = v.c[comps[i]];
    } else {
        int s[4];
        for (int i = 0; i < 4; ++i) s[i] = Comp(v, comps[std::min(i, r.n - 1)]);
        r.s.swizzle = ShaderSwizzle(s[0], s[1], s[2], s[3]);
    }
    *ok = true;
    return r;
}

// A vector built from the components of its parts, in order; a single scalar fills every one.
Val Lowering::Construct(int line, const TypeSpec& t, const std::vector<Val>& parts) {
    const int n = t.cols;
    int total = 0;
    bool allConst = true;
    for (const Val& p : parts) {
        if (!IsValue(p)) {
            Fail(line, "a constructor takes scalars and vectors");
            return {};
        }
        total += p.n;
        allConst = allConst && p.k == Val::K::Const;
    }
    if (parts.size() == 1 && parts[0].n == 1) return Widen(parts[0], n);
    if (parts.size() == 1 && parts[0].n > n) {
        Val r = parts[0];
        r.n = n;
        return r;
    }
    if (total != n) {
        Fail(line, "a constructor of " + std::to_string(n) + " components given " + std::to_string(total));
        return {};
    }
    if (parts.size() == 1) return parts[0];
    if (allConst) {
        Val r;
        r.k = Val::K::Const;
        r.n = 0;
        r.isInt = true;
        for (const Val& p : parts) {
            for (int i = 0; i < p.n; ++i) r.c[r.n++] = p.c[i];
            r.isInt = r.isInt && p.isInt;
        }
        return r;
    }
    const int temp = NewTemp();
    int at = 0;
    bool isInt = true;
    for (const Val& p : parts) {
        ShaderSource s = Source(p, p.n);
        int comps[4] = {0, 0, 0, 0};
        for (int i = 0; i < 4; ++i) {
            // Slot i reads component i - at of the part. In float4(v.xy, 0, 1) the constant 0 sits
            // at position 2, so slot 2 reads its x, under write mask 0b0100.
            const int j = std::clamp(i - at, 0, p.n - 1);
            comps[i] = p.k == Val::K::Const ? j : Comp(p, j);
        }
        s.swizzle = ShaderSwizzle(comps[0], comps[1], comps[2], comps[3]);  // an immediate holds a part from x on
        // The mask covers the part's width, shifted to where it starts: a float2 at position 0
        // writes 0b0011, and a scalar at position 3 writes 0b1000.
        const uint8_t mask = static_cast<uint8_t>(((1 << p.n) - 1) << at);
        EmitTo(ShaderOp::Mov, ShaderReg::Temp, temp, mask, {s});
        at += p.n;
        isInt = isInt && p.isInt;
    }
    Val r = TempVal(temp, n);
    r.isInt = isInt;
    return r;
}

// Searches from the innermost scope outward, so a name declared in a block hides the same name
// further out.
Val* Lowering::Lookup(const std::string& name) {
    for (auto it = m_scopes.rbegin(); it != m_scopes.rend(); ++it) {
        auto found = it->find(name);
        if (found != it->end()) return &found->second;
    }
    return nullptr;
}

// A value of type t from `in`: the width fitted (a scalar replicated, a longer vector cut), whole
// numbers made whole when t is an integer type.
bool Lowering::Convert(int line, const TypeSpec& t, int arraySize, const Val& in, Val* out) {
    if (arraySize >= 0 || t.base == Base::Struct || t.IsMatrix()) {
        if (in.k == Val::K::Struct && t.base == Base::Struct && in.decl != nullptr && in.decl->name == t.structName) {
            *out = in;
            return true;
        }
        return Fail(line, "only scalars and vectors can be assigned here");
    }
    if (!IsValue(in)) return Fail(line, "expected a scalar or vector value");
    Val v = in;
    if (v.n == 1 && t.cols > 1) {
        v = Widen(v, t.cols);
    } else if (v.n > t.cols) {
        v.n = t.cols;
    } else if (v.n < t.cols) {
        return Fail(line, "a value of " + std::to_string(v.n) + " components where " + std::to_string(t.cols) +
                              " are needed");
    }
    if (t.base == Base::Int) v = Trunc(v);
    if (t.base == Base::Bool) v = Truthy(v);
    *out = v;
    return true;
}

// A struct gets one item per member. Nested struct members are filled in recursively, and scalar
// and vector members stay None, so reading one before writing it fails. When several structs share
// the name, the last one declared is used.
bool Lowering::Default(const TypeSpec& t, int line, Val* out) {
    if (t.base == Base::Struct) {
        const StructDecl* decl = nullptr;
        for (const StructDecl& s : m_m.structs) {
            if (s.name == t.structName) decl = &s;
        }
        if (decl == nullptr) return Fail(line, "\"" + t.structName + "\": unknown struct");
        Val v;
        v.k = Val::K::Struct;
        v.decl = decl;
        v.items.resize(decl->members.size());
        for (size_t i = 0; i < decl->members.size(); ++i) {
            // Array and matrix members are rejected here, whenever a variable of the struct is
            // first made.
            if (decl->members[i].arraySize >= 0 || decl->members[i].type.IsMatrix()) {
                return Fail(decl->members[i].line, "\"" + decl->members[i].name + "\": struct members are scalars or vectors");
            }
            if (decl->members[i].type.base == Base::Struct) {
                if (!Default(decl->members[i].type, line, &v.items[i])) return false;
            }
        }
        *out = v;
        return true;
    }
    *out = Val{};  // unassigned
    return true;
}

// Local arrays must be const, with an initialiser list of exactly arraySize elements, each
// converted to the element type and known at compile time. A scalar or vector initialiser list
// goes through Construct, so {1, 2, 3} builds a float3. A variable without an initial value gets
// Default. The name goes in the innermost scope, and declaring it again in the same scope replaces
// the old entry.
bool Lowering::Declare(const VarDecl& d) {
    if (d.arraySize >= 0) {
        // Constant arrays: every element known at compile time.
        if (!d.isConst || !d.init || d.init->kind != Expr::Kind::InitList) {
            return Fail(d.line, "\"" + d.name + "\": local arrays must be const with an initialiser list");
        }
        if (static_cast<int>(d.init->args.size()) != d.arraySize) {
            return Fail(d.line, "\"" + d.name + "\": " + std::to_string(d.arraySize) + " elements expected");
        }
        Val arr;
        arr.k = Val::K::ConstArray;
        arr.name = d.name;
        for (const ExprPtr& e : d.init->args) {
            Val v, c;
            if (!Eval(*e, &v) || !Convert(e->line, d.type, -1, v, &c)) return false;
            if (c.k != Val::K::Const) return Fail(e->line, "\"" + d.name + "\": array elements must be constants");
            arr.items.push_back(c);
        }
        m_scopes.back()[d.name] = arr;
        return true;
    }
    Val v;
    if (d.init) {
        Val init;
        if (d.init->kind == Expr::Kind::InitList) {
            std::vector<Val> parts;
            for (const ExprPtr& e : d.init->args) {
                Val p;
                if (!Eval(*e, &p)) return false;
                parts.push_back(p);
            }
            init = Construct(d.line, d.type, parts);
            if (m_failed) return false;
        } else if (!Eval(*d.init, &init)) {
            return false;
        }
        if (!Convert(d.line, d.type, -1, init, &v)) return false;
    } else if (!Default(d.type, d.line, &v)) {
        return false;
    }
    m_scopes.back()[d.name] = v;
    return true;
}

// Where a global lives: a constant register range checked against c255.
bool Lowering::Uniform(const VarDecl& d) {
    if (d.isStatic) {
        if (!d.init && d.arraySize < 0) return Declare(d);
        return Declare(d);
    }
    if (d.type.base == Base::Struct) return Fail(d.line, "\"" + d.name + "\": struct globals are not supported");
    if (d.reg < 0) return Fail(d.line, "\"" + d.name + "\": a global needs register(cN)");
    const int per = d.type.IsMatrix() ? (d.type.rowMajor ? d.type.rows : d.type.cols) : 1;
    const long long span = static_cast<long long>(per) * (d.arraySize >= 0 ? d.arraySize : 1);
    if (d.reg + span > kShaderConsts) {
        return Fail(d.line, "\"" + d.name + "\": register c" + std::to_string(d.reg) + " and " + std::to_string(span) +
                                " registers pass c255");
    }
    Val v;
    if (d.arraySize >= 0) {
        v.k = Val::K::Array;
        v.count = d.arraySize;
        v.elemRegs = per;
        v.elem = d.type;
    } else if (d.type.IsMatrix()) {
        v.k = Val::K::Matrix;
    } else {
        // A scalar or vector uniform becomes a register value that reads its constant register
        // directly, with no load instruction.
        v.k = Val::K::Reg;
        v.n = d.type.cols;
        v.s.kind = ShaderReg::Const;
        v.s.index = static_cast<uint16_t>(d.reg);
        // Int and bool globals are flagged as holding whole numbers.
        v.isInt = d.type.base != Base::Float;
    }
    v.base = d.reg;
    v.rows = d.type.rows;
    v.cols = d.type.cols;
    v.rowMajor = d.type.rowMajor;
    v.name = d.name;
    v.uniform = true;
    // Globals always go in the outermost scope, whatever scopes exist when this is called.
    m_scopes.front()[d.name] = v;
    return true;
}

// An element of a uniform matrix or array with a known index, as a value.
Val MatrixFrom(const Val& arr, int reg) {
    Val m;
    m.k = Val::K::Matrix;
    m.base = reg;
    m.rows = arr.elem.rows;
    m.cols = arr.elem.cols;
    m.rowMajor = arr.elem.rowMajor;
    m.name = arr.name;
    return m;
}

// A constant index picks the element at compile time, from any indexable kind. A run-time index
// works only on uniform arrays of scalars or vectors: the index goes into a0 and the element is
// read through a relative constant register.
bool Lowering::Index(const Expr& e, Val* out) {
    Val base;
    if (!Eval(*e.args[0], &base)) return false;
    // A constant offset added to a run-time index is folded into the register number.
    const Expr* indexExpr = e.args[1].get();
    int folded = 0;
    Val index;
    bool haveIndex = false;
    // For a scalar or vector uniform array indexed as "i + k", where i is a register and k a whole
    // literal below 65536, k moves into the register offset. With the array at c20, arr[i + 2]
    // reads c[a0.x + 22] and emits no add. In "2 + i" the constant is on the left, so an add is
    // emitted instead.
    if (indexExpr->kind == Expr::Kind::Binary && indexExpr->text == "+" && base.k == Val::K::Array &&
        base.elemRegs == 1) {
        Val left, right;
        if (!Eval(*indexExpr->args[0], &left) || !Eval(*indexExpr->args[1], &right)) return false;
        if (left.k == Val::K::Reg && right.k == Val::K::Const && right.n == 1 &&
            right.c[0] == std::floor(right.c[0]) && std::fabs(right.c[0]) < 65536) {
            folded = static_cast<int>(right.c[0]);
            index = left;
        } else if (IsValue(left) && IsValue(right)) {
            index = Add(left, right);
        } else {
            return Fail(e.line, "an index is a scalar");
        }
        haveIndex = true;
    }
    // The folding branch has already evaluated the index through its two operands, so it is not
    // evaluated again here.
    if (!haveIndex && !Eval(*indexExpr, &index)) return false;
    if (!IsValue(index) || index.n != 1) return Fail(e.line, "an index is a scalar");
    if (index.k == Val::K::Const) {
        const float f = index.c[0] + static_cast<float>(folded);
        // Checked as a float first: an index of 1e30 (or NaN) has no int to convert to.
        const bool whole = f >= -65536.0f && f <= 65536.0f && f == std::floor(f);
        const int i = whole ? static_cast<int>(f) : -1;
        auto bound = [&](int count, const std::string& what) {
            if (!whole || i < 0 || i >= count) {
                char text[32];
                std::snprintf(text, sizeof text, "%g", static_cast<double>(f));
                return Fail(e.line, std::string("index ") + text + " is outside " + what + " of " + std::to_string(count));
            }
            return true;
        };
        switch (base.k) {
            case Val::K::Array:
                if (!bound(base.count, "\"" + base.name + "\"")) return false;
                if (base.elem.IsMatrix()) {
                    *out = MatrixFrom(base, base.base + i * base.elemRegs);
                } else {
                    *out = Val{};
                    out->k = Val::K::Reg;
                    out->n = base.elem.cols;
                    out->s.kind = ShaderReg::Const;
                    out->s.index = static_cast<uint16_t>(base.base + i);
                }
                return true;
            case Val::K::ConstArray:
                if (!bound(static_cast<int>(base.items.size()), "\"" + base.name + "\"")) return false;
                *out = base.items[static_cast<size_t>(i)];
                return true;
            case Val::K::Const:
            // A constant index into a vector picks one component: v[2] is v.z.
            case Val::K::Reg: {
                if (!bound(base.n, "a vector")) return false;
                bool ok = false;
                *out = Swizzle(e.line, base, std::string(1, "xyzw"[i]), &ok);
                return ok;
            }
            case Val::K::Matrix: {
                if (!bound(base.rows, "a matrix")) return false;
                // A row-major matrix keeps row i whole in register base + i.
                if (base.rowMajor) {
                    *out = Val{};
                    out->k = Val::K::Reg;
                    out->n = base.cols;
                    out->s.kind = ShaderReg::Const;
                    out->s.index = static_cast<uint16_t>(base.base + i);
                    return true;
                }
                // Column-major: row i is component i of each column register.
                std::vector<Val> parts;
                for (int j = 0; j < base.cols; ++j) {
                    Val c;
                    c.k = Val::K::Reg;
                    c.n = 1;
                    c.s.kind = ShaderReg::Const;
                    c.s.index = static_cast<uint16_t>(base.base + j);
                    c.s.swizzle = ShaderSwizzle(i, i, i, i);
                    parts.push_back(c);
                }
                TypeSpec t;
                t.cols = base.cols;
                *out = Construct(e.line, t, parts);
                return !m_failed;
            }
            default: return Fail(e.line, "this value cannot be indexed");
        }
    }
    // A run-time index: uniform arrays only, through a0.
    if (base.k == Val::K::ConstArray) {
        return Fail(e.line, "\"" + base.name + "\": a constant array is indexed only by constants");
    }
    if (base.k != Val::K::Array || base.elem.IsMatrix()) {
        return Fail(e.line, "only uniform arrays of scalars or vectors are indexed at run time");
    }
    // The index value is scaled by the registers each element takes before it goes into a0.
    Val scaled = index;
    if (base.elemRegs != 1) scaled = Mul(index, ConstVal({static_cast<float>(base.elemRegs)}));
    const ShaderSource at = Source(scaled, 1);
    // The same index read of the same array returns the temporary already loaded. That temporary
    // is never written again, so it still holds the element.
    const auto key = std::make_tuple(uint32_t(at.kind) << 24 | at.index, uint32_t(at.swizzle) | uint32_t(at.negate) << 8,
                                     base.base + folded);
    auto cached = m_loads.find(key);
    if (cached != m_loads.end()) {
        *out = cached->second;
        return true;
    }
    // a0 is reloaded only when it holds a different source. vs_1_1 loads it with mov; the later
    // profiles use mova.
    if (!m_a0Valid || !(m_a0 == at)) {
        EmitTo(Vs11() ? ShaderOp::Mov : ShaderOp::Mova, ShaderReg::Address, 0, 1, {at});
        m_a0 = at;
        m_a0Valid = true;
    }
    if (base.base + folded < 0 || base.base + folded >= kShaderConsts) {
        return Fail(e.line, "\"" + base.name + "\": the constant offset passes c255");
    }
    ShaderSource s;
    s.kind = ShaderReg::Const;
    s.index = static_cast<uint16_t>(base.base + folded);
    // The read is relative to a0.x, which is component 0 of the address register.
    s.relative = true;
    s.relativeComponent = 0;
    const int t = NewTemp();
    EmitTo(ShaderOp::Mov, ShaderReg::Temp, t, static_cast<uint8_t>((1 << base.elem.cols) - 1), {s});
    Val r = TempVal(t, base.elem.cols);
    m_loads.emplace(key, r);
    *out = r;
    return true;
}

// Constant register `index`, read as `n` components.
Val ConstReg(int index, int n) {
    Val v;
    v.k = Val::K::Reg;
    v.n = n;
    v.s.kind = ShaderReg::Const;
    v.s.index = static_cast<uint16_t>(index);
    return v;
}

// One result component per register from `base`: the dot product of v (width n) with it.
Val Lowering::Dots(int line, const Val& v, int n, int base, int count) {
    if (n == 3 || n == 4) {
        const int t = NewTemp();
        for (int j = 0; j < count; ++j) {
            EmitTo(n == 3 ? ShaderOp::Dp3 : ShaderOp::Dp4, ShaderReg::Temp, t, static_cast<uint8_t>(1 << j),
                   {Source(v, n), Source(ConstReg(base + j, n), n)});
        }
        return TempVal(t, count);
    }
    std::vector<Val> parts;
    for (int j = 0; j < count; ++j) parts.push_back(Dot(v, ConstReg(base + j, n)));
    TypeSpec t;
    t.cols = count;
    return parts.size() == 1 ? parts[0] : Construct(line, t, parts);
}

// The sum over k < count of v[k] times register base + k (each `width` components wide).
Val Lowering::Combination(int line, const Val& v, int base, int count, int width) {
    Val acc;
    for (int k = 0; k < count; ++k) {
        bool ok = false;
        Val comp = Widen(Swizzle(line, v, std::string(1, "xyzw"[k]), &ok), width);
        Val row = ConstReg(base + k, width);
        acc = k == 0 ? Mul(comp, row) : Emit(ShaderOp::Mad, width, comp, &row, &acc);
    }
    return acc;
}

// mul() with Direct3D's rules: a vector on the left is a row, on the right a column. A column-major
// matrix keeps a column in each register, a row-major one a row.
bool Lowering::MulIntrinsic(int line, const Val& a, const Val& b, Val* out) {
    if (IsValue(a) && IsValue(b)) {
        *out = a.n == 1 || b.n == 1 ? Mul(a, b) : Dot(a, b);
        return true;
    }
    if (IsValue(a) && b.k == Val::K::Matrix) {
        // (1 x rows) x (rows x cols)
        if (a.n < b.rows) {
            return Fail(line, "mul: a vector of " + std::to_string(a.n) + " components and a matrix of " +
                                  std::to_string(b.rows) + " rows");
        }
        Val v = a;
        v.n = b.rows;
        *out = b.rowMajor ? Combination(line, v, b.base, b.rows, b.cols) : Dots(line, v, b.rows, b.base, b.cols);
        return !m_failed;
    }
    if (a.k == Val::K::Matrix && IsValue(b)) {
        // (rows x cols) x (cols x 1)
        if (b.n < a.cols) {
            return Fail(line, "mul: a matrix of " + std::to_string(a.cols) + " columns and a vector of " +
                                  std::to_string(b.n) + " components");
        }
        Val v = b;
        v.n = a.cols;
        *out = a.rowMajor ? Dots(line, v, a.cols, a.base, a.rows) : Combination(line, v, a.base, a.cols, a.rows);
        return !m_failed;
    }
    return Fail(line, "mul: takes a vector and a matrix, or two vectors");
}

// Sets handled to false and returns true when the name is no intrinsic, so Call can report an
// unknown function. The args check compares the count and, for every intrinsic except mul,
// requires scalars or vectors; mul also accepts matrices.
bool Lowering::Intrinsic(const Expr& e, const std::vector<Val>& a, Val* out, bool* handled) {
    *handled = true;
    const std::string& f = e.text;
    auto args = [&](size_t n) {
        if (a.size() != n) return Fail(e.line, "\"" + f + "\" takes " + std::to_string(n) + " arguments");
        if (f != "mul") {
            for (const Val& v : a) {
                if (!IsValue(v)) return Fail(e.line, "\"" + f + "\" takes scalars and vectors");
            }
        }
        return true;
    };
    if (f.rfind("tex", 0) == 0) return Fail(e.line, "\"" + f + "\": texture sampling is not supported");
    if (f == "mul") return args(2) && MulIntrinsic(e.line, a[0], a[1], out);
    if (f == "dot") {
        if (!args(2)) return false;
        *out = Dot(a[0], a[1]);
        return true;
    }
    // normalize is v * rsq(dot(v, v)). length is rcp(rsq(dot(v, v))), the square root.
    if (f == "normalize" || f == "length") {
        if (!args(1)) return false;
        Val d = Dot(a[0], a[0]);
        Val inv = Scalarwise(ShaderOp::Rsq, d);
        *out = f == "normalize" ? Mul(a[0], inv) : Scalarwise(ShaderOp::Rcp, inv);
        return true;
    }
    if (f == "min" || f == "max") {
        if (!args(2)) return false;
        *out = MinMax(f == "max", a[0], a[1]);
        return true;
    }
    if (f == "saturate") {
        // saturate is min(max(x, 0), 1); clamp below uses the same order with the given bounds.
        if (!args(1)) return false;
        *out = MinMax(false, MinMax(true, a[0], ConstVal({0})), ConstVal({1}));
        return true;
    }
    if (f == "clamp") {
        if (!args(3)) return false;
        *out = MinMax(false, MinMax(true, a[0], a[1]), a[2]);
        return true;
    }
    if (f == "lerp") {
        // The result width comes from b - a and t, and a is widened to match, so lerp(float3,
        // float3, float) gives a float3.
        if (!args(3)) return false;
        // a + t (b - a)
        Val d = Sub(a[1], a[0]);
        const int n = Width(d, a[2]);
        Val t = Widen(a[2], n), dd = Widen(d, n), base = Widen(a[0], n);
        *out = Emit(ShaderOp::Mad, n, t, &dd, &base);
        return true;
    }
    if (f == "abs") {
        if (!args(1)) return false;
        *out = Vs11() ? MinMax(true, a[0], Neg(a[0])) : Emit(ShaderOp::Abs, a[0].n, a[0]);
        return true;
    }
    // pow works on one component per instruction. Each writes mask bit i and reads component i of
    // x and of y replicated. vs_1_1 is rejected.
    if (f == "pow") {
        if (!args(2)) return false;
        if (Vs11()) return Fail(e.line, "\"pow\" needs vs_2_0");
        const int n = Width(a[0], a[1]);
        Val x = Widen(a[0], n), y = Widen(a[1], n);
        const int t = NewTemp();
        for (int i = 0; i < n; ++i) {
            ShaderSource sx = Source(x, n), sy = Source(y, n);
            // Source has already resolved each operand's swizzle, including an immediate's
            // padding, so slot i's two bits name the component to read.
            const int cx = (sx.swizzle >> (2 * i)) & 3, cy = (sy.swizzle >> (2 * i)) & 3;
            sx.swizzle = ShaderSwizzle(cx, cx, cx, cx);
            sy.swizzle = ShaderSwizzle(cy, cy, cy, cy);
            EmitTo(ShaderOp::Pow, ShaderReg::Temp, t, static_cast<uint8_t>(1 << i), {sx, sy});
        }
        *out = TempVal(t, n);
        return true;
    }
    if (f == "rsqrt" || f == "sqrt") {
        if (!args(1)) return false;
        // sqrt is rcp(rsq(x)).
        Val inv = Scalarwise(ShaderOp::Rsq, a[0]);
        *out = f == "rsqrt" ? inv : Scalarwise(ShaderOp::Rcp, inv);
        return true;
    }
    if (f == "frac") {
        if (!args(1)) return false;
        *out = Emit(ShaderOp::Frc, a[0].n, a[0]);
        return true;
    }
    if (f == "D3DCOLORtoUBYTE4") {
        if (!args(1)) return false;
        if (a[0].n != 4) return Fail(e.line, "\"D3DCOLORtoUBYTE4\" takes a float4");
        // int4(x.zyxw * 255.001953): the colour's bytes back in memory order. The values are
        // never negative, so the conversion is a floor.
        bool ok = false;
        Val zyxw = Swizzle(e.line, a[0], "zyxw", &ok);
        *out = Floor(Mul(zyxw, ConstVal({255.001953f})));
        return ok;
    }
    *handled = false;
    return true;
}

// A user function with the called name is inlined before any intrinsic is tried; when several
// share the name, the last one wins. Intrinsic arguments are evaluated here, in order. A user
// function's arguments are evaluated inside Inline.
bool Lowering::Call(const Expr& e, Val* out) {
    const Function* fn = nullptr;
    for (const Function& f : m_m.functions) {
        if (f.name == e.text) fn = &f;
    }
    if (fn != nullptr) {
        std::vector<const Expr*> args;
        for (const ExprPtr& a : e.args) args.push_back(a.get());
        return Inline(*fn, args, e.line, out);
    }
    if (e.text.rfind("tex", 0) == 0) return Fail(e.line, "\"" + e.text + "\": texture sampling is not supported");
    std::vector<Val> a;
    for (const ExprPtr& arg : e.args) {
        Val v;
        if (!Eval(*arg, &v)) return false;
        a.push_back(v);
    }
    bool handled = false;
    if (!Intrinsic(e, a, out, &handled)) return false;
    if (!handled) return Fail(e.line, "\"" + e.text + "\": unknown function");
    return !m_failed;
}

bool Lowering::Eval(const Expr& e, Val* out) {
    if (m_failed) return false;
    switch (e.kind) {
        case Expr::Kind::Number: {
            // Past the float range a literal is infinite (the conversion itself would be undefined).
            const double n = e.number;
            *out = ConstVal({n > FLT_MAX ? INFINITY : static_cast<float>(n)});
            // The flag is set for whole literals such as 2 or 2.0, however the literal was
            // written.
            out->isInt = e.number == std::floor(e.number);
            return true;
        }
        case Expr::Kind::Name: {
            Val* v = Lookup(e.text);
            if (v == nullptr) return Fail(e.line, "\"" + e.text + "\": not declared");
            // None marks a variable that was declared but has not been written.
            if (v->k == Val::K::None) return Fail(e.line, "\"" + e.text + "\": read before it is written");
            *out = *v;
            out->uniform = false;
            return true;
        }
        case Expr::Kind::Member: {
            Val base;
            if (!Eval(*e.args[0], &base)) return false;
            // A struct member is returned as it is. Any other base is read through a swizzle, so
            // v.xy and c.rgb both work.
            if (base.k == Val::K::Struct) {
                for (size_t i = 0; i < base.decl->members.size(); ++i) {
                    if (base.decl->members[i].name == e.text) {
                        if (base.items[i].k == Val::K::None) {
                            return Fail(e.line, "\"" + e.text + "\": read before it is written");
                        }
                        *out = base.items[i];
                        return true;
                    }
                }
                return Fail(e.line, "\"" + e.text + "\": no such member of \"" + base.decl->name + "\"");
            }
            bool ok = false;
            *out = Swizzle(e.line, base, e.text, &ok);
            return ok;
        }
        case Expr::Kind::Index: return Index(e, out);
        case Expr::Kind::Call: return Call(e, out);
        case Expr::Kind::Construct: {
            if (e.type.IsMatrix() || e.type.base == Base::Struct || e.type.base == Base::Void) {
                return Fail(e.line, "only scalar and vector constructors are supported");
            }
            std::vector<Val> parts;
            for (const ExprPtr& a : e.args) {
                Val v;
                if (!Eval(*a, &v)) return false;
                parts.push_back(v);
            }
            Val v = Construct(e.line, e.type, parts);
            if (m_failed) return false;
            // Convert runs after Construct, so int2(1.5, -1.5) truncates to (1, -1).
            return Convert(e.line, e.type, -1, v, out);
        }
        case Expr::Kind::InitList: return Fail(e.line, "an initialiser list is only an initial value");
        case Expr::Kind::Unary: {
            // Prefix forms store the new value and also return it. Postfix forms, below, store the
            // new value and return the old one.
            if (e.text == "++" || e.text == "--") {
                Val v;
                if (!Eval(*e.args[0], &v)) return false;
                const Val one = ConstVal({1});
                const Val r = e.text == "++" ? Add(v, one) : Sub(v, one);
                if (!Store(*e.args[0], r)) return false;
                *out = r;
                return true;
            }
            Val v;
            if (!Eval(*e.args[0], &v)) return false;
            if (!IsValue(v)) return Fail(e.line, "\"" + e.text + "\" takes a scalar or vector");
            if (e.text == "-") {
                *out = Neg(v);
            } else if (e.text == "+") {
                *out = v;
            } else {
                // !x is 1 - truthy(x): 0 for any non-zero x, and 1 for zero.
                Val t = Truthy(v);
                *out = Add(ConstVal({1}), Neg(t));
                out->isBool = out->isInt = true;
            }
            return true;
        }
        case Expr::Kind::Postfix: {
            Val v;
            if (!Eval(*e.args[0], &v)) return false;
            if (!IsValue(v)) return Fail(e.line, "\"" + e.text + "\" takes a scalar or vector");
            const Val one = ConstVal({1});
            if (!Store(*e.args[0], e.text == "++" ? Add(v, one) : Sub(v, one))) return false;
            *out = v;
            return true;
        }
        case Expr::Kind::Binary: {
            Val a, b;
            // Both operands are evaluated before anything else, so for && and || any assignment in
            // the right operand always takes effect.
            if (!Eval(*e.args[0], &a) || !Eval(*e.args[1], &b)) return false;
            if (!IsValue(a) || !IsValue(b)) return Fail(e.line, "\"" + e.text + "\" takes scalars and vectors");
            const std::string& op = e.text;
            if (op == "+") {
                *out = Add(a, b);
            } else if (op == "-") {
                *out = Sub(a, b);
            } else if (op == "*") {
                *out = Mul(a, b);
            } else if (op == "/") {
                *out = Div(a, b);
            } else if (op == "&&") {
                *out = Mul(Truthy(a), Truthy(b));
                out->isBool = out->isInt = true;
            } else if (op == "||") {
                *out = MinMax(true, Truthy(a), Truthy(b));
                out->isBool = out->isInt = true;
            } else if (op == "%") {
                return Fail(e.line, "\"%\" is not supported");
            } else {
                *out = Compare(op, a, b);
            }
            return true;
        }
        case Expr::Kind::Assign: {
            Val value;
            // The right side is evaluated first and the target read after, so x *= 2 becomes
            // Mul(x, 2) and is then stored back into x.
            if (!Eval(*e.args[1], &value)) return false;
            if (e.text != "=") {
                Val current;
                if (!Eval(*e.args[0], &current)) return false;
                if (!IsValue(current) || !IsValue(value)) return Fail(e.line, "\"" + e.text + "\" takes scalars and vectors");
                const char op = e.text[0];
                // The operator comes from the first character: '+', '-' and '*' are matched, and
                // any other compound form divides.
                value = op == '+' ? Add(current, value) : op == '-' ? Sub(current, value) : op == '*' ? Mul(current, value) : Div(current, value);
            }
            if (!Store(*e.args[0], value)) return false;
            *out = value;
            return true;
        }
        case Expr::Kind::Ternary: {
            Val c, a, b;
            if (!Eval(*e.args[0], &c)) return false;
            if (!IsValue(c) || c.n != 1) return Fail(e.line, "a condition is a scalar");
            Val mask = Truthy(c);
            // A constant condition evaluates only the chosen branch. Otherwise both branches are
            // evaluated and combined per component with Select.
            if (mask.k == Val::K::Const) return Eval(mask.c[0] != 0 ? *e.args[1] : *e.args[2], out);
            if (!Eval(*e.args[1], &a) || !Eval(*e.args[2], &b)) return false;
            if (!IsValue(a) || !IsValue(b)) return Fail(e.line, "\"?:\" takes scalars and vectors");
            *out = Select(mask, a, b);
            return true;
        }
    }
    return Fail(e.line, "unknown expression");
}

// Writes `value` into the variable or member `target` names; a swizzled target gets a fresh
// temporary holding the old value with the named components replaced.
bool Lowering::Store(const Expr& target, const Val& value) {
    if (target.kind == Expr::Kind::Name) {
        Val* slot = Lookup(target.text);
        if (slot == nullptr) return Fail(target.line, "\"" + target.text + "\": not declared");
        return StoreInto(target, slot, value, target.line);
    }
    if (target.kind == Expr::Kind::Member) {
        // Walk down to the slot: a struct member, or a swizzle of a vector slot.
        const Expr& parent = *target.args[0];
        if (parent.kind != Expr::Kind::Name && parent.kind != Expr::Kind::Member) {
            return Fail(target.line, "this cannot be assigned");
        }
        std::vector<const Expr*> path;
        const Expr* at = &target;
        while (at->kind == Expr::Kind::Member) {
            path.push_back(at);
            at = at->args[0].get();
        }
        if (at->kind != Expr::Kind::Name) return Fail(target.line, "this cannot be assigned");
        Val* slot = Lookup(at->text);
        if (slot == nullptr) return Fail(at->line, "\"" + at->text + "\": not declared");
        // `path` holds the innermost member first, so it is walked backwards, starting from the
        // part next to the variable.
        for (size_t i = path.size(); i-- > 0;) {
            const Expr* m = path[i];
            if (slot->k == Val::K::Struct) {
                Val* next = nullptr;
                for (size_t k = 0; k < slot->decl->members.size(); ++k) {
                    if (slot->decl->members[k].name == m->text) next = &slot->items[k];
                }
                if (next == nullptr) return Fail(m->line, "\"" + m->text + "\": no such member");
                slot = next;
                continue;
            }
            // A swizzle may appear only as the last part of the target, after any struct members.
            if (i != 0) return Fail(m->line, "a swizzle is the last part of an assignment target");
            // Swizzled write into the vector in `slot`.
            if (!IsValue(*slot)) return Fail(m->line, "\"." + m->text + "\": written before the whole value");
            const std::string& letters = m->text;
            int comps[4];
            uint8_t mask = 0;
            for (size_t k = 0; k < letters.size() && k < 4; ++k) {
                const char* sets[] = {"xyzw", "rgba"};
                int c = -1;
                for (const char* set : sets) {
                    const char* p = std::strchr(set, letters[k]);
                    if (p != nullptr) c = static_cast<int>(p - set);
                }
                // A component named twice, as in .xx, is not a valid write mask and is rejected.
                if (c < 0 || c >= slot->n || (mask & (1 << c)) != 0) {
                    return Fail(m->line, "\"." + letters + "\": not a write mask");
                }
                comps[k] = c;
                mask = static_cast<uint8_t>(mask | 1 << c);
            }
            if (letters.size() > 4) return Fail(m->line, "\"." + letters + "\": not a write mask");
            if (!IsValue(value)) return Fail(m->line, "only scalars and vectors are written through a swizzle");
            const int count = static_cast<int>(letters.size());
            Val v = Widen(value, count);
            if (v.n < count) return Fail(m->line, "too few components for \"." + letters + "\"");
            // The old value is copied into a new temporary and the named components are then
            // overwritten. v.y = 5 on a float3 emits mov t.xyz, v and then mov t.y from the
            // immediate.
            const int t = NewTemp();
            EmitTo(ShaderOp::Mov, ShaderReg::Temp, t, static_cast<uint8_t>((1 << slot->n) - 1), {Source(*slot, slot->n)});
            ShaderSource s = Source(v, v.n);
            int sw[4] = {0, 0, 0, 0};
            for (int k = 0; k < count; ++k) {
                // The target component comps[k] reads value component k: a constant supplies its
                // components from x on, and a register goes through its swizzle.
                sw[comps[k]] = v.k == Val::K::Const ? k : Comp(v, k);
            }
            s.swizzle = ShaderSwizzle(sw[0], sw[1], sw[2], sw[3]);
            EmitTo(ShaderOp::Mov, ShaderReg::Temp, t, mask, {s});
            Val r = TempVal(t, slot->n);
            r.isInt = slot->isInt && value.isInt;
            *slot = r;
            return true;
        }
        // A whole struct member.
        return StoreInto(target, slot, value, target.line);
    }
    return Fail(target.line, "this cannot be assigned");
}

// Uniforms, and the matrix and array kinds, refuse writes. A struct must come from the same
// declaration as the slot. An unwritten variable takes the value as it is; a written one converts
// the value to its current width.
bool Lowering::StoreInto(const Expr& target, Val* slot, const Val& value, int line) {
    (void)target;
    if (slot->uniform || slot->k == Val::K::Matrix || slot->k == Val::K::Array || slot->k == Val::K::ConstArray) {
        return Fail(line, "a uniform cannot be assigned");
    }
    if (slot->k == Val::K::Struct || value.k == Val::K::Struct) {
        if (slot->k != value.k || slot->decl != value.decl) return Fail(line, "struct types differ");
        *slot = value;
        return true;
    }
    if (!IsValue(value)) return Fail(line, "only scalars, vectors and structs are assigned");
    // An unassigned variable takes the value's width; an assigned one keeps its own.
    if (slot->k == Val::K::None || slot->n == 0) {
        *slot = value;
        return true;
    }
    TypeSpec t;
    t.cols = slot->n;
    Val v;
    if (!Convert(line, t, -1, value, &v)) return false;
    *slot = v;
    return true;
}

bool Lowering::Exec(const Stmt& s) {
    if (m_failed) return false;
    switch (s.kind) {
        case Stmt::Kind::Empty: return true;
        // A block gets its own scope, which is dropped afterwards, so names declared in it do not
        // outlive it.
        case Stmt::Kind::Block: {
            m_scopes.emplace_back();
            const bool ok = ExecBlock(s, false);
            m_scopes.pop_back();
            return ok;
        }
        case Stmt::Kind::Decl:
            for (const VarDecl& d : s.decls) {
                if (!Declare(d)) return false;
            }
            return true;
        case Stmt::Kind::Expr: {
            Val ignored;
            return Eval(*s.expr, &ignored);
        }
        // A return reaches this point only when nested below a function's top level; ExecBlock
        // handles a final return itself.
        case Stmt::Kind::Return: return Fail(s.line, "\"return\" is supported only as a function's last statement");
        case Stmt::Kind::If: {
            Val c;
            if (!Eval(*s.expr, &c)) return false;
            if (!IsValue(c) || c.n != 1) return Fail(s.line, "an \"if\" condition is a scalar");
            Val mask = Truthy(c);
            // A constant condition runs just the chosen branch, in its own scope. A missing else
            // does nothing.
            if (mask.k == Val::K::Const) {
                const Stmt* taken = mask.c[0] != 0 ? s.then.get() : s.otherwise.get();
                if (taken == nullptr) return true;
                m_scopes.emplace_back();
                const bool ok = Exec(*taken);
                m_scopes.pop_back();
                return ok;
            }
            // Both sides run; each variable either side changed becomes a select.
            const std::vector<Scope> before = m_scopes;
            m_scopes.emplace_back();
            if (!Exec(*s.then)) return false;
            m_scopes.pop_back();
            const std::vector<Scope> afterThen = m_scopes;
            m_scopes = before;
            if (s.otherwise) {
                m_scopes.emplace_back();
                if (!Exec(*s.otherwise)) return false;
                m_scopes.pop_back();
            }
            for (size_t level = 0; level < m_scopes.size(); ++level) {
                for (auto& [name, elseVal] : m_scopes[level]) {
                    // Both copies hold the same names at each level, since declarations made
                    // inside a branch vanish with that branch's popped scope.
                    const Val& thenVal = afterThen[level].at(name);
                    if (SameVal(thenVal, elseVal)) continue;
                    if (thenVal.k == Val::K::None || elseVal.k == Val::K::None) {
                        return Fail(s.line, "\"" + name + "\": written on one side of an \"if\" only and never before");
                    }
                    elseVal = Select(mask, thenVal, elseVal);
                }
            }
            return !m_failed;
        }
        // Loops are fully unrolled: the condition must fold to a constant before each pass. The
        // iteration count is shared by every loop in the compile, so "for (int i = 0; i < 4; ++i)"
        // runs the body four times, with i as the constants 0 to 3.
        case Stmt::Kind::For: {
            m_scopes.emplace_back();
            if (s.init && !Exec(*s.init)) return false;
            for (;;) {
                if (s.expr) {
                    Val c;
                    if (!Eval(*s.expr, &c)) return false;
                    // A bound that depends on an input or a uniform stays a register value and
                    // fails here.
                    if (c.k != Val::K::Const || c.n != 1) return Fail(s.line, "\"for\": the loop bound is not a constant");
                    if (c.c[0] == 0) break;
                } else {
                    return Fail(s.line, "\"for\": the loop bound is not a constant");
                }
                if (++m_iterations > kHlslMaxLoopIterations) {
                    return Fail(s.line, "\"for\": loops unroll to more than 4096 iterations");
                }
                // Each pass runs the body in a fresh scope. Only the loop's outer scope, which
                // holds the loop variable, carries values from one pass to the next.
                m_scopes.emplace_back();
                if (!Exec(*s.then)) return false;
                m_scopes.pop_back();
                Val ignored;
                if (s.step && !Eval(*s.step, &ignored)) return false;
            }
            // Dropping this scope removes the loop variable.
            m_scopes.pop_back();
            return true;
        }
    }
    return Fail(s.line, "unknown statement");
}

// Runs the statements in the current scope; the caller pushes one when it needs one. A return is
// accepted only as the last statement of a function body. Its value goes through m_return, and
// m_returned is set even when no value is given.
bool Lowering::ExecBlock(const Stmt& block, bool functionBody) {
    for (size_t i = 0; i < block.body.size(); ++i) {
        const Stmt& s = *block.body[i];
        if (s.kind == Stmt::Kind::Return) {
            if (!functionBody || i + 1 != block.body.size()) {
                return Fail(s.line, "\"return\" is supported only as a function's last statement");
            }
            if (s.expr) {
                Val v;
                if (!Eval(*s.expr, &v)) return false;
                if (m_return != nullptr) *m_return = v;
            }
            m_returned = true;
            return true;
        }
        if (!Exec(s)) return false;
    }
    return true;
}

// A call: the callee's body runs on its own scopes (globals and its parameters), then out
// parameters are written back.
bool Lowering::Inline(const Function& f, const std::vector<const Expr*>& args, int line, Val* out) {
    if (m_inlineDepth >= kMaxInlineDepth) {
        return Fail(line, "\"" + f.name + "\": calls nest too deep (recursion is not supported)");
    }
    if (args.size() != f.params.size()) {
        return Fail(line, "\"" + f.name + "\" takes " + std::to_string(f.params.size()) + " arguments");
    }
    Scope params;
    for (size_t i = 0; i < args.size(); ++i) {
        const VarDecl& p = f.params[i];
        Val v;
        if (p.isIn) {
            Val a;
            if (!Eval(*args[i], &a)) return false;
            if (!Convert(args[i]->line, p.type, p.arraySize, a, &v)) return false;
        } else if (!Default(p.type, line, &v)) {
            return false;
        }
        params[p.name] = v;
    }
    std::vector<Scope> saved;
    // The caller's scopes are kept aside and restored below, whether or not the body succeeds.
    saved.swap(m_scopes);
    m_scopes.push_back(saved.front());
    m_scopes.push_back(params);
    Val result;
    // The caller's return slot is saved and restored, so a call nested inside this body cannot
    // overwrite the outer call's result.
    Val* savedReturn = m_return;
    const bool savedReturned = m_returned;
    m_return = &result;
    m_returned = false;
    ++m_inlineDepth;
    const bool ok = ExecBlock(*f.body, true);
    --m_inlineDepth;
    const bool returned = m_returned;
    m_return = savedReturn;
    m_returned = savedReturned;
    // The body runs straight in the parameter scope, so this copy holds the parameters' final
    // values after any top-level local declarations.
    Scope after = m_scopes[1];
    m_scopes.swap(saved);
    if (!ok) return false;
    if (f.ret.base != Base::Void && !returned) return Fail(f.line, "\"" + f.name + "\" ends without \"return\"");
    for (size_t i = 0; i < args.size(); ++i) {
        if (f.params[i].isOut && !Store(*args[i], after[f.params[i].name])) return false;
    }
    if (f.ret.base == Base::Void) {
        *out = Val{};
        return true;
    }
    // The returned value is converted to the declared return type, so a function declared int
    // truncates its result.
    return Convert(line, f.ret, -1, result, out);
}

// Each new semantic takes the next input register in order: POSITION and then NORMAL become v0 and
// v1. The same usage and index read twice fails. The register is converted to the declared type,
// so an int input truncates.
bool Lowering::Input(const VarDecl& d, const std::string& semantic, Val* out) {
    std::string name;
    int index = 0;
    SplitSemantic(semantic, &name, &index);
    const SemanticName* found = nullptr;
    for (const SemanticName& s : kInputSemantics) {
        if (name == s.name) found = &s;
    }
    if (semantic.empty()) return Fail(d.line, "\"" + d.name + "\": an entry-point input needs a semantic");
    if (found == nullptr || index > 15) return Fail(d.line, "\"" + semantic + "\": not a vertex input semantic");
    if (d.type.IsMatrix() || d.arraySize >= 0 || d.type.base == Base::Struct) {
        return Fail(d.line, "\"" + d.name + "\": inputs are scalars or vectors");
    }
    for (const ShaderInput& in : m_program.inputs) {
        if (in.usage == found->usage && in.usageIndex == index) return Fail(d.line, "\"" + semantic + "\": read twice");
    }
    if (m_program.inputs.size() >= size_t(kShaderInputs)) return Fail(d.line, "more than 16 inputs");
    const uint8_t reg = static_cast<uint8_t>(m_program.inputs.size());
    m_program.inputs.push_back({found->usage, static_cast<uint8_t>(index), reg});
    Val v;
    v.k = Val::K::Reg;
    v.n = d.type.cols;
    v.s.kind = ShaderReg::Input;
    v.s.index = reg;
    return Convert(d.line, d.type, -1, v, out);
}

// An output never written emits nothing. FOG writes one component. Other outputs use the value's
// width, so a float3 in TEXCOORD0 writes mask .xyz.
bool Lowering::Output(int line, const std::string& semantic, const Val& v) {
    if (v.k == Val::K::None) return true;  // never written
    if (!IsValue(v)) return Fail(line, "\"" + semantic + "\": outputs are scalars or vectors");
    std::string name;
    int index = 0;
    SplitSemantic(semantic, &name, &index);
    ShaderReg kind;
    if (name == "POSITION" && index == 0) {
        kind = ShaderReg::OutPos;
    } else if (name == "COLOR" && index < kShaderColours) {
        kind = ShaderReg::OutColour;
    } else if (name == "TEXCOORD" && index < kShaderTexCoords) {
        kind = ShaderReg::OutTexCoord;
    } else if (name == "FOG" && index == 0) {
        kind = ShaderReg::OutFog;
    } else {
        return Fail(line, "\"" + semantic + "\": not a vertex output semantic");
    }
    const int n = kind == ShaderReg::OutFog ? 1 : v.n;
    EmitTo(ShaderOp::Mov, kind, index, static_cast<uint8_t>((1 << n) - 1), {Source(v, n)});
    return true;
}

// Instructions whose temporary nobody reads are dropped, from the end backwards.
void Lowering::RemoveDeadCode() {
    std::vector<bool> live(static_cast<size_t>(m_temps), false);
    std::vector<ShaderInstruction> kept;
    for (size_t i = m_program.code.size(); i-- > 0;) {
        const ShaderInstruction& ins = m_program.code[i];
        if (ins.dst.kind == ShaderReg::Temp && !live[ins.dst.index]) continue;
        const int sources = ShaderOpSources(ins.op);
        for (int s = 0; s < sources; ++s) {
            if (ins.src[s].kind != ShaderReg::Temp) continue;
            const int rows = s == 1 ? std::max(ShaderOpMatrixRows(ins.op), 1) : 1;
            for (int r = 0; r < rows; ++r) live[ins.src[s].index + r] = true;
        }
        kept.push_back(ins);
    }
    std::reverse(kept.begin(), kept.end());
    // A mova whose loads were all dropped goes too.
    std::vector<ShaderInstruction> final;
    for (size_t i = 0; i < kept.size(); ++i) {
        if (kept[i].dst.kind == ShaderReg::Address) {
            bool used = false;
            for (size_t j = i + 1; j < kept.size() && kept[j].dst.kind != ShaderReg::Address; ++j) {
                for (const ShaderSource& s : kept[j].src) used = used || s.relative;
            }
            if (!used) continue;
        }
        final.push_back(kept[i]);
    }
    m_program.code = std::move(final);
}

// Packs the virtual temporaries into the version's registers: live ranges are intervals in
// straight-line code, so taking them by start and reusing the lowest free register is optimal.
bool Lowering::Allocate() {
    // Each temporary's interval runs from its first to its last appearance as a destination or a
    // source. A temporary that appears nowhere after dead-code removal gets no register.
    const size_t count = static_cast<size_t>(m_temps);
    std::vector<int> first(count, INT_MAX), last(count, -1);
    for (size_t i = 0; i < m_program.code.size(); ++i) {
        const ShaderInstruction& ins = m_program.code[i];
        const int at = static_cast<int>(i);
        if (ins.dst.kind == ShaderReg::Temp) {
            first[ins.dst.index] = std::min(first[ins.dst.index], at);
            last[ins.dst.index] = std::max(last[ins.dst.index], at);
        }
        for (int s = 0; s < ShaderOpSources(ins.op); ++s) {
            if (ins.src[s].kind != ShaderReg::Temp) continue;
            last[ins.src[s].index] = std::max(last[ins.src[s].index], at);
            first[ins.src[s].index] = std::min(first[ins.src[s].index], at);
        }
    }
    std::vector<int> order;
    for (size_t t = 0; t < count; ++t) {
        if (last[t] >= 0) order.push_back(static_cast<int>(t));
    }
    std::sort(order.begin(), order.end(), [&](int a, int b) { return first[a] < first[b]; });
    // vs_2_x gets kShaderTemps registers; the other profiles get 12.
    const int limit = m_program.version == ShaderVersion::Vs2x ? kShaderTemps : 12;
    std::vector<int> busyUntil(static_cast<size_t>(limit), -1);
    std::vector<int> physical(count, -1);
    for (int t : order) {
        int chosen = -1;
        for (int r = 0; r < limit && chosen < 0; ++r) {
            // A register is reused only once its previous range ended before this one starts. For
            // example, with t0 on [0,3], t1 on [1,2] and t2 on [3,5], t2 takes r1, because r0 is
            // still busy at 3.
            if (busyUntil[static_cast<size_t>(r)] < first[t]) chosen = r;
        }
        if (chosen < 0) return Fail(0, "the program needs more than " + std::to_string(limit) + " temporary registers");
        busyUntil[static_cast<size_t>(chosen)] = last[t];
        physical[static_cast<size_t>(t)] = chosen;
    }
    for (ShaderInstruction& ins : m_program.code) {
        if (ins.dst.kind == ShaderReg::Temp) ins.dst.index = static_cast<uint16_t>(physical[ins.dst.index]);
        for (int s = 0; s < ShaderOpSources(ins.op); ++s) {
            if (ins.src[s].kind == ShaderReg::Temp) ins.src[s].index = static_cast<uint16_t>(physical[ins.src[s].index]);
        }
    }
    return true;
}

// The steps run in order: find the entry, place the globals, bind inputs as parameters, run the
// body, write the outputs, drop dead code, check the count, allocate, validate. `out` is written
// only at the end, on success.
bool Lowering::Compile(const std::string& entry, ShaderProgram* out) {
    const Function* fn = nullptr;
    for (const Function& f : m_m.functions) {
        if (f.name == entry) fn = &f;
    }
    if (fn == nullptr) {
        // This error has no line, so it is written directly instead of through Fail.
        if (m_error != nullptr) *m_error = "entry point \"" + entry + "\" not found";
        return false;
    }
    m_scopes.emplace_back();
    for (const VarDecl& g : m_m.globals) {
        if (!Uniform(g)) return false;
    }
    // Inputs, bound as the entry point's parameters.
    Scope params;
    for (const VarDecl& p : fn->params) {
        if (p.isUniform) return Fail(p.line, "\"" + p.name + "\": uniform parameters are not supported");
        Val v;
        if (p.isIn) {
            // A struct input is read member by member, each member with its own semantic.
            if (p.type.base == Base::Struct) {
                if (!Default(p.type, p.line, &v)) return false;
                for (size_t i = 0; i < v.decl->members.size(); ++i) {
                    const VarDecl& m = v.decl->members[i];
                    if (!Input(m, m.semantic, &v.items[i])) return false;
                }
            } else if (!Input(p, p.semantic, &v)) {
                return false;
            }
        } else if (!Default(p.type, p.line, &v)) {
            return false;
        }
        params[p.name] = v;
    }
    m_scopes.push_back(params);
    Val result;
    m_return = &result;
    if (!ExecBlock(*fn->body, true)) return false;
    if (fn->ret.base != Base::Void && !m_returned) return Fail(fn->line, "\"" + fn->name + "\" ends without \"return\"");
    // Outputs: the returned struct's members or value, and out parameters.
    if (fn->ret.base == Base::Struct) {
        if (result.k != Val::K::Struct) return Fail(fn->line, "the entry point returns no struct");
        for (size_t i = 0; i < result.decl->members.size(); ++i) {
            const VarDecl& m = result.decl->members[i];
            if (!Output(m.line, m.semantic, result.items[i])) return false;
        }
    } else if (fn->ret.base != Base::Void) {
        if (!Output(fn->line, fn->semantic, result)) return false;
    }
    for (const VarDecl& p : fn->params) {
        if (!p.isOut) continue;
        // Scope 1 still holds the entry parameters' final values, because the body ran directly in
        // that scope.
        const Val& v = m_scopes[1][p.name];
        if (v.k == Val::K::Struct) {
            for (size_t i = 0; i < v.decl->members.size(); ++i) {
                if (!Output(v.decl->members[i].line, v.decl->members[i].semantic, v.items[i])) return false;
            }
        } else if (!Output(p.line, p.semantic, v)) {
            return false;
        }
    }
    // Catches failures from calls whose result was not checked, such as NewTemp and EmitTo running
    // past their limits.
    if (m_failed) return false;
    RemoveDeadCode();
    // Checked after dead-code removal, which is why kMaxEmitted allows more instructions than
    // this.
    if (m_program.code.size() > kShaderMaxInstructions) return Fail(fn->line, "more than 65535 instructions");
    if (!Allocate()) return false;
    std::string why;
    // The validator's message is passed on as it is, without a line prefix.
    if (!ValidateShader(m_program, &why)) {
        if (m_error != nullptr) *m_error = why;
        return false;
    }
    *out = std::move(m_program);
    return true;
}

}  // namespace
}  // namespace hlsl

// Maps the profile to a shader version (pixel profiles are refused), limits the source size, then
// lexes, parses and lowers. Each stage writes `error` itself when it fails.
bool CompileHlsl(const char* source, size_t length, const char* entry, const char* profile, ShaderProgram* out,
                 std::string* error) {
    auto fail = [&](const std::string& what) {
        if (error != nullptr) *error = what;
        return false;
    };
    if (source == nullptr || entry == nullptr || profile == nullptr || out == nullptr) return fail("no source");
    ShaderVersion version;
    const std::string p = profile;
    if (p == "vs_1_1") {
        version = ShaderVersion::Vs11;
    } else if (p == "vs_2_0") {
        version = ShaderVersion::Vs20;
    } else if (p == "vs_2_x") {
        version = ShaderVersion::Vs2x;
    } else if (p.rfind("ps_", 0) == 0) {
        return fail("profile \"" + p + "\": pixel programs are not compiled");
    } else {
        return fail("profile \"" + p + "\" is not supported");
    }
    if (length > kHlslMaxSource) return fail("the source is larger than 1 MiB");
    std::vector<hlsl::Token> tokens;
    // strnlen stops at the first NUL within `length`, so an embedded NUL ends the source there.
    if (!hlsl::Lex(std::string_view(source, strnlen(source, length)), &tokens, error)) return false;
    hlsl::Module module;
    if (!hlsl::Parse(tokens, &module, error)) return false;
    hlsl::Lowering lowering(module, version, error);
    return lowering.Compile(entry, out);
}

}  // namespace plat
