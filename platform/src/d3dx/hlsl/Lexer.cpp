/*
 * Turns source text into a flat list of tokens that always ends in one End token, and records the
 * line each token starts on so that later stages can name it in errors. Lex reads left to right
 * and drops white space and both kinds of comment. It sorts each token by its first character into
 * an identifier, a number, a string or punctuation. Numbers are converted to doubles here, so
 * later stages never parse the text again. The first error stops the scan, reports the current
 * line and leaves `out` unchanged.
 */
#include "d3dx/hlsl/Lexer.h"

#include <cctype>
#include <charconv>
#include <cmath>

namespace plat::hlsl {
namespace {

// The casts to unsigned char keep bytes above 127 from reaching the <cctype> functions as negative
// values, which those functions do not accept.
bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Longest first, so "+=" is not read as "+" "=".
const char* const kPunct[] = {
    "&&", "||", "==", "!=", "<=", ">=", "+=", "-=", "*=", "/=", "++", "--",
    "+", "-", "*", "/", "%", "=", "<", ">", "!", "?", ":", ";", ",", ".", "(", ")", "{", "}", "[", "]",
};

}  // namespace

bool Lex(std::string_view s, std::vector<Token>* out, std::string* error) {
    std::vector<Token> tokens;
    int line = 1;
    size_t i = 0;
    // The lambda reads `line` by reference, so an error names the line the scan has reached, not
    // the line where the token began.
    auto fail = [&](const std::string& what) {
        if (error != nullptr) *error = "line " + std::to_string(line) + ": " + what;
        return false;
    };
    while (i < s.size()) {
        const char c = s[i];
        if (c == '\n') {
            ++line;
            ++i;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        // The scan stops on the newline rather than after it, so the next pass of the loop counts
        // that line.
        if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
            while (i < s.size() && s[i] != '\n') ++i;
            continue;
        }
        if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
            const size_t end = s.find("*/", i + 2);
            if (end == std::string_view::npos) return fail("comment not closed");
            // Newlines inside a block comment are counted here, because the scan jumps past them
            // and the tokens after it must keep their true line.
            for (size_t k = i; k < end; ++k) line += s[k] == '\n';
            i = end + 2;
            continue;
        }
        if (c == '#') return fail("\"#\": preprocessor directives are not supported");
        Token t;
        t.line = line;
        if (IsIdentStart(c)) {
            const size_t start = i;
            while (i < s.size() && IsIdentChar(s[i])) ++i;
            t.kind = Tok::Ident;
            t.text = std::string(s.substr(start, i - start));
        } else if (IsDigit(c) || (c == '.' && i + 1 < s.size() && IsDigit(s[i + 1]))) {
            const size_t start = i;
            while (i < s.size() && IsDigit(s[i])) ++i;
            if (i < s.size() && s[i] == '.') {
                t.isFloat = true;
                ++i;
                while (i < s.size() && IsDigit(s[i])) ++i;
            }
            // An exponent is taken only when digits follow it. In "1e" the 'e' stays unread, and
            // the check at the end of this branch then rejects the token.
            if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
                size_t k = i + 1;
                if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
                if (k < s.size() && IsDigit(s[k])) {
                    t.isFloat = true;
                    i = k;
                    while (i < s.size() && IsDigit(s[i])) ++i;
                }
            }
            t.kind = Tok::Number;
            t.text = std::string(s.substr(start, i - start));
            const char* first = t.text.data();
            auto [ptr, ec] = std::from_chars(first, first + t.text.size(), t.number);
            // from_chars must consume the whole text. An out-of-range result is let through here
            // and replaced just below.
            if (ptr != first + t.text.size() || (ec != std::errc() && ec != std::errc::result_out_of_range)) {
                return fail("\"" + t.text + "\": bad number");
            }
            if (ec == std::errc::result_out_of_range) {
                // Too large is infinite; too small (a negative exponent) is zero.
                const size_t e = t.text.find_first_of("eE");
                // "1e999" becomes HUGE_VAL and "1e-999" becomes 0.0. The sign of the exponent is
                // found by looking for '-' just after the 'e'.
                t.number = e != std::string::npos && e + 1 < t.text.size() && t.text[e + 1] == '-' ? 0.0 : HUGE_VAL;
            }
            // The suffix is read after `text` and `number` are set, so "2.5f" keeps the text
            // "2.5".
            if (i < s.size() && (s[i] == 'f' || s[i] == 'F' || s[i] == 'h' || s[i] == 'H')) {
                t.isFloat = true;
                ++i;
            }
            // A letter or digit glued to the number fails: "0x10" stops at 'x', and "3ff" stops at
            // the second 'f'.
            if (i < s.size() && IsIdentChar(s[i])) return fail("\"" + t.text + "\": bad number");
        } else if (c == '"') {
            // A string has no escapes: it runs to the next quote, and the line count takes in any
            // newlines inside it.
            const size_t end = s.find('"', i + 1);
            if (end == std::string_view::npos) return fail("string not closed");
            t.kind = Tok::String;
            t.text = std::string(s.substr(i + 1, end - i - 1));
            for (char k : t.text) line += k == '\n';
            i = end + 1;
        } else {
            const char* found = nullptr;
            // Entries are tried in array order, so two-character operators match before their
            // one-character prefixes.
            for (const char* p : kPunct) {
                const std::string_view pv(p);
                if (s.substr(i, pv.size()) == pv) {
                    found = p;
                    break;
                }
            }
            if (found == nullptr) {
                return fail(std::string("unexpected character '") + (std::isprint(static_cast<unsigned char>(c)) ? std::string(1, c) : "?") + "'");
            }
            t.kind = Tok::Punct;
            t.text = found;
            i += t.text.size();
        }
        tokens.push_back(std::move(t));
    }
    // The closing End token takes the line where the source ended.
    Token end;
    end.line = line;
    tokens.push_back(end);
    *out = std::move(tokens);
    return true;
}

}  // namespace plat::hlsl
