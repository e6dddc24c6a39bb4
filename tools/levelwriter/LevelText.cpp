/*
 * Turns the level text into a LevelText, or stops at the first problem and reports it with a
 * 1-based source line. Parser::Run splits the text into numbered lines and hands each `key: value`
 * line to Item, which either fills m_result.level directly or calls a record handler. The rows
 * after `map:` are only collected during the pass. BuildMap turns them into tiles after every line
 * has been read, so legend lines may come before or after the map. Records that name a cell are
 * queued in m_placed, checked against the finished map size, and then ValidateLevel judges the
 * whole level. Failures travel back as return values through WL_TRY.
 */
#include "tools/levelwriter/LevelText.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <vector>

namespace levelwriter {

namespace {

// A source line paired with its 1-based number in the whole text, so that every error can point
// back at it.
struct Line {
    int number = 0;
    std::string text;
};

// A problem found while reading; carried up as a return value.
struct Failure {
    bool failed = false;
    TextError error;
};

// Builds a failed result. A default-constructed Failure means success, which is what each `return
// {}` gives.
Failure Fail(int line, std::string reason) { return {true, {line, std::move(reason)}}; }

// Strips spaces, tabs and carriage returns, so CRLF texts parse like LF texts. A line of only
// blanks gives an empty string.
std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// Strips only the right side, because leading characters of a map row are cells.
std::string TrimRight(const std::string& text)
{
    const size_t last = text.find_last_not_of(" \t\r");
    return last == std::string::npos ? std::string() : text.substr(0, last + 1);
}

// Splits on whitespace by stream extraction. Empty or blank text gives an empty vector.
std::vector<std::string> Words(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    std::string word;
    while (in >> word)
        words.push_back(word);
    return words;
}

// Plain decimal digits only: no sign, no spaces, no hex.
bool ParseUnsigned(const std::string& text, unsigned max, unsigned& out)
{
    // The nine-digit cap keeps the value below 10^9, so `value * 10 + digit` cannot overflow.
    // Leading zeros are accepted, so "007" gives 7.
    if (text.empty() || text.size() > 9)
        return false;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > max)
        return false;
    out = value;
    return true;
}

bool ParseFloat(const std::string& text, float& out)
{
    // strtof would skip leading whitespace on its own, so a leading blank is refused here. The end
    // check refuses trailing text, and isfinite refuses "inf" and "nan".
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0])))
        return false;
    char* end = nullptr;
    const float value = std::strtof(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(value))
        return false;
    out = value;
    return true;
}

// Needs exactly two commas. For "1,2,3" the parts are "1", "2" and "3". With "1,2" the second pass
// finds no comma and fails; with "1,2,3,4" the third pass finds one and fails. `out` is written
// only on success.
bool ParseTriple(const std::string& text, std::array<float, 3>& out)
{
    std::array<float, 3> values{};
    size_t start = 0;
    for (size_t i = 0; i < 3; ++i) {
        const size_t comma = text.find(',', start);
        if ((i < 2) != (comma != std::string::npos))
            return false;
        const std::string part = text.substr(start, i < 2 ? comma - start : std::string::npos);
        if (!ParseFloat(part, values[i]))
            return false;
        // On the last pass `comma` is npos and `start` wraps to 0, but it is not read again.
        start = comma + 1;
    }
    out = values;
    return true;
}

// "M:SS" or whole seconds, into the minutes and seconds bytes.
bool ParseTime(const std::string& text, uint8_t& minutes, uint8_t& seconds)
{
    unsigned m = 0;
    unsigned s = 0;
    const size_t colon = text.find(':');
    if (colon == std::string::npos) {
        unsigned total = 0;
        // The cap 255*60+59 = 15359 keeps the minutes within a byte. For example, 125 gives 2
        // minutes and 5 seconds.
        if (!ParseUnsigned(text, 255 * 60 + 59, total))
            return false;
        m = total / 60;
        s = total % 60;
    } else {
        const std::string secondsText = text.substr(colon + 1);
        // The seconds must be exactly two digits, so "2:05" passes while "2:5", "2:60" and ":05"
        // fail. The outputs are untouched on failure.
        if (secondsText.size() != 2 || !ParseUnsigned(text.substr(0, colon), 255, m) ||
            !ParseUnsigned(secondsText, 59, s))
            return false;
    }
    minutes = static_cast<uint8_t>(m);
    seconds = static_cast<uint8_t>(s);
    return true;
}

