// Tokens of the HLSL subset.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace plat::hlsl {

enum class Tok { End, Ident, Number, Punct, String };

struct Token {
    Tok         kind = Tok::End;
    std::string text;    // identifier, punctuation ("+=", "{"), or the number as written
    double      number = 0;
    bool        isFloat = false;  // written with '.', an exponent or an 'f'/'h' suffix
    int         line = 1;
};

// Splits the source into tokens; comments and white space are dropped. On failure `error` says
// which line holds what ("line 4: unexpected character '@'").
bool Lex(std::string_view source, std::vector<Token>* out, std::string* error);

}  // namespace plat::hlsl
