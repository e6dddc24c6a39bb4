// The parsed HLSL subset: globals, structs and functions, with statements and expressions as
// written. Checking and code generation happen in the lowering.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace plat::hlsl {

enum class Base { Void, Float, Int, Bool, Struct };

struct TypeSpec {
    Base        base = Base::Float;
    int         rows = 1;  // matrices: floatRxC; vectors are 1 x N
    int         cols = 1;
    bool        rowMajor = false;
    std::string structName;
    bool IsMatrix() const { return rows > 1; }
};

struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

struct Expr {
    enum class Kind {
        Number,     // number
        Name,       // text
        Member,     // args[0] . text
        Index,      // args[0] [ args[1] ]
        Call,       // text ( args )
        Construct,  // type ( args ), also (type) cast with one argument
        InitList,   // { args }
        Unary,      // text args[0]: "-", "+", "!", "++", "--"
        Postfix,    // args[0] text: "++", "--"
        Binary,     // args[0] text args[1]
        Assign,     // args[0] text args[1]: "=", "+=", ...
        Ternary,    // args[0] ? args[1] : args[2]
    };
    Kind                 kind = Kind::Number;
    int                  line = 0;
    std::string          text;
    double               number = 0;
    TypeSpec             type;  // Construct
    std::vector<ExprPtr> args;
    int                  depth = 1;  // of the tree below and including this node
};

struct VarDecl {
    TypeSpec    type;
    std::string name;
    int         arraySize = -1;  // -1 not an array
    std::string semantic;        // as written, upper-cased ("TEXCOORD0")
    int         reg = -1;        // register(cN)
    bool        isStatic = false;
    bool        isConst = false;
    bool        isUniform = false;
    bool        isOut = false;   // out or inout parameter
    bool        isIn = true;
    ExprPtr     init;
    int         line = 0;
};

struct Stmt;
using StmtPtr = std::unique_ptr<Stmt>;

struct Stmt {
    enum class Kind { Block, Decl, Expr, If, For, Return, Empty };
    Kind                 kind = Kind::Empty;
    int                  line = 0;
    std::vector<StmtPtr> body;   // Block
    std::vector<VarDecl> decls;  // Decl (float a, b = 1;)
    ExprPtr              expr;   // Expr, Return (may be null), If/For condition
    StmtPtr              init, then, otherwise;  // For init / If then / If else; For body in then
    ExprPtr              step;   // For
};

struct StructDecl {
    std::string          name;
    std::vector<VarDecl> members;
};

struct Function {
    TypeSpec             ret;
    std::string          name;
    std::vector<VarDecl> params;
    std::string          semantic;
    StmtPtr              body;
    int                  line = 0;
};

struct Module {
    std::vector<StructDecl> structs;
    std::vector<VarDecl>    globals;
    std::vector<Function>   functions;
};

constexpr int kMaxNesting = 64;  // blocks, statements and expressions inside one another
// Operator chains ("a + b + c ...") nest without brackets; the tree's depth is bounded too, so
// that walking it never runs the stack out.
constexpr int kMaxExpressionDepth = 128;

// Parses tokens of the subset. Constructs outside it fail naming themselves
// ("line 7: \"while\" is not supported").
struct Token;
bool Parse(const std::vector<Token>& tokens, Module* out, std::string* error);

}  // namespace plat::hlsl