// Pairs a name with a code. Lookups are linear, exact and case-sensitive.
struct NamedCode {
    const char* name;
    int value;
};

const NamedCode kThemes[] = {
    {"farm", kThemeFarm}, {"city", kThemeCity}, {"mountain", kThemeMountain}, {"bush", kThemeBush}, {"demo", kThemeDemo},
};

const NamedCode kAbilityNames[] = {
    {"fence", kBeltFence},
    {"tnt", kBeltTnt},
    {"haystack", kBeltHayStack},
    {"dig_vertical", kBeltDigVertical},
    {"dig_diagonal", kBeltDigDiagonal},
    {"dig_horizontal", kBeltDigHorizontal},
    {"steps", kBeltSteps},
    {"launcher", kBeltSheepLauncher},
    {"gate", kBeltGate},
};

// The digits are aliases, so kind=2 and kind=rebounder give the same code.
const NamedCode kEnemyKinds[] = {{"faller", kEnemyFaller}, {"rebounder", kEnemyRebounder}, {"1", kEnemyFaller}, {"2", kEnemyRebounder}};

// BuildMap checks these before the legend. '.' is absent, so the legend may give it another code.
const NamedCode kFixedCharacters[] = {
    {"S", kTileStart}, {"W", kTileWater},  {"L", kTileLadder},         {"M", kTileMine},
    {"P", kTilePen},   {"G", kTileGoal},   {"=", kTileMovingPlatform},
};

// Returns the first entry whose name matches, or nullptr.
const NamedCode* FindName(const NamedCode* table, size_t count, const std::string& name)
{
    for (size_t i = 0; i < count; ++i)
        if (name == table[i].name)
            return &table[i];
    return nullptr;
}

// Takes the count from the array type, so callers pass only the table.
template <size_t N>
const NamedCode* FindName(const NamedCode (&table)[N], const std::string& name)
{
    return FindName(table, N, name);
}

// The `key=value` attributes of a record line.
class Attributes {
public:
    // Each word must be key=value with a non-empty key; an empty value such as "col=" passes here
    // but fails later in Byte. Unknown and repeated keys fail. m_line is set only on success and
    // is used by the errors of later lookups.
    Failure Read(const Line& line, const std::string& value, std::initializer_list<const char*> known)
    {
        for (const std::string& word : Words(value)) {
            const size_t equals = word.find('=');
            if (equals == std::string::npos || equals == 0)
                return Fail(line.number, "'" + word + "' is not key=value");
            const std::string key = word.substr(0, equals);
            bool isKnown = false;
            for (const char* name : known)
                isKnown = isKnown || key == name;
            if (!isKnown)
                return Fail(line.number, "unknown attribute '" + key + "'");
            if (!m_values.emplace(key, word.substr(equals + 1)).second)
                return Fail(line.number, "attribute '" + key + "' given twice");
        }
        m_line = line.number;
        return {};
    }

    bool Has(const char* key) const { return m_values.count(key) != 0; }
    // `at` throws on a missing key, so each caller checks Has first.
    const std::string& Get(const char* key) const { return m_values.at(key); }

    // A missing optional key leaves `out` alone, so the record keeps its default value.
    Failure Byte(const char* key, bool required, uint8_t& out) const
    {
        if (!Has(key))
            return required ? Fail(m_line, std::string("missing attribute '") + key + "'") : Failure{};
        unsigned value = 0;
        if (!ParseUnsigned(Get(key), 255, value))
            return Fail(m_line, std::string("bad number '") + Get(key) + "' for " + key + " (0-255)");
        out = static_cast<uint8_t>(value);
        return {};
    }

    // Always optional. An absent key leaves `out` as it was, and so does a bad value, since
    // ParseTriple writes only on success.
    Failure Triple(const char* key, std::array<float, 3>& out) const
    {
        if (Has(key) && !ParseTriple(Get(key), out))
            return Fail(m_line, std::string("bad value '") + Get(key) + "' for " + key + " (three decimals x,y,z)");
        return {};
    }

private:
    std::map<std::string, std::string> m_values;
    int m_line = 0;
};

// Evaluates the expression once and returns its failure from the enclosing function. The do/while
// makes it one statement, so it works as the body of an unbraced loop.
#define WL_TRY(expression)                  \
    do {                                    \
        Failure failure_ = (expression);    \
        if (failure_.failed)                \
            return failure_;                \
    } while (false)

class Parser {
public:
    Failure Run(const std::string& text);

