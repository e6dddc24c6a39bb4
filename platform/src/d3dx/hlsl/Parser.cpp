/*
 * Turns a token vector from the lexer into an hlsl::Module of structs, globals and function
 * definitions by recursive descent, stopping at the first error with a "line N: ..." message.
 * Parse builds one Parser. Its Module loop sends each top-level item to Struct, FunctionRest or
 * the global declarator loop, and skips techniques, samplers and textures. Function bodies go
 * through Block and Statement. Expressions descend Expression, Assignment, Ternary, BinaryLevel,
 * UnaryExpr, Postfix and Primary in rising precedence. The rules share a token cursor, a nesting
 * counter kept by Level, a latch that keeps only the first error, and the list of struct names
 * declared so far, so a struct must be declared before it can be used as a type.
 */
#include <algorithm>
#include <cctype>
#include <cstring>

#include "d3dx/hlsl/Ast.h"
#include "d3dx/hlsl/Lexer.h"

namespace plat::hlsl {
namespace {

// Statements the straight-line form cannot hold, refused by name.
const char* const kRefusedStatements[] = {"while", "do", "switch", "break", "continue", "discard", "goto",
                                          "case", "default"};

// Upper-cases byte by byte; the unsigned char cast keeps toupper defined for bytes above 127.
std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Holds a read-only view of the tokens. Every rule returns false on failure after Fail has
// recorded why, so callers only need to pass the false upward.
class Parser {
public:
    Parser(const std::vector<Token>& tokens, std::string* error) : m_t(tokens), m_error(error) {}

    bool Module(hlsl::Module* m);

private:
    // Reads past the end fall back to the last token, so lookahead never leaves the vector. Parse
    // refuses an empty vector because back() would then be undefined. Returned references stay
    // valid across Next, since the vector is never modified.
    const Token& Peek(size_t ahead = 0) const {
        const size_t i = m_pos + ahead;
        return i < m_t.size() ? m_t[i] : m_t.back();
    }
    const Token& Next() {
        const Token& t = Peek();
        // The cursor never moves beyond the last token, so repeated Next calls at the end keep
        // returning that token.
        if (m_pos < m_t.size() - 1) ++m_pos;
        return t;
    }
    // Compares the whole token text, so Is("<") is false for a "<=" token.
    bool Is(const char* punct, size_t ahead = 0) const {
        const Token& t = Peek(ahead);
        return t.kind == Tok::Punct && t.text == punct;
    }
    bool IsWord(const char* word, size_t ahead = 0) const {
        const Token& t = Peek(ahead);
        return t.kind == Tok::Ident && t.text == word;
    }
    bool Accept(const char* punct) {
        if (!Is(punct)) return false;
        Next();
        return true;
    }
    // Only the first failure writes the message, so errors reported while unwinding do not
    // overwrite the root cause. The line comes from the current token unless one is given. Always
    // returns false so a rule can end with return Fail(...).
    bool Fail(const std::string& what, int line = -1) {
        if (m_error != nullptr && !m_failed) {
            *m_error = "line " + std::to_string(line < 0 ? Peek().line : line) + ": " + what;
        }
        m_failed = true;
        return false;
    }
    // The message names the token actually found, or the end of the file.
    bool Expect(const char* punct) {
        if (Accept(punct)) return true;
        const Token& t = Peek();
        return Fail(std::string("expected '") + punct + "', found " +
                    (t.kind == Tok::End ? std::string("the end of the file") : "\"" + t.text + "\""));
    }
    // One level of nesting for as long as it lives; false once the limit is passed.
    struct Level {
        // Increments the shared depth even when it is over the limit. The destructor always
        // decrements it, so the counter returns to its previous value on every exit path,
        // including early returns on failure.
        explicit Level(Parser& p) : m_p(p), ok(++p.m_depth <= kMaxNesting) {
            if (!ok) p.Fail("nested more than 64 deep");
        }
        ~Level() { --m_p.m_depth; }
        Parser& m_p;
        bool    ok;
    };

