#include "shader/ShaderIr.h"

#include <cstring>

namespace plat {

namespace {

// kOps rows must follow the ShaderOp order, since the op's value is the index. matrixRows is how
// many consecutive registers the second source spans and how many result components are written.
struct OpInfo { const char* name; int sources; int matrixRows; };
// Indexed by ShaderOp.
const OpInfo kOps[kShaderOpCount] = {
    {"mov", 1, 0},  {"mova", 1, 0}, {"add", 2, 0},  {"mul", 2, 0},  {"mad", 3, 0},
    {"dp3", 2, 0},  {"dp4", 2, 0},  {"min", 2, 0},  {"max", 2, 0},  {"slt", 2, 0},
    {"sge", 2, 0},  {"rcp", 1, 0},  {"rsq", 1, 0},  {"exp", 1, 0},  {"expp", 1, 0},
    {"log", 1, 0},  {"logp", 1, 0}, {"frc", 1, 0},  {"abs", 1, 0},  {"lrp", 3, 0},
    {"nrm", 1, 0},  {"pow", 2, 0},  {"m4x4", 2, 4}, {"m4x3", 2, 3}, {"m3x3", 2, 3},
    {"m3x4", 2, 4}, {"m3x2", 2, 2},
};

// Instruction records use the op's index plus one as their kind, so kind 0 is never an
// instruction.
constexpr uint32_t kRecordDeclaration = 0x0100;
constexpr uint32_t kRecordImmediate = 0x0200;
constexpr uint32_t kEndToken = 0x0000FFFF;
constexpr uint32_t kMagicMask = 0xFFFF0000;
constexpr uint32_t kVertexMagic = 0xFFFE0000;

// Sets the message only when the caller asked for one, and returns false so checks can end with
// `return Fail(...)`.
bool Fail(std::string* error, const std::string& what) {
    if (error != nullptr) *error = what;
    return false;
}

// Gives messages such as "instruction 3: bad write mask".
std::string At(size_t instruction, const char* what) {
    return "instruction " + std::to_string(instruction) + ": " + what;
}

// Registers in each file; 0 for kinds that a source or destination may not name.
int FileSize(ShaderReg kind, const ShaderProgram& program) {
    switch (kind) {
        case ShaderReg::Input: return kShaderInputs;
        case ShaderReg::Temp: return kShaderTemps;
        case ShaderReg::Const: return kShaderConsts;
        case ShaderReg::Address: return 1;
        case ShaderReg::Immediate:
            // Past the limit, the file counts as empty, so every immediate reference then fails
            // its range check as well.
            return program.immediates.size() > kShaderMaxImmediates
                       ? 0 : static_cast<int>(program.immediates.size());
        case ShaderReg::OutPos: return 1;
        case ShaderReg::OutColour: return kShaderColours;
        case ShaderReg::OutTexCoord: return kShaderTexCoords;
        case ShaderReg::OutFog: return 1;
    }
    return 0;
}

bool CheckSource(const ShaderProgram& program, const ShaderSource& s, int rows,
                 const bool declared[kShaderInputs], size_t at, std::string* error) {
    const bool readable = s.kind == ShaderReg::Input || s.kind == ShaderReg::Temp ||
                          s.kind == ShaderReg::Const || s.kind == ShaderReg::Immediate;
    if (!readable) return Fail(error, At(at, "source register kind cannot be read"));
    if (s.relativeComponent > 3) return Fail(error, At(at, "relative component past w"));
    if (s.relative) {
        if (s.kind != ShaderReg::Const) {
            return Fail(error, At(at, "relative read of a register that is not a constant"));
        }
        // Rows past c255 are checked when the address is known: they read zero.
        if (s.index >= kShaderConsts) return Fail(error, At(at, "relative offset past c255"));
        return true;
    }
    // The last register a multi-row read touches must also fit: m4x4 with src[1] = c253 reaches
    // c256 and fails, while c252 passes.
    const int last = s.index + (rows > 0 ? rows : 1) - 1;
    if (last >= FileSize(s.kind, program)) return Fail(error, At(at, "source register out of range"));
    if (s.kind == ShaderReg::Input) {
        // Every row of an input read must have been declared, not just the first.
        for (int r = s.index; r <= last; ++r) {
            if (!declared[r]) return Fail(error, At(at, "input register read but not declared"));
        }
    }
    return true;
}

bool CheckDest(const ShaderProgram& program, const ShaderInstruction& ins, size_t at,
               std::string* error) {
    const ShaderDest& d = ins.dst;
    const bool writable = d.kind == ShaderReg::Temp || d.kind == ShaderReg::Address ||
                          d.kind == ShaderReg::OutPos || d.kind == ShaderReg::OutColour ||
                          d.kind == ShaderReg::OutTexCoord || d.kind == ShaderReg::OutFog;
    if (!writable) return Fail(error, At(at, "destination register kind cannot be written"));
    // a0, oPos and oFog each have a file size of 1, so only index 0 is accepted for them.
    if (d.index >= FileSize(d.kind, program)) {
        return Fail(error, At(at, "destination register out of range"));
    }
    // An empty mask or bits past kMaskAll are refused, so a decoded mask always names real
    // components.
    if (d.mask == 0 || d.mask > kMaskAll) return Fail(error, At(at, "bad write mask"));
    if (ins.op == ShaderOp::Mova && d.kind != ShaderReg::Address) {
        return Fail(error, At(at, "mova writes only a0"));
    }
    if (d.kind == ShaderReg::Address && ins.op != ShaderOp::Mov && ins.op != ShaderOp::Mova) {
        return Fail(error, At(at, "a0 is written only by mov and mova"));
    }
    return true;
}

// The bits are copied with memcpy, which also keeps NaN payloads and the sign of zero exact.
uint32_t FloatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

float BitsFloat(uint32_t u) {
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

// The kind goes in the low 16 bits and the record's word count, header included, in the high 16:
// Header(kRecordImmediate, 5) covers a header and four floats.
uint32_t Header(uint32_t kind, uint32_t words) { return kind | words << 16; }

uint32_t DestWord(const ShaderDest& d) {
    // Layout: index from bit 0, mask from bit 16, register kind from bit 24. DecodeDest reads it
    // back the same way.
    return d.index | uint32_t(d.mask) << 16 | uint32_t(d.kind) << 24;
}

uint32_t SourceWord(const ShaderSource& s) {
    // Layout: index bits 0-15, swizzle 16-23, kind 24-27, negate 28, relative 29, a0 component
    // 30-31.
    return s.index | uint32_t(s.swizzle) << 16 | uint32_t(s.kind) << 24 |
           uint32_t(s.negate) << 28 | uint32_t(s.relative) << 29 |
           uint32_t(s.relativeComponent) << 30;
}

// Kinds above OutFog have no meaning: they are refused here, before the enum holds them.
bool RegFromBits(uint32_t bits, ShaderReg* kind) {
    if (bits > uint32_t(ShaderReg::OutFog)) return false;
    *kind = static_cast<ShaderReg>(bits);
    return true;
}

bool DecodeDest(uint32_t w, ShaderDest* d) {
    // The bits checked here are 20-23, between mask and kind, and 28-31, above kind.
    if ((w & 0xF0F00000u) != 0) return false;  // bits with no meaning must be clear
    d->index = static_cast<uint16_t>(w & 0xFFFF);
    d->mask = static_cast<uint8_t>(w >> 16 & 0xF);
    return RegFromBits(w >> 24 & 0xF, &d->kind);
}

bool DecodeSource(uint32_t w, ShaderSource* s) {
    s->index = static_cast<uint16_t>(w & 0xFFFF);
    s->swizzle = static_cast<uint8_t>(w >> 16 & 0xFF);
    s->negate = (w >> 28 & 1) != 0;
    s->relative = (w >> 29 & 1) != 0;
    s->relativeComponent = static_cast<uint8_t>(w >> 30 & 3);
    // An absolute read names no a0 component: the bits stay clear, so equal programs have
    // equal streams.
    if (!s->relative && s->relativeComponent != 0) return false;
    // The kind is range-checked before the cast, so the enum never holds a value outside
    // ShaderReg.
    return RegFromBits(w >> 24 & 0xF, &s->kind);
}

}  // namespace

int ShaderOpSources(ShaderOp op) {
    const size_t i = static_cast<size_t>(op);
    // An op value outside the table counts as having no sources, so lookups never index past kOps.
    return i < size_t(kShaderOpCount) ? kOps[i].sources : 0;
}

int ShaderOpMatrixRows(ShaderOp op) {
    const size_t i = static_cast<size_t>(op);
    return i < size_t(kShaderOpCount) ? kOps[i].matrixRows : 0;
}

const char* ShaderOpName(ShaderOp op) {
    const size_t i = static_cast<size_t>(op);
    return i < size_t(kShaderOpCount) ? kOps[i].name : "?";
}

uint32_t ShaderVersionToken(ShaderVersion version) {
    switch (version) {
        // An unknown version gives 0, which ValidateShader reports as an unknown version.
        case ShaderVersion::Vs11: return kVertexMagic | 0x0101;
        case ShaderVersion::Vs20: return kVertexMagic | 0x0200;
        case ShaderVersion::Vs2x: return kVertexMagic | 0x0201;
    }
    return 0;
}

bool ShaderProgram::operator==(const ShaderProgram& other) const {
    if (version != other.version || inputs != other.inputs || code != other.code ||
        immediates.size() != other.immediates.size()) {
        return false;
    }
    for (size_t i = 0; i < immediates.size(); ++i) {
        for (int c = 0; c < 4; ++c) {
            // Comparing bits means a NaN immediate equals itself and 0.0 differs from -0.0, so
            // equality follows the stream form.
            if (FloatBits(immediates[i][c]) != FloatBits(other.immediates[i][c])) return false;
        }
    }
    return true;
}

bool ValidateShader(const ShaderProgram& program, std::string* error) {
    // Size limits are checked before the per-element loops, which bounds the work those loops do.
    if (ShaderVersionToken(program.version) == 0) return Fail(error, "unknown version");
    if (program.code.size() > kShaderMaxInstructions) return Fail(error, "too many instructions");
    if (program.immediates.size() > kShaderMaxImmediates) return Fail(error, "too many immediates");
    if (program.inputs.size() > size_t(kShaderInputs)) return Fail(error, "too many inputs");

    bool declared[kShaderInputs] = {};
    for (size_t i = 0; i < program.inputs.size(); ++i) {
        const ShaderInput& in = program.inputs[i];
        // in.reg is range-checked before it indexes declared on the next line.
        if (in.reg >= kShaderInputs || in.usageIndex >= 16 ||
            in.usage > ShaderUsage::Sample) {
            return Fail(error, "input " + std::to_string(i) + ": out of range");
        }
        if (declared[in.reg]) return Fail(error, "input " + std::to_string(i) + ": register declared twice");
        declared[in.reg] = true;
        // Each (usage, usageIndex) pair may appear once; the pairwise scan covers at most
        // kShaderInputs entries.
        for (size_t j = 0; j < i; ++j) {
            if (program.inputs[j].usage == in.usage && program.inputs[j].usageIndex == in.usageIndex) {
                return Fail(error, "input " + std::to_string(i) + ": usage declared twice");
            }
        }
    }

    for (size_t at = 0; at < program.code.size(); ++at) {
        const ShaderInstruction& ins = program.code[at];
        // The op is checked before CheckDest and the table lookups use it.
        if (static_cast<size_t>(ins.op) >= size_t(kShaderOpCount)) {
            return Fail(error, At(at, "unknown operation"));
        }
        if (!CheckDest(program, ins, at, error)) return false;
        const int sources = ShaderOpSources(ins.op);
        for (int s = 0; s < sources; ++s) {
            // Only the second source carries matrix rows, matching how the interpreter and the
            // GLSL text read them.
            const int rows = s == 1 ? ShaderOpMatrixRows(ins.op) : 0;
            if (!CheckSource(program, ins.src[s], rows, declared, at, error)) return false;
        }
        // Unused source slots stay default, so a program has one stream and compares equal
        // after a round trip.
        for (int s = sources; s < 3; ++s) {
            if (!(ins.src[s] == ShaderSource{})) return Fail(error, At(at, "unused source set"));
        }
    }
    return true;
}

bool WriteShaderTokens(const ShaderProgram& program, std::vector<uint32_t>* out,
                       std::string* error) {
    if (!ValidateShader(program, error)) return false;
    std::vector<uint32_t> words;
    // The estimate is 3 fixed words (version, length, end token), 2 per input, 5 per immediate and
    // at most 5 per instruction.
    words.reserve(3 + program.inputs.size() * 2 + program.immediates.size() * 5 +
                  program.code.size() * 5);
    words.push_back(ShaderVersionToken(program.version));
    words.push_back(0);  // the length, once known
    for (const ShaderInput& in : program.inputs) {
        words.push_back(Header(kRecordDeclaration, 2));
        words.push_back(uint32_t(in.usage) | uint32_t(in.usageIndex) << 8 | uint32_t(in.reg) << 16);
    }
    for (const ShaderVec4& k : program.immediates) {
        words.push_back(Header(kRecordImmediate, 5));
        for (float f : k) words.push_back(FloatBits(f));
    }
    for (const ShaderInstruction& ins : program.code) {
        const int sources = ShaderOpSources(ins.op);
        // The word count is the header, the destination and each source: mad takes 5 words, mov 3.
        words.push_back(Header(uint32_t(ins.op) + 1, 2 + uint32_t(sources)));
        words.push_back(DestWord(ins.dst));
        for (int s = 0; s < sources; ++s) words.push_back(SourceWord(ins.src[s]));
    }
    words.push_back(kEndToken);
    // The length counts every word, version and end token included: one mov with no inputs or
    // immediates gives 2 + 3 + 1 = 6.
    words[1] = static_cast<uint32_t>(words.size());
    *out = std::move(words);
    return true;
}

bool ReadShaderTokens(const uint32_t* words, size_t availableWords, ShaderProgram* out,
                      std::string* error) {
    if (words == nullptr) return Fail(error, "no stream");
    // The version and length words must both exist before either is read.
    if (availableWords < 2) return Fail(error, "stream shorter than its header");
    ShaderProgram program;
    const uint32_t version = words[0];
    if ((version & kMagicMask) != kVertexMagic) return Fail(error, "not a vertex program");
    if (version == ShaderVersionToken(ShaderVersion::Vs11)) {
        program.version = ShaderVersion::Vs11;
    } else if (version == ShaderVersionToken(ShaderVersion::Vs20)) {
        program.version = ShaderVersion::Vs20;
    } else if (version == ShaderVersionToken(ShaderVersion::Vs2x)) {
        program.version = ShaderVersion::Vs2x;
    } else {
        return Fail(error, "unknown version");
    }
    const uint32_t length = words[1];
    // Three words is the smallest stream: version, length and end token, which decodes to an empty
    // program.
    if (length < 3) return Fail(error, "stated length too short");
    if (length > kShaderMaxWords) return Fail(error, "stated length too long");
    if (length > availableWords) return Fail(error, "stated length past the buffer");
    const size_t end = length - 1;
    // Checked before any record is read: a cut stream fails here rather than part-way.
    if (words[end] != kEndToken) return Fail(error, "no end token at the stated length");

    size_t pos = 2;
    while (pos < end) {
        const uint32_t header = words[pos];
        const uint32_t kind = header & 0xFFFF;
        const size_t size = header >> 16;
        // A record's size counts its header, so it is at least 1 and the loop always advances.
        // With end = 10 and pos = 8, a size of 3 would cover the end token and is refused.
        if (size < 1 || size > end - pos) return Fail(error, "record runs past the end token");
        const uint32_t* body = words + pos + 1;
        if (kind == kRecordDeclaration) {
            if (size != 2) return Fail(error, "declaration of the wrong size");
            // Only the low three bytes carry usage, usage index and register, so the top byte must
            // be clear.
            if ((body[0] & 0xFF000000u) != 0) return Fail(error, "declaration has stray bits");
            ShaderInput in;
            in.usage = static_cast<ShaderUsage>(body[0] & 0xFF);
            in.usageIndex = static_cast<uint8_t>(body[0] >> 8 & 0xFF);
            in.reg = static_cast<uint8_t>(body[0] >> 16 & 0xFF);
            if (in.usage > ShaderUsage::Sample) return Fail(error, "unknown usage");
            if (program.inputs.size() >= size_t(kShaderInputs)) return Fail(error, "too many inputs");
            program.inputs.push_back(in);
        } else if (kind == kRecordImmediate) {
            if (size != 5) return Fail(error, "immediate of the wrong size");
            if (program.immediates.size() >= kShaderMaxImmediates) {
                return Fail(error, "too many immediates");
            }
            program.immediates.push_back(
                {BitsFloat(body[0]), BitsFloat(body[1]), BitsFloat(body[2]), BitsFloat(body[3])});
        } else if (kind >= 1 && kind <= uint32_t(kShaderOpCount)) {
            ShaderInstruction ins;
            ins.op = static_cast<ShaderOp>(kind - 1);
            const int sources = ShaderOpSources(ins.op);
            // The size is checked against the op's source count before any body word is read, so
            // decoding stays within this record; unused source slots stay default, as
            // ValidateShader requires.
            if (size != 2 + size_t(sources)) return Fail(error, "instruction of the wrong size");
            if (program.code.size() >= kShaderMaxInstructions) {
                return Fail(error, "too many instructions");
            }
            if (!DecodeDest(body[0], &ins.dst)) return Fail(error, "bad destination word");
            for (int s = 0; s < sources; ++s) {
                if (!DecodeSource(body[1 + s], &ins.src[s])) return Fail(error, "bad source word");
            }
            program.code.push_back(ins);
        } else {
            return Fail(error, "unknown record kind " + std::to_string(kind));
        }
        // The size includes the header, so this moves pos to the next record's header.
        pos += size;
    }
    // The decoded program must pass the same rules as a written one; `out` changes only when it
    // does.
    if (!ValidateShader(program, error)) return false;
    *out = std::move(program);
    return true;
}

}  // namespace plat