    LevelText m_result;

private:
    Failure Item(const Line& line, const std::string& key, const std::string& value);
    Failure Text(const Line& line, const std::string& value, size_t width, std::string& out);
    Failure Abilities(const Line& line, const std::string& value);
    Failure Ambient(const Line& line, const std::string& value);
    Failure Legend(const Line& line, const std::string& value);
    Failure Pen(const Line& line, const std::string& value);
    Failure Platform(const Line& line, const std::string& value);
    Failure Enemy(const Line& line, const std::string& value);
    Failure Decoration(const Line& line, const std::string& value, std::vector<DecorationRecord>& list);
    Failure BuildMap();
    Failure CheckCell(int line, const char* what, uint8_t column, uint8_t row) const;

    // Keys from the once-only list that have already appeared.
    std::set<std::string> m_seen;
    // Ability codes named so far, across every abilities line.
    std::set<int> m_abilitiesGiven;
    // Legend symbol to tile code. m_legendLine keeps where each symbol was first defined, for the
    // duplicate error.
    std::map<char, uint8_t> m_legend;
    std::map<char, int> m_legendLine;
    // The raw map rows, which are turned into tiles only in BuildMap.
    std::vector<Line> m_rows;
    // 0 means no map yet; real lines start at 1.
    int m_mapLine = 0;
    // The line count + 1, used for problems that concern the whole text or something missing at
    // its end.
    int m_endLine = 1;
    struct Placed { int line; const char* what; uint8_t column; uint8_t row; };
    // Cells named by records, checked only after BuildMap has set the map size. `what` points at
    // string literals.
    std::vector<Placed> m_placed;
};

Failure Parser::Run(const std::string& text)
{
    std::vector<Line> lines;
    {
        std::istringstream in(text);
        std::string content;
        int number = 0;
        // getline drops the '\n' and still yields a last line that has no newline. A trailing '\r'
        // stays in the text but is trimmed later.
        while (std::getline(in, content))
            lines.push_back({++number, content});
        // A text of 10 lines gives 11.
        m_endLine = number + 1;
    }

    for (size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        const std::string trimmed = Trim(line.text);
        if (trimmed.empty() || trimmed[0] == ';')
            continue;
        // The first colon splits key from value, so "name: a:b" gives the value "a:b".
        const size_t colon = trimmed.find(':');
        if (colon == std::string::npos)
            return Fail(line.number, "expected 'key: value', found '" + trimmed + "'");
        const std::string key = Trim(trimmed.substr(0, colon));
        const std::string value = Trim(trimmed.substr(colon + 1));
        if (key != "map") {
            WL_TRY(Item(line, key, value));
            continue;
        }
        if (m_mapLine != 0)
            return Fail(line.number, "second map (the first begins on line " + std::to_string(m_mapLine) + ")");
        if (!value.empty())
            return Fail(line.number, "'map:' takes no value; its rows follow on the next lines");
        m_mapLine = line.number;
        // Advances the outer index over each row taken. A blank line or a line holding ':' ends
        // the map without being consumed, so the outer loop reads it next. Comment lines inside
        // the map are skipped without ending it.
        for (; i + 1 < lines.size(); ++i) {
            const Line& row = lines[i + 1];
            // Drops trailing blanks but keeps leading ones.
            const std::string content = TrimRight(row.text);
            if (!content.empty() && Trim(content)[0] == ';')
                continue;
            if (content.empty() || content.find(':') != std::string::npos)
                break;
            m_rows.push_back({row.number, content});
        }
    }
    // The map must exist before the queued cells can be checked against its size. ValidateLevel
    // runs last, on the complete level, and its problem is reported at the end line.
    WL_TRY(BuildMap());
    for (const Placed& placed : m_placed)
        WL_TRY(CheckCell(placed.line, placed.what, placed.column, placed.row));
    const std::string problem = ValidateLevel(m_result.level);
    if (!problem.empty())
        return Fail(m_endLine, problem);
    return {};
}

