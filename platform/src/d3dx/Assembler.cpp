/*
 * Assembles vertex shader text (vs_1_1, vs_2_0 or vs_2_x) into a ShaderProgram, one line at a
 * time. AssembleShaderText splits the text into lines and feeds each to an Assembler, which owns
 * the program being built. For each line the Assembler uses a LineParser to read the first word
 * and then the operands of a version line, a dcl, a def or an instruction. Registers are checked
 * against the version, the declared inputs and the instruction. Finish then turns reads of def'd
 * constants into immediates and validates the whole program. The version line must come first, and
 * the first failure stops assembly with a "line N: ..." message.
 */
#include "d3dx/Assembler.h"

#include <cctype>
#include <charconv>
#include <cstring>
#include <optional>
#include <string_view>

namespace plat {
namespace {

// Mnemonics are compared after lowering the word, so "MOV" and "mov" both match; a name not listed
// here or in kFlowControl is reported as an unknown instruction.
struct OpName { const char* name; ShaderOp op; };
const OpName kOpNames[] = {
    {"mov", ShaderOp::Mov},   {"mova", ShaderOp::Mova}, {"add", ShaderOp::Add},   {"mul", ShaderOp::Mul},
    {"mad", ShaderOp::Mad},   {"dp3", ShaderOp::Dp3},   {"dp4", ShaderOp::Dp4},   {"min", ShaderOp::Min},
    {"max", ShaderOp::Max},   {"slt", ShaderOp::Slt},   {"sge", ShaderOp::Sge},   {"rcp", ShaderOp::Rcp},
    {"rsq", ShaderOp::Rsq},   {"exp", ShaderOp::Exp},   {"expp", ShaderOp::Expp}, {"log", ShaderOp::Log},
    {"logp", ShaderOp::Logp}, {"frc", ShaderOp::Frc},   {"abs", ShaderOp::Abs},   {"lrp", ShaderOp::Lrp},
    {"nrm", ShaderOp::Nrm},   {"pow", ShaderOp::Pow},   {"m4x4", ShaderOp::M4x4}, {"m4x3", ShaderOp::M4x3},
    {"m3x3", ShaderOp::M3x3}, {"m3x4", ShaderOp::M3x4}, {"m3x2", ShaderOp::M3x2},
};

// Refused by name: the form has no flow control, and the back ends run straight-line code.
const char* const kFlowControl[] = {
    "if", "ifc", "else", "endif", "loop", "endloop", "rep", "endrep", "break", "breakc",
    "breakp", "call", "callnz", "ret", "label", "setp",
};

// Names after "dcl_" with any trailing usage index removed: "dcl_texcoord3" looks up "texcoord".
struct UsageName { const char* name; ShaderUsage usage; };
const UsageName kUsages[] = {
    {"position", ShaderUsage::Position},   {"blendweight", ShaderUsage::BlendWeight},
    {"blendindices", ShaderUsage::BlendIndices}, {"normal", ShaderUsage::Normal},
    {"psize", ShaderUsage::PSize},         {"texcoord", ShaderUsage::TexCoord},
    {"tangent", ShaderUsage::Tangent},     {"binormal", ShaderUsage::Binormal},
    {"tessfactor", ShaderUsage::TessFactor}, {"positiont", ShaderUsage::PositionT},
    {"color", ShaderUsage::Color},         {"fog", ShaderUsage::Fog},
    {"depth", ShaderUsage::Depth},         {"sample", ShaderUsage::Sample},
};

// Operations that came with vs_2_0.
bool NewInVs20(ShaderOp op) {
    // These opcodes are refused when the version line was vs_1_1.
    return op == ShaderOp::Mova || op == ShaderOp::Abs || op == ShaderOp::Lrp || op == ShaderOp::Nrm ||
           op == ShaderOp::Pow;
}

const char* VersionName(ShaderVersion v) {
    switch (v) {
        case ShaderVersion::Vs11: return "vs_1_1";
        case ShaderVersion::Vs20: return "vs_2_0";
        case ShaderVersion::Vs2x: return "vs_2_x";
    }
    return "?";
}

// Only ASCII letters change case, so register names, mnemonics and suffixes are all matched in
// lower case.
std::string Lower(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

// An identifier starts with a letter or '_' and continues with letters, digits or '_', so "c12"
// reads as one word and the '[' of "c[" ends it.
bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// A register as written, before it is checked against the instruction and the version.
struct Operand {
    // Holds the operand from its start up to the next ',' and is quoted in every error about this
    // operand.
    std::string     text;  // as written, for messages
    ShaderReg       kind = ShaderReg::Temp;
    int             index = 0;
    bool            negate = false;
    // Holds 0 to 3 for a0.x to a0.w, or -1 when the register is addressed directly.
    int             relative = -1;  // a0 component of c[a0.? + N]
    bool            hasSuffix = false;
    std::string     suffix;  // letters after '.'
};

// One line's parser. Every failure records "line N: ..." and returns false.
class LineParser {
public:
    // The error pointer may be null; Fail then only returns false.
    LineParser(std::string_view line, int number, std::string* error)
        : m_line(line), m_number(number), m_error(error) {}

    // Every caller returns this false straight away, so the first message written is the one that
    // stays.
    bool Fail(const std::string& what) {
        if (m_error != nullptr) *m_error = "line " + std::to_string(m_number) + ": " + what;
        return false;
    }
    void SkipSpace() {
        while (m_pos < m_line.size() && std::isspace(static_cast<unsigned char>(m_line[m_pos]))) ++m_pos;
    }
    bool AtEnd() {
        SkipSpace();
        return m_pos >= m_line.size();
    }
    bool Accept(char c) {
        SkipSpace();
        if (m_pos < m_line.size() && m_line[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }
    // Returns an empty view, without moving, when the next character cannot start an identifier;
    // callers treat empty as "expected ...".
    std::string_view Ident() {
        SkipSpace();
        const size_t start = m_pos;
        if (m_pos < m_line.size() && IsIdentStart(m_line[m_pos])) {
            while (m_pos < m_line.size() && IsIdentChar(m_line[m_pos])) ++m_pos;
        }
        return m_line.substr(start, m_pos - start);
    }
    // The rest of the operand, for messages.
    std::string_view Around(size_t start) const {
        // Trims spaces at both ends, so " -c[a0.x + 2] , r1" quotes as "-c[a0.x + 2]".
        size_t end = start;
        while (end < m_line.size() && m_line[end] != ',') ++end;
        std::string_view s = m_line.substr(start, end - start);
        while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
        while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
        return s;
    }
    // Values above 100000 are refused, which keeps the sums in Bracket and the int conversion from
    // overflowing; the caller handles a leading '-' itself.
    bool Integer(int* value) {
        SkipSpace();
        const char* first = m_line.data() + m_pos;
        const char* last = m_line.data() + m_line.size();
        long v = 0;
        auto [ptr, ec] = std::from_chars(first, last, v);
        if (ec != std::errc() || ptr == first || v > 100000) return false;
        m_pos += static_cast<size_t>(ptr - first);
        *value = static_cast<int>(v);
        return true;
    }
    // A leading '+' is skipped, because std::from_chars does not accept it; Define handles '-'
    // before calling.
    bool Float(float* value) {
        SkipSpace();
        const char* first = m_line.data() + m_pos;
        const char* last = m_line.data() + m_line.size();
        if (first < last && *first == '+') ++first;
        auto [ptr, ec] = std::from_chars(first, last, *value);
        if (ec != std::errc() || ptr == first) return false;
        m_pos = static_cast<size_t>(ptr - m_line.data());
        return true;
    }

    // c[a0.x + N], c[N], c[1 + 5]: integer terms summed, at most one a0 term, added.
    bool Bracket(Operand* o) {
        // Trace of c[a0.x + 4 - 1]: the first term sets relative to 0, then sum is 4 and then 3,
        // so index is 3. A subtracted a0 term, or a second one, is refused.
        int sum = 0;
        bool first = true;
        for (;;) {
            int sign = 1;
            if (!first) {
                if (Accept(']')) break;
                if (Accept('-')) {
                    sign = -1;
                } else if (!Accept('+')) {
                    return Fail("\"" + o->text + "\": expected '+', '-' or ']'");
                }
            } else if (Accept('-')) {
                sign = -1;
            }
            first = false;
            SkipSpace();
            if (m_pos < m_line.size() && IsIdentStart(m_line[m_pos])) {
                const std::string name = Lower(Ident());
                // Any name other than "a0." inside the brackets fails, and so do a0 without a
                // component and a0.xy.
                if (name != "a0" || !Accept('.')) return Fail("\"" + o->text + "\": only a0 may address constants");
                const std::string comp = Lower(Ident());
                const size_t at = comp.size() == 1 ? std::string("xyzw").find(comp[0]) : std::string::npos;
                if (at == std::string::npos) return Fail("\"" + o->text + "\": a0 takes one component");
                if (o->relative >= 0 || sign < 0) return Fail("\"" + o->text + "\": a0 may be added once");
                o->relative = static_cast<int>(at);
            } else {
                int v = 0;
                if (!Integer(&v)) return Fail("\"" + o->text + "\": expected a number or a0 inside the brackets");
                sum += sign * v;
                if (sum < -100000 || sum > 100000) return Fail("\"" + o->text + "\": offset out of range");
            }
        }
        o->index = sum;
        return true;
    }

    // With source set, a leading '-' sets negate. A destination also records a '-' here, and
    // Instruction refuses it later.
    bool Register(Operand* o, bool source) {
        SkipSpace();
        const size_t start = m_pos;
        // The text is captured before anything is consumed, so it covers a leading '-'.
        o->text = std::string(Around(start));
        if (source && Accept('-')) o->negate = true;
        const std::string name = Lower(Ident());
        if (name.empty()) return Fail("\"" + o->text + "\": expected a register");
        // The prefix must be followed only by digits: "r12" gives Temp 12, and "r" or "r1a" gives
        // false. Stopping once v passes 10000 keeps long digit runs from overflowing.
        auto numbered = [&](std::string_view prefix, ShaderReg kind) {
            if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return false;
            int v = 0;
            for (size_t i = prefix.size(); i < name.size(); ++i) {
                if (!std::isdigit(static_cast<unsigned char>(name[i])) || v > 10000) return false;
                v = v * 10 + (name[i] - '0');
            }
            o->kind = kind;
            o->index = v;
            return true;
        };
        // Only "c[" takes the bracket form. A plain "c5" falls through to the numbered check for
        // "c".
        if (name == "c" && Accept('[')) {
            o->kind = ShaderReg::Const;
            if (!Bracket(o)) return false;
        } else if (name == "opos") {
            o->kind = ShaderReg::OutPos;
        } else if (name == "ofog") {
            o->kind = ShaderReg::OutFog;
        } else if (name == "a0") {
            o->kind = ShaderReg::Address;
        } else if (!numbered("od", ShaderReg::OutColour) && !numbered("ot", ShaderReg::OutTexCoord) &&
                   !numbered("v", ShaderReg::Input) && !numbered("r", ShaderReg::Temp) &&
                   !numbered("c", ShaderReg::Const)) {
            return Fail("\"" + o->text + "\": unknown register");
        }
        // The letters after '.' are kept raw here; Dest reads them as a write mask and Source
        // reads them as a swizzle.
        if (Accept('.')) {
            o->hasSuffix = true;
            o->suffix = Lower(Ident());
            if (o->suffix.empty()) return Fail("\"" + o->text + "\": expected components after '.'");
        }
        return true;
    }

    // Public so that Assembler::Line and Instruction can quote the text at the current position in
    // their messages.
    size_t m_pos = 0;

private:
    std::string_view m_line;
    int              m_number;
    std::string*     m_error;
};

// Returns -1 for any other letter, which both mask and swizzle parsing report as an error.
int ComponentOf(char c) {
    switch (c) {
        case 'x': case 'r': return 0;
        case 'y': case 'g': return 1;
        case 'z': case 'b': return 2;
        case 'w': case 'a': return 3;
    }
    return -1;
}

// Everything the program so far has fixed, and the checks that depend on it.
class Assembler {
public:
    explicit Assembler(std::string* error) : m_error(error) {
        // -1 in every slot means no constant has been def'd yet.
        for (int& d : m_defined) d = -1;
    }

    bool Line(std::string_view line, int number);
    bool Finish(ShaderProgram* out);

private:
    bool Version(LineParser& p, const std::string& word);
    bool Declaration(LineParser& p, const std::string& word);
    bool Define(LineParser& p);
    bool Instruction(LineParser& p, const std::string& word, ShaderOp op);
    bool Dest(LineParser& p, const Operand& o, ShaderOp op, ShaderDest* d);
    bool Source(LineParser& p, const Operand& o, int rows, ShaderSource* s);
    // vs_1_1 and vs_2_0 both get 12 temporaries; only vs_2_x gets kShaderTemps.
    int  TempLimit() const { return m_program.version == ShaderVersion::Vs2x ? kShaderTemps : 12; }

    std::string*  m_error;
    bool          m_haveVersion = false;
    ShaderProgram m_program;
    // def'd constants: register -> immediate number, -1 for none.
    int           m_defined[kShaderConsts];
    bool          m_anyDefined = false;
    // m_anyDefined and m_anyRelative are both needed because Finish refuses a program that has
    // both.
    bool          m_anyRelative = false;
};

bool Assembler::Line(std::string_view line, int number) {
    // Comments: "//" and ';' to the end of the line.
    for (size_t i = 0; i < line.size(); ++i) {
        // A ';' or "//" cuts the line there, so "mov r0, v0 ; copy" parses as "mov r0, v0" and a
        // line holding only a comment is skipped.
        if (line[i] == ';' || (line[i] == '/' && i + 1 < line.size() && line[i + 1] == '/')) {
            line = line.substr(0, i);
            break;
        }
    }
    LineParser p(line, number, m_error);
    if (p.AtEnd()) return true;
    const std::string word = Lower(p.Ident());
    if (word.empty()) return p.Fail("\"" + std::string(p.Around(p.m_pos)) + "\": expected an instruction");
    // Until a version line has been read, every word that is not a version is an error, dcl and
    // def included.
    if (!m_haveVersion) return Version(p, word);
    // Every word starting with "dcl_" goes to Declaration, so "dcl_foo" fails there as an unknown
    // declaration rather than as an unknown instruction.
    if (word.rfind("dcl_", 0) == 0 || word == "dcl") return Declaration(p, word);
    if (word == "def") return Define(p);
    if (word == "vs_1_1" || word == "vs_2_0" || word == "vs_2_x") return p.Fail("\"" + word + "\": a second version line");
    for (const char* flow : kFlowControl) {
        if (word == flow) return p.Fail("\"" + word + "\": flow control is not supported");
    }
    for (const OpName& n : kOpNames) {
        if (word == n.name) return Instruction(p, word, n.op);
    }
    return p.Fail("\"" + word + "\": unknown instruction");
}

bool Assembler::Version(LineParser& p, const std::string& word) {
    if (word == "vs_1_1") {
        m_program.version = ShaderVersion::Vs11;
    } else if (word == "vs_2_0") {
        m_program.version = ShaderVersion::Vs20;
    } else if (word == "vs_2_x") {
        m_program.version = ShaderVersion::Vs2x;
    } else {
        return p.Fail("\"" + word + "\": expected the version vs_1_1, vs_2_0 or vs_2_x");
    }
    // Nothing may follow the version on its line.
    if (!p.AtEnd()) return p.Fail("\"" + word + "\": text after the version");
    m_haveVersion = true;
    return true;
}

bool Assembler::Declaration(LineParser& p, const std::string& word) {
    // dcl_<usage><index>, the index 0 when left out.
    std::string usage = word.size() > 4 ? word.substr(4) : std::string();
    int index = 0;
    size_t digits = usage.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(usage[digits - 1]))) --digits;
    // Up to two trailing digits form the index: "dcl_texcoord12" gives index 12, "dcl_texcoord123"
    // is refused, and any index above 15 is refused below.
    if (digits < usage.size()) {
        if (usage.size() - digits > 2) return p.Fail("\"" + word + "\": usage index out of range");
        index = std::stoi(usage.substr(digits));
        usage.resize(digits);
    }
    const UsageName* found = nullptr;
    for (const UsageName& u : kUsages) {
        if (usage == u.name) found = &u;
    }
    if (found == nullptr) return p.Fail("\"" + word + "\": unknown declaration");
    if (index > 15) return p.Fail("\"" + word + "\": usage index out of range");
    Operand o;
    if (!p.Register(&o, false)) return false;
    if (o.kind != ShaderReg::Input || o.negate) return p.Fail("\"" + o.text + "\": only inputs v0-v15 are declared");
    if (o.index >= kShaderInputs) return p.Fail("\"" + o.text + "\": no such register");
    if (!p.AtEnd()) return p.Fail("\"" + word + "\": text after the register");
    // A register may be declared only once, and so may a usage and index pair: "dcl_normal v1"
    // after "dcl_normal0 v2" fails because both mean normal 0.
    for (const ShaderInput& in : m_program.inputs) {
        if (in.reg == o.index) return p.Fail("\"" + o.text + "\": declared twice");
        if (in.usage == found->usage && in.usageIndex == index) return p.Fail("\"" + word + "\": declared twice");
    }
    m_program.inputs.push_back({found->usage, static_cast<uint8_t>(index), static_cast<uint8_t>(o.index)});
    return true;
}

// def cN, x, y, z, w: the values become an immediate, and direct reads of cN read it, so a
// defined register never takes a constant the application sends.
bool Assembler::Define(LineParser& p) {
    Operand o;
    if (!p.Register(&o, false)) return false;
    // Refuses c[a0.x], c[...] with an a0 term and "c4.x"; a plain bracket form such as c[4] is
    // accepted.
    if (o.kind != ShaderReg::Const || o.relative >= 0 || o.hasSuffix) {
        return p.Fail("\"" + o.text + "\": def takes a constant register");
    }
    if (o.index < 0 || o.index >= kShaderConsts) return p.Fail("\"" + o.text + "\": no such register");
    if (m_defined[o.index] >= 0) return p.Fail("\"" + o.text + "\": defined twice");
    ShaderVec4 v{};
    for (float& f : v) {
        if (!p.Accept(',')) return p.Fail("\"def\": takes a register and four numbers");
        // A sign may be written before each value, with spaces allowed between the sign and the
        // digits.
        const bool negative = p.Accept('-');
        if (!p.Float(&f)) return p.Fail("\"def\": takes a register and four numbers");
        if (negative) f = -f;
    }
    if (!p.AtEnd()) return p.Fail("\"def\": takes a register and four numbers");
    if (m_program.immediates.size() >= kShaderMaxImmediates) return p.Fail("\"def\": too many constants");
    // Only the table is filled here; code that reads this register still names it as a Const until
    // Finish rewrites it.
    m_defined[o.index] = static_cast<int>(m_program.immediates.size());
    m_program.immediates.push_back(v);
    m_anyDefined = true;
    return true;
}

// Checks that the destination can be written in this version and builds its write mask.
bool Assembler::Dest(LineParser& p, const Operand& o, ShaderOp op, ShaderDest* d) {
    const bool vs11 = m_program.version == ShaderVersion::Vs11;
    switch (o.kind) {
        case ShaderReg::Input:
        case ShaderReg::Const:
            return p.Fail("\"" + o.text + "\": cannot be written");
        case ShaderReg::Temp:
            if (o.index >= TempLimit()) {
                return p.Fail("\"" + o.text + "\": no such register in " + VersionName(m_program.version));
            }
            break;
        case ShaderReg::OutColour:
            if (o.index >= kShaderColours) return p.Fail("\"" + o.text + "\": no such register");
            break;
        case ShaderReg::OutTexCoord:
            if (o.index >= kShaderTexCoords) return p.Fail("\"" + o.text + "\": no such register");
            break;
        default:
            break;
    }
    uint8_t mask = kMaskAll;
    if (o.hasSuffix) {
        mask = 0;
        int last = -1;
        for (char c : o.suffix) {
            const int comp = ComponentOf(c);
            // Mask letters must be strictly increasing: ".xz" gives mask 5, while ".zx" and ".xx"
            // are refused.
            if (comp < 0 || comp <= last) return p.Fail("\"" + o.text + "\": bad write mask");
            mask = static_cast<uint8_t>(mask | 1 << comp);
            last = comp;
        }
    }
    // In vs_1_1, a0 is written by mov and only as a0.x (mask 1); later versions write it only with
    // mova, which may not write anything else.
    if (o.kind == ShaderReg::Address) {
        if (vs11 && op != ShaderOp::Mov) return p.Fail("\"" + o.text + "\": a0 is written only by mov in vs_1_1");
        if (!vs11 && op != ShaderOp::Mova) return p.Fail("\"" + o.text + "\": a0 is written only by mova");
        if (vs11 && mask != 1) return p.Fail("\"" + o.text + "\": only a0.x in vs_1_1");
    } else if (op == ShaderOp::Mova) {
        return p.Fail("\"" + o.text + "\": mova writes only a0");
    }
    // A matrix product writes one component per row.
    const int rows = ShaderOpMatrixRows(op);
    // m3x3 writes three rows, so mask 7 (.xyz); an explicit mask other than that fails, and no
    // mask at all is narrowed to it.
    if (rows > 0 && o.hasSuffix && mask != (1 << rows) - 1) {
        return p.Fail("\"" + o.text + "\": " + ShaderOpName(op) + " writes " + std::string("xyzw").substr(0, rows));
    }
    if (rows > 0) mask = static_cast<uint8_t>((1 << rows) - 1);
    d->kind = o.kind;
    d->index = static_cast<uint16_t>(o.index);
    d->mask = mask;
    return true;
}

// A matrix operand reads rows consecutive registers, so "m4x4 r0, v0, c4" checks c4 to c7 here and
// every input register in its span must have been declared.
bool Assembler::Source(LineParser& p, const Operand& o, int rows, ShaderSource* s) {
    const bool vs11 = m_program.version == ShaderVersion::Vs11;
    const int span = rows > 0 ? rows : 1;
    switch (o.kind) {
        case ShaderReg::Input:
            if (o.index + span > kShaderInputs) return p.Fail("\"" + o.text + "\": no such register");
            for (int r = o.index; r < o.index + span; ++r) {
                bool declared = false;
                for (const ShaderInput& in : m_program.inputs) declared = declared || in.reg == r;
                if (!declared) return p.Fail("\"" + o.text + "\": read but not declared");
            }
            break;
        case ShaderReg::Temp:
            if (o.index + span > TempLimit()) {
                return p.Fail("\"" + o.text + "\": no such register in " + VersionName(m_program.version));
            }
            break;
        case ShaderReg::Const:
            // For a relative read only the base offset is checked, because where the read lands
            // depends on a0 when the shader runs.
            if (o.relative >= 0) {
                if (vs11 && o.relative != 0) {
                    return p.Fail("\"" + o.text + "\": only a0.x in vs_1_1");
                }
                if (o.index < 0 || o.index >= kShaderConsts) {
                    return p.Fail("\"" + o.text + "\": offset outside c0-c255");
                }
            } else if (o.index < 0 || o.index + span > kShaderConsts) {
                return p.Fail("\"" + o.text + "\": no such register");
            }
            break;
        case ShaderReg::Address:
            return p.Fail("\"" + o.text + "\": a0 is read only as a relative address");
        default:
            return p.Fail("\"" + o.text + "\": an output cannot be read");
    }
    // Swizzle: one to four letters, the last repeated (.xy is .xyyy).
    uint8_t swizzle = kSwizzleIdentity;
    if (o.hasSuffix) {
        if (o.suffix.size() > 4) return p.Fail("\"" + o.text + "\": bad swizzle");
        int comps[4];
        for (size_t i = 0; i < 4; ++i) {
            // A short swizzle repeats its last letter: ".xy" gives x,y,y,y and ".w" gives w,w,w,w.
            // The suffix is never empty, so i = 0 always reads a letter.
            const int c = i < o.suffix.size() ? ComponentOf(o.suffix[i]) : comps[i - 1];
            if (c < 0) return p.Fail("\"" + o.text + "\": bad swizzle");
            comps[i] = c;
        }
        swizzle = ShaderSwizzle(comps[0], comps[1], comps[2], comps[3]);
    }
    s->kind = o.kind;
    s->index = static_cast<uint16_t>(o.index);
    s->swizzle = swizzle;
    s->negate = o.negate;
    s->relative = o.relative >= 0;
    s->relativeComponent = static_cast<uint8_t>(o.relative >= 0 ? o.relative : 0);
    return true;
}

// Builds one instruction: the version gate comes first, then the operand count, then the
// destination, then each source.
bool Assembler::Instruction(LineParser& p, const std::string& word, ShaderOp op) {
    if (m_program.version == ShaderVersion::Vs11 && NewInVs20(op)) {
        return p.Fail("\"" + word + "\" is not available in vs_1_1");
    }
    std::vector<Operand> operands;
    // Operands are read as long as commas follow, so the count is checked only after all of them
    // are parsed.
    do {
        Operand o;
        if (!p.Register(&o, true)) return false;
        operands.push_back(o);
    } while (p.Accept(','));
    if (!p.AtEnd()) return p.Fail("\"" + std::string(p.Around(p.m_pos)) + "\": unexpected text");
    const int sources = ShaderOpSources(op);
    if (static_cast<int>(operands.size()) != 1 + sources) {
        return p.Fail("\"" + word + "\" takes " + std::to_string(1 + sources) + " operands, found " +
                      std::to_string(operands.size()));
    }
    if (m_program.code.size() >= kShaderMaxInstructions) return p.Fail("more than 65535 instructions");
    ShaderInstruction ins;
    ins.op = op;
    if (operands[0].negate) return p.Fail("\"" + operands[0].text + "\": a destination is not negated");
    if (operands[0].relative >= 0) return p.Fail("\"" + operands[0].text + "\": cannot be written");
    if (!Dest(p, operands[0], op, &ins.dst)) return false;
    for (int s = 0; s < sources; ++s) {
        // Only the second source of a matrix op spans rows, for example the c4 of "m4x4 r0, v0,
        // c4"; the first is a single vector.
        const int rows = s == 1 ? ShaderOpMatrixRows(op) : 0;
        if (!Source(p, operands[1 + s], rows, &ins.src[s])) return false;
        if (ins.src[s].relative) m_anyRelative = true;
    }
    m_program.code.push_back(ins);
    return true;
}

// The def pass rewrites direct Const reads of def'd registers into Immediate reads before the
// whole program is validated.
bool Assembler::Finish(ShaderProgram* out) {
    if (!m_haveVersion) {
        if (m_error != nullptr) *m_error = "line 1: expected the version vs_1_1, vs_2_0 or vs_2_x";
        return false;
    }
    if (m_anyDefined) {
        // A relative read could land on a defined register, whose value lives only in the program.
        if (m_anyRelative) {
            if (m_error != nullptr) *m_error = "\"def\": not supported together with relative addressing";
            return false;
        }
        for (size_t at = 0; at < m_program.code.size(); ++at) {
            ShaderInstruction& ins = m_program.code[at];
            const int sources = ShaderOpSources(ins.op);
            for (int s = 0; s < sources; ++s) {
                ShaderSource& src = ins.src[s];
                if (src.kind != ShaderReg::Const) continue;
                // Trace for "def c4", "def c5", then "m3x2 r0, v0, c4": the immediates are 0 and
                // 1, both rows map to consecutive immediates, and the source becomes Immediate 0.
                // Had c5 been def'd before c4, the rows would map to 1 and 0, which are not
                // consecutive, and the -1000 forces the error.
                const int rows = s == 1 && ShaderOpMatrixRows(ins.op) > 0 ? ShaderOpMatrixRows(ins.op) : 1;
                const int first = m_defined[src.index];
                int definedRows = 0;
                for (int r = 0; r < rows; ++r) {
                    const int d = m_defined[src.index + r];
                    if (d >= 0) ++definedRows;
                    if (d >= 0 && d != first + r) definedRows = -1000;
                }
                // A read that touches no def'd register stays a sent constant.
                if (definedRows == 0) continue;
                if (definedRows != rows) {
                    if (m_error != nullptr) {
                        *m_error = "instruction " + std::to_string(at + 1) +
                                   ": matrix rows mix defined and sent constants";
                    }
                    return false;
                }
                src.kind = ShaderReg::Immediate;
                src.index = static_cast<uint16_t>(first);
            }
        }
    }
    std::string why;
    // ValidateShader makes the final check on the program as a whole; its message replaces any
    // "line N" form.
    if (!ValidateShader(m_program, &why)) {
        if (m_error != nullptr) *m_error = why;
        return false;
    }
    *out = std::move(m_program);
    return true;
}

}  // namespace

// Stops at the first failing line and leaves out unchanged; it is written only after Finish
// succeeds.
bool AssembleShaderText(const char* text, size_t length, ShaderProgram* out, std::string* error) {
    if (text == nullptr || out == nullptr) {
        if (error != nullptr) *error = "no text";
        return false;
    }
    // A NUL inside the given length ends the text early.
    const size_t end = strnlen(text, length);
    Assembler assembler(error);
    size_t pos = 0;
    int number = 0;
    while (pos < end) {
        ++number;
        const char* start = text + pos;
        const void* nl = std::memchr(start, '\n', end - pos);
        // Splits on '\n'; the last line may lack one, and a '\r' just before the '\n' is dropped
        // so CRLF text parses the same.
        const size_t lineLength = nl != nullptr ? static_cast<size_t>(static_cast<const char*>(nl) - start) : end - pos;
        pos += lineLength + (nl != nullptr ? 1 : 0);
        std::string_view line(start, lineLength);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // The limit is counted after the '\r' is dropped and before comments are stripped, so a
        // long trailing comment also fails.
        if (line.size() > kAssemblyMaxLine) {
            if (error != nullptr) *error = "line " + std::to_string(number) + ": longer than 1024 characters";
            return false;
        }
        if (!assembler.Line(line, number)) return false;
    }
    return assembler.Finish(out);
}

}  // namespace plat