    bool IsTypeName(size_t ahead = 0) const;
    bool Type(TypeSpec* t);
    bool Modifiers(VarDecl* d);
    bool SkipBalanced(const char* open, const char* close);
    bool SkipDeclaration();
    bool Semantic(VarDecl* d);
    bool Declarator(VarDecl* d, bool global);
    bool Struct(hlsl::Module* m);
    bool FunctionRest(hlsl::Module* m, const TypeSpec& ret, const std::string& name, int line);
    bool Statement(StmtPtr* out);
    bool Block(StmtPtr* out);
    bool DeclStatement(StmtPtr* out);

    // Records the depth of a node just built from its children; false past the bound.
    bool Made(Expr& e) {
        // With children of depth 2 and 5, the node gets at least 6; a node with no children keeps
        // the depth it was created with.
        for (const ExprPtr& a : e.args) e.depth = std::max(e.depth, a->depth + 1);
        if (e.depth > kMaxExpressionDepth) return Fail("expression nested too deep", e.line);
        return true;
    }

    bool Expression(ExprPtr* out);
    bool Assignment(ExprPtr* out);
    bool Ternary(ExprPtr* out);
    bool BinaryLevel(ExprPtr* out, int level);
    bool UnaryExpr(ExprPtr* out);
    bool Postfix(ExprPtr* out);
    bool Primary(ExprPtr* out);
    bool Arguments(std::vector<ExprPtr>* args);