Failure Parser::Item(const Line& line, const std::string& key, const std::string& value)
{
    // Each key in this list is recorded in m_seen the first time; a second occurrence fails. Other
    // keys, such as abilities and legend, may repeat.
    static const char* const kOnce[] = {"name", "text", "description", "hint", "theme", "time", "percent", "ambient"};
    for (const char* once : kOnce)
        if (key == once && !m_seen.insert(key).second)
            return Fail(line.number, "'" + key + "' given twice");

    LevelDescription& level = m_result.level;
    if (key == "name")
        return Text(line, value, kNameWidth, level.name);
    if (key == "text")
        return Text(line, value, kTextWidth, level.text);
    if (key == "description")
        return Text(line, value, kDescriptionWidth, level.description);
    if (key == "hint")
        return Text(line, value, kHintWidth, level.hint);
    // Names are tried first. A number must be 1-5, because ParseUnsigned accepts 0 and the `>= 1`
    // test then refuses it.
    if (key == "theme") {
        unsigned number = 0;
        if (const NamedCode* theme = FindName(kThemes, value))
            level.theme = static_cast<uint8_t>(theme->value);
        else if (ParseUnsigned(value, 5, number) && number >= 1)
            level.theme = static_cast<uint8_t>(number);
        else
            return Fail(line.number, "unknown theme '" + value + "' (farm, city, mountain, bush, demo or 1-5)");
        return {};
    }
    if (key == "time") {
        if (!ParseTime(value, level.minutes, level.seconds))
            return Fail(line.number, "bad time '" + value + "' (M:SS or whole seconds, at most 255:59)");
        return {};
    }
    if (key == "percent") {
        unsigned percent = 0;
        if (!ParseUnsigned(value, 100, percent))
            return Fail(line.number, "bad percent '" + value + "' (0-100)");
        level.requiredPercent = static_cast<uint8_t>(percent);
        return {};
    }
    if (key == "abilities")
        return Abilities(line, value);
    if (key == "ambient")
        return Ambient(line, value);
    if (key == "legend")
        return Legend(line, value);
    if (key == "pen")
        return Pen(line, value);
    if (key == "platform")
        return Platform(line, value);
    if (key == "enemy")
        return Enemy(line, value);
    if (key == "placeable")
        return Decoration(line, value, m_result.decorations.placeable);
    if (key == "background")
        return Decoration(line, value, m_result.decorations.background);
    // Keys are case-sensitive, so "Name" lands here.
    return Fail(line.number, "unknown key '" + key + "'");
}

// Counts bytes, not characters, so each multi-byte UTF-8 character uses several of the width. Text
// that is too long fails rather than being cut.
Failure Parser::Text(const Line& line, const std::string& value, size_t width, std::string& out)
{
    if (value.size() > width)
        return Fail(line.number, "text of " + std::to_string(value.size()) + " bytes; at most " +
                                     std::to_string(width) + " fit");
    out = value;
    return {};
}

// Each word is name=count. The ability code is the index into the abilities array. Abilities that
// are never named keep whatever the array held.
Failure Parser::Abilities(const Line& line, const std::string& value)
{
    for (const std::string& word : Words(value)) {
        const size_t equals = word.find('=');
        if (equals == std::string::npos)
            return Fail(line.number, "'" + word + "' is not ability=count");
        const std::string name = word.substr(0, equals);
        const std::string count = word.substr(equals + 1);
        const NamedCode* ability = FindName(kAbilityNames, name);
        if (ability == nullptr)
            return Fail(line.number, "unknown ability '" + name + "'");
        // The name is rejected when its code has been given before, even on an earlier abilities
        // line.
        if (!m_abilitiesGiven.insert(ability->value).second)
            return Fail(line.number, "ability '" + name + "' given twice");
        // Starts at kUnlimited. ParseUnsigned is skipped for "unlimited", so the value stays
        // kUnlimited.
        unsigned number = kUnlimited;
        if (count != "unlimited" && !ParseUnsigned(count, 255, number))
            return Fail(line.number, "bad count '" + count + "' for " + name + " (0-255 or unlimited)");
        m_result.level.abilities[static_cast<size_t>(ability->value)] = static_cast<uint8_t>(number);
    }
    return {};
}

Failure Parser::Ambient(const Line& line, const std::string& value)
{
    // Needs exactly three words, each 0-255.
    const std::vector<std::string> words = Words(value);
    unsigned rgb[3] = {};
    if (words.size() != 3 || !ParseUnsigned(words[0], 255, rgb[0]) || !ParseUnsigned(words[1], 255, rgb[1]) ||
        !ParseUnsigned(words[2], 255, rgb[2]))
        return Fail(line.number, "bad ambient light '" + value + "' (three numbers 0-255: red green blue)");
    m_result.level.ambient = {static_cast<uint8_t>(rgb[0]), static_cast<uint8_t>(rgb[1]), static_cast<uint8_t>(rgb[2])};
    return {};
}

Failure Parser::Legend(const Line& line, const std::string& value)
{
    // The search starts at 1, so the first character is never taken as the separator. For "# = 12"
    // the part before '=' trims to "#" and the code text is "12". "## = 3" fails on its
    // two-character prefix.
    const size_t equals = value.find('=', 1);
    if (value.empty() || equals == std::string::npos || Trim(value.substr(0, equals)).size() != 1)
        return Fail(line.number, "bad legend '" + value + "' (one character, '=', a tile code)");
    // Run trimmed the value, so value[0] is the first non-blank character.
    const char symbol = value[0];
    const unsigned char byte = static_cast<unsigned char>(symbol);
    // Control characters, space, DEL and bytes above it are refused. ':' would end the map, and
    // ';' would make a row look like a comment.
    if (byte <= ' ' || byte >= 127 || symbol == ':' || symbol == ';')
        return Fail(line.number, "the legend cannot use the character '" + std::string(1, symbol) + "'");
    if (symbol != '.' && FindName(kFixedCharacters, std::string(1, symbol)))
        return Fail(line.number, "'" + std::string(1, symbol) + "' is a fixed map character");
    const std::string codeText = Trim(value.substr(equals + 1));
    unsigned code = 0;
    if (!ParseUnsigned(codeText, 255, code))
        return Fail(line.number, "bad tile code '" + codeText + "' (0-255)");
    // Checked after the code is parsed, so a bad code is reported before the duplicate.
    if (m_legend.count(symbol))
        return Fail(line.number, "'" + std::string(1, symbol) + "' is already in the legend (line " +
                                     std::to_string(m_legendLine[symbol]) + ")");
    m_legend[symbol] = static_cast<uint8_t>(code);
    m_legendLine[symbol] = line.number;
    return {};
}

Failure Parser::Pen(const Line& line, const std::string& value)
{
    Attributes a;
    // Only col and row are required. Other attributes keep the PenRecord defaults unless given.
    WL_TRY(a.Read(line, value, {"col", "row", "white", "time", "black", "black_at", "facing", "interval"}));
    PenRecord pen;
    WL_TRY(a.Byte("col", true, pen.column));
    WL_TRY(a.Byte("row", true, pen.row));
    WL_TRY(a.Byte("white", false, pen.whiteSheep));
    WL_TRY(a.Byte("black", false, pen.blackSheep));
    WL_TRY(a.Byte("black_at", false, pen.blackReleaseIndex));
    WL_TRY(a.Byte("facing", false, pen.facing));
    if (a.Has("time") && !ParseTime(a.Get("time"), pen.minutes, pen.seconds))
        return Fail(line.number, "bad time '" + a.Get("time") + "' (M:SS or whole seconds, at most 255:59)");
    // The interval must be finite and not negative.
    if (a.Has("interval") && (!ParseFloat(a.Get("interval"), pen.releaseInterval) || pen.releaseInterval < 0.0f))
        return Fail(line.number, "bad interval '" + a.Get("interval") + "' (seconds, a decimal of 0 or more)");
    m_result.level.pens.push_back(pen);
    // Queued rather than checked now, because the map may come later in the text.
    m_placed.push_back({line.number, "pen", pen.column, pen.row});
    return {};
}

Failure Parser::Platform(const Line& line, const std::string& value)
{
    Attributes a;
    WL_TRY(a.Read(line, value, {"col", "row", "end_col", "end_row"}));
    PlatformRecord platform;
    WL_TRY(a.Byte("col", true, platform.startColumn));
    WL_TRY(a.Byte("row", true, platform.startRow));
    WL_TRY(a.Byte("end_col", true, platform.endColumn));
    WL_TRY(a.Byte("end_row", true, platform.endRow));
    m_result.level.platforms.push_back(platform);
    // Both ends are queued, so each must lie on the map.
    m_placed.push_back({line.number, "platform", platform.startColumn, platform.startRow});
    m_placed.push_back({line.number, "platform end", platform.endColumn, platform.endRow});
    return {};
}