    // Borrowed from the caller of Parse, so the Parser must not outlive that vector.
    const std::vector<Token>& m_t;
    std::string*              m_error;
    // Index of the current token; it never exceeds m_t.size() - 1.
    size_t                    m_pos = 0;
    // Count of live Level guards, compared against kMaxNesting.
    int                       m_depth = 0;
    // Set by the first Fail; Module returns its negation.
    bool                      m_failed = false;
    // Names of structs declared so far, in order. IsTypeName and Type consult it, so a struct only
    // counts as a type after its declaration.
    std::vector<std::string>  m_structs;
};

// Matches the name against each base by prefix, then accepts no suffix, one size digit 1-4 for a
// vector, or RxC for a matrix. For example, "float3" gives rows 1, cols 3, and "half2x4" gives
// Float with rows 2, cols 4. The first matching prefix decides, so "floatx" is false without
// trying later bases. t is written on any prefix match, even when false is returned, and void
// takes no size suffix.
bool ParseScalarType(const std::string& name, TypeSpec* t) {
    struct BaseName { const char* name; Base base; };
    const BaseName kBases[] = {{"float", Base::Float}, {"half", Base::Float}, {"int", Base::Int},
                               {"uint", Base::Int},    {"bool", Base::Bool},  {"void", Base::Void}};
    for (const BaseName& b : kBases) {
        const size_t n = std::strlen(b.name);
        if (name.compare(0, n, b.name) != 0) continue;
        const std::string rest = name.substr(n);
        t->base = b.base;
        t->rows = 1;
        t->cols = 1;
        if (rest.empty()) return true;
        if (b.base == Base::Void) return false;
        if (rest.size() == 1 && rest[0] >= '1' && rest[0] <= '4') {
            t->cols = rest[0] - '0';
            return true;
        }
        if (rest.size() == 3 && rest[0] >= '1' && rest[0] <= '4' && rest[1] == 'x' && rest[2] >= '1' && rest[2] <= '4') {
            t->rows = rest[0] - '0';
            t->cols = rest[2] - '0';
            return true;
        }
        return false;
    }
    return false;
}

// Lookahead only: consumes nothing and uses a scratch TypeSpec, so no caller state changes.
bool Parser::IsTypeName(size_t ahead) const {
    const Token& t = Peek(ahead);
    if (t.kind != Tok::Ident) return false;
    TypeSpec spec;
    if (ParseScalarType(t.text, &spec)) return true;
    for (const std::string& s : m_structs) {
        if (s == t.text) return true;
    }
    return false;
}

// Tries scalar, vector and matrix names first, then declared struct names, and consumes the name
// only on success. Names starting with double get their own message.
bool Parser::Type(TypeSpec* t) {
    const Token& name = Peek();
    if (name.kind != Tok::Ident) return Fail("expected a type");
    if (ParseScalarType(name.text, t)) {
        Next();
        return true;
    }
    for (const std::string& s : m_structs) {
        if (s == name.text) {
            t->base = Base::Struct;
            t->structName = s;
            Next();
            return true;
        }
    }
    if (name.text == "double" || name.text.rfind("double", 0) == 0) return Fail("\"" + name.text + "\": double is not supported");
    return Fail("\"" + name.text + "\": unknown type");
}

// Consumes qualifiers in any order until another word or a non-identifier appears, leaving that
// token for Type. Later words override earlier ones: "in out" ends with isIn false and isOut true,
// while "out in" leaves both set. Parameters and globals run this both before and after the type,
// so "float const x" is also accepted.
bool Parser::Modifiers(VarDecl* d) {
    for (;;) {
        const Token& t = Peek();
        if (t.kind != Tok::Ident) return true;
        if (t.text == "static") {
            d->isStatic = true;
        } else if (t.text == "const") {
            d->isConst = true;
        } else if (t.text == "uniform" || t.text == "extern") {
            d->isUniform = true;
        } else if (t.text == "row_major") {
            d->type.rowMajor = true;
        } else if (t.text == "column_major") {
            d->type.rowMajor = false;
        } else if (t.text == "in") {
            d->isIn = true;
        } else if (t.text == "out") {
            d->isOut = true;
            d->isIn = false;
        } else if (t.text == "inout") {
            d->isOut = true;
            d->isIn = true;
        } else if (t.text == "volatile" || t.text == "shared" || t.text == "precise") {
            return Fail("\"" + t.text + "\" is not supported");
        } else {
            return true;
        }
        Next();
    }
}

// Requires the opening token, then counts nested pairs of the same kind until depth returns to
// zero, consuming the closer. For "< a < b > >" the depth goes 1, 2, 1, 0. Reaching the end of the
// tokens first fails.
bool Parser::SkipBalanced(const char* open, const char* close) {
    if (!Expect(open)) return false;
    int depth = 1;
    while (depth > 0) {
        const Token& t = Next();
        if (t.kind == Tok::End) return Fail(std::string("'") + open + "' not closed");
        if (t.kind == Tok::Punct && t.text == open) ++depth;
        if (t.kind == Tok::Punct && t.text == close) --depth;
    }
    return true;
}

// Samplers and textures serve only pixel programs here: their declarations are skipped whole.
bool Parser::SkipDeclaration() {
    // Consumes up to and including the first ';' outside braces. Brace groups are skipped whole,
    // so semicolons inside a sampler's state block do not end the declaration early.
    while (!Is(";")) {
        if (Peek().kind == Tok::End) return Fail("expected ';'");
        if (Is("{")) {
            if (!SkipBalanced("{", "}")) return false;
        } else {
            Next();
        }
    }
    Next();
    return true;
}

// Handles any number of ':' clauses. A register(cN) sets reg, and any other word becomes the
// semantic in upper case, so "position" is stored as "POSITION" and a later semantic replaces an
// earlier one.
bool Parser::Semantic(VarDecl* d) {
    while (Accept(":")) {
        const Token& t = Next();
        if (t.kind != Tok::Ident) return Fail("expected a semantic or register after ':'");
        if (t.text == "register") {
            if (!Expect("(")) return false;
            const Token& r = Next();
            // The register token must be at least two characters and start with c or C; "c12"
            // gives n = 12, while "c", "b3" or "c1x" fail.
            const bool isC = r.kind == Tok::Ident && r.text.size() > 1 && (r.text[0] == 'c' || r.text[0] == 'C');
            int n = 0;
            bool digits = isC;
            for (size_t i = 1; isC && i < r.text.size(); ++i) {
                // Checking n before the next multiply keeps it within int range: the largest value
                // reached is 100000 * 10 + 9.
                if (!std::isdigit(static_cast<unsigned char>(r.text[i])) || n > 100000) {
                    digits = false;
                    break;
                }
                n = n * 10 + (r.text[i] - '0');
            }
            if (!digits) return Fail("\"register(" + r.text + ")\": only constant registers cN are supported", r.line);
            d->reg = n;
            if (!Expect(")")) return false;
        } else {
            d->semantic = Upper(t.text);
        }
    }
    if (Is("<")) return SkipBalanced("<", ">");  // annotations
    return true;
}

// Reads, in order, the name, an optional [size], the semantics and an optional initializer.
bool Parser::Declarator(VarDecl* d, bool global) {
    const Token& name = Next();
    if (name.kind != Tok::Ident) return Fail("expected a name");
    d->name = name.text;
    d->line = name.line;
    if (Accept("[")) {
        const Token& n = Next();
        // The size must be an integer literal, so "[0]", "[2.0]" or a named constant fail,
        // reported at the size token's line.
        if (n.kind != Tok::Number || n.isFloat || n.number < 1 || n.number > 65536) {
            return Fail("\"" + d->name + "\": array sizes are whole numbers from 1 to 65536", n.line);
        }
        d->arraySize = static_cast<int>(n.number);
        if (!Expect("]")) return false;
    }
    if (!Semantic(d)) return false;
    if (Accept("=")) {
        // The initializer is parsed at ternary level, below assignment and comma, so in "float a =
        // 1, b = 2;" the comma ends a's initializer and starts the next declarator.
        if (!Ternary(&d->init)) return false;
    }
    (void)global;
    return true;
}

// Builds a StructDecl from "struct Name { members };" and requires the ';' after the closing
// brace.
bool Parser::Struct(hlsl::Module* m) {
    Next();  // struct
    const Token& name = Next();
    if (name.kind != Tok::Ident) return Fail("expected a struct name");
    StructDecl s;
    s.name = name.text;
    // The name is registered before the body is parsed, and it stays registered even if the struct
    // later fails.
    m_structs.push_back(s.name);
    if (!Expect("{")) return false;
    while (!Accept("}")) {
        if (Peek().kind == Tok::End) return Fail("struct \"" + s.name + "\" not closed");
        VarDecl base;
        // Each member line shares one type across its comma-separated declarators. Only the type
        // is copied into each member, so qualifiers other than row_major and column_major do not
        // reach the members.
        if (!Modifiers(&base) || !Type(&base.type)) return false;
        do {
            VarDecl d;
            d.type = base.type;
            if (!Declarator(&d, false)) return false;
            if (d.init) return Fail("\"" + d.name + "\": struct members take no initial value", d.line);
            s.members.push_back(std::move(d));
        } while (Accept(","));
        if (!Expect(";")) return false;
    }
    if (!Expect(";")) return false;
    m->structs.push_back(std::move(s));
    return true;
}

// Called with the cursor on '(' after the return type and name have been consumed.
bool Parser::FunctionRest(hlsl::Module* m, const TypeSpec& ret, const std::string& name, int line) {
    Function f;
    f.ret = ret;
    f.name = name;
    f.line = line;
    if (!Expect("(")) return false;
    if (!Is(")")) {
        // "(void)" counts as an empty parameter list only when ')' follows directly.
        if (IsWord("void") && Is(")", 1)) {
            Next();
        } else {
            do {
                VarDecl p;
                if (!Modifiers(&p) || !Type(&p.type) || !Modifiers(&p)) return false;
                if (!Declarator(&p, false)) return false;
                f.params.push_back(std::move(p));
            } while (Accept(","));
        }
    }
    if (!Expect(")")) return false;
    VarDecl sem;
    // The return semantic is read through a scratch declaration, so any register given there is
    // dropped.
    if (!Semantic(&sem)) return false;
    f.semantic = sem.semantic;
    // A prototype ending in ';' is accepted but adds nothing to the module; only definitions with
    // a body are kept.
    if (Accept(";")) return true;  // a declaration only
    if (!Block(&f.body)) return false;
    m->functions.push_back(std::move(f));
    return true;
}

// Dispatches on the first word of each top-level item until the end token; each branch either
// consumes its whole item or fails.
bool Parser::Module(hlsl::Module* m) {
    while (Peek().kind != Tok::End) {
        const Token& t = Peek();
        if (t.kind == Tok::Punct && t.text == ";") {
            Next();
            continue;
        }
        if (t.kind != Tok::Ident) return Fail("\"" + t.text + "\": expected a declaration");
        if (t.text == "struct") {
            if (!Struct(m)) return false;
            continue;
        }
        // Techniques are skipped entirely: the keyword, an optional name, an optional annotation
        // and the braced body.
        if (t.text == "technique" || t.text == "technique9" || t.text == "technique10") {
            Next();
            if (Peek().kind == Tok::Ident) Next();
            if (Is("<") && !SkipBalanced("<", ">")) return false;
            if (!SkipBalanced("{", "}")) return false;
            continue;
        }
        // Prefix matching catches sampler and texture type names such as sampler2D or Texture2D.
        if (t.text.rfind("sampler", 0) == 0 || t.text.rfind("texture", 0) == 0 || t.text.rfind("Texture", 0) == 0) {
            if (!SkipDeclaration()) return false;
            continue;
        }
        if (t.text == "typedef" || t.text == "cbuffer" || t.text == "namespace" || t.text == "interface" ||
            t.text == "class") {
            return Fail("\"" + t.text + "\" is not supported");
        }
        VarDecl base;
        if (!Modifiers(&base) || !Type(&base.type) || !Modifiers(&base)) return false;
        const Token& name = Peek();
        // An identifier followed by '(' directly after the type makes this a function; otherwise
        // it is one or more global variables.
        if (name.kind == Tok::Ident && Is("(", 1)) {
            Next();
            if (!FunctionRest(m, base.type, name.text, name.line)) return false;
            continue;
        }
        // Each declarator gets the shared type and the static, const and uniform flags; in, out
        // and inout are not copied to globals.
        do {
            VarDecl d;
            d.type = base.type;
            d.isStatic = base.isStatic;
            d.isConst = base.isConst;
            d.isUniform = base.isUniform;
            if (!Declarator(&d, true)) return false;
            m->globals.push_back(std::move(d));
        } while (Accept(","));
        if (!Expect(";")) return false;
    }
    return !m_failed;
}

// The Level guard lives until the block returns, so each open block counts toward the nesting
// limit while its statements are parsed.
bool Parser::Block(StmtPtr* out) {
    const int line = Peek().line;
    if (!Expect("{")) return false;
    Level level(*this);
    if (!level.ok) return false;
    auto block = std::make_unique<Stmt>();
    block->kind = Stmt::Kind::Block;
    block->line = line;
    while (!Accept("}")) {
        // Reports the line of the opening brace, not the end of the file.
        if (Peek().kind == Tok::End) return Fail("block not closed", line);
        StmtPtr s;
        if (!Statement(&s)) return false;
        block->body.push_back(std::move(s));
    }
    *out = std::move(block);
    return true;
}

// Parses qualifiers, a type and comma-separated declarators without consuming the closing ';',
// which Statement and the for header each expect themselves. uniform is not copied to local
// declarations.
bool Parser::DeclStatement(StmtPtr* out) {
    auto s = std::make_unique<Stmt>();
    s->kind = Stmt::Kind::Decl;
    s->line = Peek().line;
    VarDecl base;
    if (!Modifiers(&base) || !Type(&base.type)) return false;
    do {
        VarDecl d;
        d.type = base.type;
        d.isStatic = base.isStatic;
        d.isConst = base.isConst;
        if (!Declarator(&d, false)) return false;
        s->decls.push_back(std::move(d));
    } while (Accept(","));
    *out = std::move(s);
    return true;
}

// Every form that starts with an identifier holds a Level while it parses, so nested if and for
// chains count toward the nesting limit. A statement not starting with an identifier, such as
// "++i;" or "(a) = b;", is parsed as an expression statement.
bool Parser::Statement(StmtPtr* out) {
    while (Is("[")) {  // attributes such as [unroll]: every loop is unrolled anyway
        if (!SkipBalanced("[", "]")) return false;
    }
    const Token& t = Peek();
    const int line = t.line;
    if (t.kind == Tok::Punct && t.text == "{") return Block(out);
    auto s = std::make_unique<Stmt>();
    s->line = line;
    if (t.kind == Tok::Punct && t.text == ";") {
        Next();
        s->kind = Stmt::Kind::Empty;
        *out = std::move(s);
        return true;
    }
    if (t.kind == Tok::Ident) {
        for (const char* refused : kRefusedStatements) {
            if (t.text == refused) return Fail("\"" + t.text + "\" is not supported");
        }
        Level level(*this);
        if (!level.ok) return false;
        if (t.text == "if") {
            Next();
            s->kind = Stmt::Kind::If;
            // An else binds to the nearest if, because the inner Statement checks for it before
            // the outer one sees it.
            if (!Expect("(") || !Expression(&s->expr) || !Expect(")") || !Statement(&s->then)) return false;
            if (IsWord("else")) {
                Next();
                if (!Statement(&s->otherwise)) return false;
            }
        } else if (t.text == "for") {
            Next();
            s->kind = Stmt::Kind::For;
            if (!Expect("(")) return false;
            // The initializer is a declaration when it starts with a type name, const or static;
            // otherwise it is an expression, or nothing before ';'. The condition and step are
            // optional too, so "for (;;)" leaves init, expr and step null.
            if (IsTypeName() || IsWord("const") || IsWord("static")) {
                if (!DeclStatement(&s->init)) return false;
            } else if (!Is(";")) {
                auto init = std::make_unique<Stmt>();
                init->kind = Stmt::Kind::Expr;
                init->line = line;
                if (!Expression(&init->expr)) return false;
                s->init = std::move(init);
            }
            if (!Expect(";")) return false;
            if (!Is(";") && !Expression(&s->expr)) return false;
            if (!Expect(";")) return false;
            if (!Is(")") && !Expression(&s->step)) return false;
            if (!Expect(")") || !Statement(&s->then)) return false;
        } else if (t.text == "return") {
            Next();
            s->kind = Stmt::Kind::Return;
            if (!Is(";") && !Expression(&s->expr)) return false;
            if (!Expect(";")) return false;
        } else if (IsTypeName() || t.text == "const" || t.text == "static") {
            // DeclStatement replaces s with its own Decl node, including that node's line.
            if (!DeclStatement(&s) || !Expect(";")) return false;
        } else {
            s->kind = Stmt::Kind::Expr;
            if (!Expression(&s->expr) || !Expect(";")) return false;
        }
        *out = std::move(s);
        return true;
    }
    s->kind = Stmt::Kind::Expr;
    if (!Expression(&s->expr) || !Expect(";")) return false;
    *out = std::move(s);
    return true;
}

// The comma is refused here rather than parsed, because argument lists and initializer lists call
// Assignment directly and handle their commas themselves.
bool Parser::Expression(ExprPtr* out) {
    if (!Assignment(out)) return false;
    if (Is(",")) return Fail("the comma operator is not supported");
    return true;
}

// Assignment is right-associative: "a = b += c" becomes Assign(=, a, Assign(+=, b, c)) because the
// right side recurses into Assignment. The left side is any ternary; whether it can be assigned to
// is not checked here.
bool Parser::Assignment(ExprPtr* out) {
    ExprPtr left;
    if (!Ternary(&left)) return false;
    const char* const kOps[] = {"=", "+=", "-=", "*=", "/="};
    for (const char* op : kOps) {
        if (Is(op)) {
            const int line = Next().line;
            auto e = std::make_unique<Expr>();
            e->kind = Expr::Kind::Assign;
            e->line = line;
            e->text = op;
            e->args.push_back(std::move(left));
            // Each chained assignment adds a nesting level, which bounds the recursion for long
            // chains like "a = b = c = ...".
            Level level(*this);
            ExprPtr right;
            if (!level.ok || !Assignment(&right)) return false;
            e->args.push_back(std::move(right));
            if (!Made(*e)) return false;
            *out = std::move(e);
            return true;
        }
    }
    *out = std::move(left);
    return true;
}

// The middle operand allows an assignment but the last allows only a ternary, so "a ? b : c ? d :
// e" nests to the right as Ternary(a, b, Ternary(c, d, e)).
bool Parser::Ternary(ExprPtr* out) {
    ExprPtr cond;
    if (!BinaryLevel(&cond, 0)) return false;
    if (!Is("?")) {
        *out = std::move(cond);
        return true;
    }
    Level level(*this);
    if (!level.ok) return false;
    const int line = Next().line;
    auto e = std::make_unique<Expr>();
    e->kind = Expr::Kind::Ternary;
    e->line = line;
    e->args.push_back(std::move(cond));
    ExprPtr a, b;
    if (!Assignment(&a) || !Expect(":") || !Ternary(&b)) return false;
    e->args.push_back(std::move(a));
    e->args.push_back(std::move(b));
    if (!Made(*e)) return false;
    *out = std::move(e);
    return true;
}

// Precedence climbing over six tables, from || at level 0 to multiplicative at level 5, with level
// 6 falling through to UnaryExpr. Each level loops, so operators associate to the left: "a - b -
// c" builds Binary(-, Binary(-, a, b), c). In "a + b * c" the right side of + is parsed at level
// 5, giving a + (b * c). Operators in no table, such as & or <<, end the expression.
bool Parser::BinaryLevel(ExprPtr* out, int level) {
    static const std::vector<std::vector<const char*>> kLevels = {
        {"||"}, {"&&"}, {"==", "!="}, {"<", ">", "<=", ">="}, {"+", "-"}, {"*", "/", "%"},
    };
    if (level == static_cast<int>(kLevels.size())) return UnaryExpr(out);
    ExprPtr left;
    if (!BinaryLevel(&left, level + 1)) return false;
    for (;;) {
        const char* found = nullptr;
        for (const char* op : kLevels[level]) {
            if (Is(op)) found = op;
        }
        if (found == nullptr) break;
        const int line = Next().line;
        auto e = std::make_unique<Expr>();
        e->kind = Expr::Kind::Binary;
        e->line = line;
        e->text = found;
        e->args.push_back(std::move(left));
        ExprPtr right;
        if (!BinaryLevel(&right, level + 1)) return false;
        e->args.push_back(std::move(right));
        if (!Made(*e)) return false;
        left = std::move(e);
    }
    *out = std::move(left);
    return true;
}

// Takes a Level on every call, so each parenthesised group, whose parse passes through here again,
// adds to the nesting count. Prefix operators recurse, so "- -x" gives Unary(-, Unary(-, x)).
bool Parser::UnaryExpr(ExprPtr* out) {
    const Token& t = Peek();
    Level level(*this);
    if (!level.ok) return false;
    if (t.kind == Tok::Punct && (t.text == "-" || t.text == "+" || t.text == "!" || t.text == "++" || t.text == "--")) {
        Next();
        auto e = std::make_unique<Expr>();
        e->kind = Expr::Kind::Unary;
        e->line = t.line;
        e->text = t.text;
        ExprPtr operand;
        if (!UnaryExpr(&operand)) return false;
        e->args.push_back(std::move(operand));
        if (!Made(*e)) return false;
        *out = std::move(e);
    } else if (t.kind == Tok::Punct && t.text == "(" && IsTypeName(1) && Is(")", 2)) {
        // A cast: (float3)x.
        Next();
        // A cast takes only a single-word type between the parentheses and binds tighter than any
        // binary operator. "(float)a + b" casts only a, building a Construct node with one
        // argument.
        auto e = std::make_unique<Expr>();
        e->kind = Expr::Kind::Construct;
        e->line = t.line;
        if (!Type(&e->type) || !Expect(")")) return false;
        ExprPtr operand;
        if (!UnaryExpr(&operand)) return false;
        e->args.push_back(std::move(operand));
        if (!Made(*e)) return false;
        *out = std::move(e);
    } else if (!Postfix(out)) {
        return false;
    }
    return true;
}

// An empty list "()" is allowed. Each argument is an Assignment, so commas separate arguments, and
// a trailing comma fails.
bool Parser::Arguments(std::vector<ExprPtr>* args) {
    if (!Expect("(")) return false;
    if (Accept(")")) return true;
    do {
        ExprPtr a;
        if (!Assignment(&a)) return false;
        args->push_back(std::move(a));
    } while (Accept(","));
    return Expect(")");
}

// Applies member access, indexing and postfix ++ or -- left to right. "a.b[2].x" becomes Member x
// of Index of (Member b of a) by 2.
bool Parser::Postfix(ExprPtr* out) {
    ExprPtr e;
    if (!Primary(&e)) return false;
    int depth = 0;
    for (;;) {
        if (Is(".")) {
            const int line = Next().line;
            const Token& name = Next();
            if (name.kind != Tok::Ident) return Fail("expected a member or swizzle after '.'", line);
            auto m = std::make_unique<Expr>();
            m->kind = Expr::Kind::Member;
            m->line = line;
            m->text = name.text;
            m->args.push_back(std::move(e));
            e = std::move(m);
        } else if (Is("[")) {
            const int line = Next().line;
            auto m = std::make_unique<Expr>();
            m->kind = Expr::Kind::Index;
            m->line = line;
            m->args.push_back(std::move(e));
            ExprPtr index;
            if (!Expression(&index) || !Expect("]")) return false;
            m->args.push_back(std::move(index));
            e = std::move(m);
        } else if (Is("++") || Is("--")) {
            const Token& op = Next();
            auto m = std::make_unique<Expr>();
            m->kind = Expr::Kind::Postfix;
            m->line = op.line;
            m->text = op.text;
            m->args.push_back(std::move(e));
            e = std::move(m);
        } else {
            break;
        }
        // The chain length is capped separately from m_depth, since this loop nests nodes without
        // recursing.
        if (++depth > kMaxNesting) return Fail("nested more than 64 deep");
        if (!Made(*e)) return false;
    }
    *out = std::move(e);
    return true;
}

// Builds one leaf or bracketed node: a number, a parenthesised expression, a braced initializer
// list, true or false, a constructor, a call, or a name.
bool Parser::Primary(ExprPtr* out) {
    const Token& t = Peek();
    auto e = std::make_unique<Expr>();
    e->line = t.line;
    if (t.kind == Tok::Number) {
        Next();
        e->kind = Expr::Kind::Number;
        e->number = t.number;
        e->text = t.text;
    } else if (t.kind == Tok::Punct && t.text == "(") {
        Next();
        // Parentheses leave no node of their own; the inner expression is returned as it is,
        // already depth-checked.
        if (!Expression(out)) return false;
        return Expect(")");
    } else if (t.kind == Tok::Punct && t.text == "{") {
        Next();
        e->kind = Expr::Kind::InitList;
        if (!Accept("}")) {
            do {
                // Breaking on '}' after a comma accepts "{1, 2,}" as two elements.
                if (Is("}")) break;  // a trailing comma
                ExprPtr a;
                if (!Assignment(&a)) return false;
                e->args.push_back(std::move(a));
            } while (Accept(","));
            if (!Expect("}")) return false;
        }
    } else if (t.kind == Tok::Ident && (t.text == "true" || t.text == "false")) {
        Next();
        e->kind = Expr::Kind::Number;
        // true and false become the numbers 1 and 0 but keep their text.
        e->number = t.text == "true" ? 1 : 0;
        e->text = t.text;
    } else if (t.kind == Tok::Ident && IsTypeName() && Is("(", 1)) {
        // A type name followed by '(' is a constructor such as "float3(1, 2, 3)": Type consumes
        // the name and Arguments the list. Any other identifier before '(' is a call.
        e->kind = Expr::Kind::Construct;
        if (!Type(&e->type) || !Arguments(&e->args)) return false;
    } else if (t.kind == Tok::Ident && Is("(", 1)) {
        Next();
        e->kind = Expr::Kind::Call;
        e->text = t.text;
        if (!Arguments(&e->args)) return false;
    } else if (t.kind == Tok::Ident) {
        Next();
        e->kind = Expr::Kind::Name;
        e->text = t.text;
    } else {
        return Fail(t.kind == Tok::End ? std::string("unexpected end of the file") : "\"" + t.text + "\": expected an expression");
    }
    if (!Made(*e)) return false;
    *out = std::move(e);
    return true;
}

}  // namespace

// Rejects an empty token vector before the parser can read its back(). On success out holds the
// parsed declarations; on failure error, when not null, holds the first message.
bool Parse(const std::vector<Token>& tokens, Module* out, std::string* error) {
    if (tokens.empty()) {
        if (error != nullptr) *error = "no tokens";
        return false;
    }
    Parser p(tokens, error);
    return p.Module(out);
}

}  // namespace plat::hlsl