Failure Parser::Enemy(const Line& line, const std::string& value)
{
    Attributes a;
    WL_TRY(a.Read(line, value, {"col", "row", "kind", "speed", "lane", "facing"}));
    EnemyRecord enemy;
    WL_TRY(a.Byte("col", true, enemy.column));
    WL_TRY(a.Byte("row", true, enemy.row));
    WL_TRY(a.Byte("lane", false, enemy.lane));
    WL_TRY(a.Byte("facing", false, enemy.facing));
    if (a.Has("kind")) {
        const NamedCode* kind = FindName(kEnemyKinds, a.Get("kind"));
        if (kind == nullptr)
            return Fail(line.number, "unknown enemy kind '" + a.Get("kind") + "' (faller, rebounder, 1 or 2)");
        enemy.kind = static_cast<uint8_t>(kind->value);
    }
    if (a.Has("speed")) {
        float speed = 0.0f;
        const bool parsed = ParseFloat(a.Get("speed"), speed);
        // Stored in hundredths, rounded: 1.5 gives 150, 2.56 gives 256 and fails, and 0.004 gives
        // 0. A parse failure becomes -1 so that the one range test catches both.
        const long hundredths = parsed ? std::lround(static_cast<double>(speed) * 100.0) : -1;
        if (hundredths < 0 || hundredths > 255)
            return Fail(line.number, "bad speed '" + a.Get("speed") + "' (tiles per second, 0-2.55)");
        enemy.speed100 = static_cast<uint8_t>(hundredths);
    }
    m_result.level.enemies.push_back(enemy);
    m_placed.push_back({line.number, "enemy", enemy.column, enemy.row});
    return {};
}

Failure Parser::Decoration(const Line& line, const std::string& value, std::vector<DecorationRecord>& list)
{
    Attributes a;
    // Only model is required. A missing triple keeps the DecorationRecord default.
    WL_TRY(a.Read(line, value, {"model", "scale", "rotation", "position"}));
    DecorationRecord record;
    WL_TRY(a.Byte("model", true, record.modelIndex));
    WL_TRY(a.Triple("scale", record.scale));
    WL_TRY(a.Triple("rotation", record.rotation));
    WL_TRY(a.Triple("position", record.position));
    list.push_back(record);
    // Set by any decoration line, even one that gives only a model.
    m_result.hasDecorations = true;
    return {};
}

Failure Parser::BuildMap()
{
    // The end line is used because the missing map has no line of its own.
    if (m_mapLine == 0)
        return Fail(m_endLine, "no 'map:' section");
    // A `map:` followed at once by a blank line, a key line or the end of the text gives no rows.
    if (m_rows.empty())
        return Fail(m_mapLine, "the map has no rows");
    const size_t width = m_rows[0].text.size();
    // Reported at the line of row 256, the first one too many.
    if (m_rows.size() > 255)
        return Fail(m_rows[255].number, "more than 255 map rows");
    if (width > 255)
        return Fail(m_rows[0].number, "map row of " + std::to_string(width) + " cells; at most 255");
    LevelDescription& level = m_result.level;
    // Sized from the first row. Every other row must match it before its cells are written.
    level.Resize(static_cast<int>(width), static_cast<int>(m_rows.size()));
    for (size_t row = 0; row < m_rows.size(); ++row) {
        const Line& line = m_rows[row];
        if (line.text.size() != width)
            return Fail(line.number, "map row of " + std::to_string(line.text.size()) + " cells; the first row has " +
                                         std::to_string(width));
        for (size_t column = 0; column < width; ++column) {
            const char symbol = line.text[column];
            // Lookup order is fixed characters, then the legend, then a plain '.' as empty. Any
            // other character is an error, with a 0-based column.
            uint8_t code = kTileEmpty;
            if (const NamedCode* fixed = FindName(kFixedCharacters, std::string(1, symbol)))
                code = static_cast<uint8_t>(fixed->value);
            else if (m_legend.count(symbol))
                code = m_legend[symbol];
            else if (symbol != '.')
                return Fail(line.number, "unknown map character '" + std::string(1, symbol) + "' in column " +
                                             std::to_string(column) + " (add a legend line for it)");
            level.Tile(static_cast<int>(column), static_cast<int>(row)) = code;
        }
    }
    return {};
}

Failure Parser::CheckCell(int line, const char* what, uint8_t column, uint8_t row) const
{
    const LevelDescription& level = m_result.level;
    // Row and column are 0-based, so on a 10-wide map col=10 fails.
    if (column >= level.width || row >= level.height)
        return Fail(line, std::string(what) + " at column " + std::to_string(column) + ", row " +
                              std::to_string(row) + " lies outside the " + std::to_string(level.width) + " x " +
                              std::to_string(level.height) + " map");
    return {};
}

}  // namespace

bool ParseLevelText(const std::string& text, LevelText& out, TextError& error)
{
    Parser parser;
    const Failure failure = parser.Run(text);
    if (failure.failed) {
        error = failure.error;
        return false;
    }
    // `out` is assigned only on success, so a failed parse leaves it as it was.
    out = std::move(parser.m_result);
    return true;
}

}  // namespace levelwriter
