/*
 * Reads an INI file line by line into one map keyed section|key, then answers typed lookups from
 * it. LoadINIFile parses into a copy of the current map and swaps it in only after the whole file
 * has been read. A failed load therefore leaves earlier values untouched, and a successful one
 * adds to them, replacing equal keys. SetValue writes the same map directly, and the Get methods
 * all go through Find, differing only in how they convert the stored text.
 */
#include "game/common/CINIParser.h"

#include "app/Log.h"
#include "game/common/BinaryFile.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

const uint32_t kLineBytes = 256;

// For section "Game" and key "Lives" the stored key is "Game|Lives"; lines before any section
// header use the empty section and give "|Lives".
std::string MakeKey(const std::string& section, const std::string& key) { return section + "|" + key; }

// The value after "=": blanks dropped, except inside double quotes; an opening quote discards what
// was collected before it.
std::string CleanValue(const char* text) {
    std::string value;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '"') {
            value.clear();
            // Copies up to the closing quote, spaces included, so the text ` "Sheep Run"` gives
            // "Sheep Run". After the closing quote the outer loop goes on collecting non-blank
            // characters.
            for (++p; *p != '\0' && *p != '"'; ++p) {
                value += *p;
            }
            // An unclosed quote keeps what followed it, up to the end of the text.
            if (*p == '\0') {
                break;
            }
        } else if (*p != ' ') {
            value += *p;
        }
    }
    return value;
}

std::string WithoutWhiteSpace(const char* begin, const char* end) {
    std::string key;
    for (const char* p = begin; p < end; ++p) {
        if (!std::isspace(static_cast<unsigned char>(*p))) {
            key += *p;
        }
    }
    return key;
}

// After a read that filled the line: whether its last byte was the line's LF.
bool EndedWithLineFeed(RtFile* file) {
    uint8_t b = 0;
    return BinaryFileSeek(file, -1, 1) && ReadU8(file, &b) && b == '\n';
}

// Reads and discards chunks of a cut line until a chunk is shorter than the buffer, ends with a
// line feed, or the read fails.
void SkipRestOfLine(RtFile* file) {
    char rest[4096];
    for (;;) {
        const uint32_t start = BinaryFileTell(file);
        if (!ReadLine(file, rest, sizeof(rest)) || BinaryFileTell(file) - start < sizeof(rest) ||
            EndedWithLineFeed(file)) {
            return;
        }
    }
}

}  // namespace

CINIParser::CINIParser() {}

CINIParser::~CINIParser() { Clear(); }

void CINIParser::Clear() { m_values.clear(); }

bool CINIParser::LoadINIFile(const char* path) {
    RtFile* file = BinaryFileOpen(path, "rt");
    // A file that could not be opened counts as one already at its end: never read through null.
    if (file == nullptr || BinaryFileEof(file)) {
        BinaryFileClose(file);
        return LogFailure("FAILED: CINIParser::LoadINIFile()", "EOF found");
    }

    std::map<std::string, std::string> values = m_values;
    std::string section;
    bool more = true;
    while (more && !BinaryFileEof(file)) {
        // One byte beyond the longest line: the line is always terminated, also when cut.
        char line[kLineBytes + 1];
        std::memset(line, 0, sizeof(line));
        const uint32_t start = BinaryFileTell(file);
        more = ReadLine(file, line, kLineBytes);
        // Exactly kLineBytes bytes consumed with no line feed at their end means the line was
        // longer than the buffer.
        if (more && BinaryFileTell(file) - start == kLineBytes && !EndedWithLineFeed(file)) {
            SkipRestOfLine(file);  // the line is cut: its tail is no line of its own
        }
        if (!more && !BinaryFileEof(file)) {
            // A read that fails before the end: the file cannot be read, keep nothing of it.
            BinaryFileClose(file);
            return LogFailure("FAILED: CINIParser::LoadINIFile()", "read error");
        }

        if (line[0] == '[') {
            const char* begin = line + 1;
            const char* close = std::strchr(begin, ']');
            // The section is the text between "[" and the first "]", not trimmed, so "[ Game ]"
            // names " Game ". With no "]" it runs to the line's end.
            section.assign(begin, close != nullptr ? close : begin + std::strlen(begin));
        } else if (line[0] == ';' || line[0] == '\0') {
            continue;
        } else {
            const char* equals = std::strchr(line, '=');
            // A line without "=" is stored as a key with an empty value.
            const char* keyEnd = equals != nullptr ? equals : line + std::strlen(line);
            const std::string key = WithoutWhiteSpace(line, keyEnd);
            const std::string value = equals != nullptr ? CleanValue(equals + 1) : std::string();
            // A line whose key is blank, such as "= 5", is dropped.
            if (!key.empty()) {
                values[MakeKey(section, key)] = value;
            }
        }
    }
    BinaryFileClose(file);
    m_values.swap(values);
    return true;
}

bool CINIParser::SetValue(const std::string& section, const std::string& key, const std::string& value) {
    m_values[MakeKey(section, key)] = value;
    return true;
}

const std::string* CINIParser::Find(const std::string& section, const std::string& key) const {
    auto it = m_values.find(MakeKey(section, key));
    return it != m_values.end() ? &it->second : nullptr;
}

bool CINIParser::GetString(const std::string& section, const std::string& key, std::string* value) const {
    const std::string* found = Find(section, key);
    if (found == nullptr) {
        return false;
    }
    // Only leading spaces are dropped, and a value of spaces alone gives an empty string; a quoted
    // file value " x" is returned as "x".
    const size_t first = found->find_first_not_of(' ');
    *value = first != std::string::npos ? found->substr(first) : std::string();
    return true;
}

bool CINIParser::GetInt(const std::string& section, const std::string& key, int32_t* value) const {
    const std::string* found = Find(section, key);
    if (found == nullptr) {
        return false;
    }
    *value = std::atoi(found->c_str());
    return true;
}

bool CINIParser::GetFloat(const std::string& section, const std::string& key, float* value) const {
    const std::string* found = Find(section, key);
    if (found == nullptr) {
        return false;
    }
    *value = static_cast<float>(std::atof(found->c_str()));
    return true;
}

bool CINIParser::GetBool(const std::string& section, const std::string& key, int32_t* value) const {
    const std::string* found = Find(section, key);
    if (found == nullptr) {
        return false;
    }
    // Any other value, "1" or "yes" among them, still answers true.
    if (*found == "false" || *found == "FALSE") {
        *value = 0;
    } else if (*found == "true" || *found == "TRUE") {
        *value = 1;
    }
    return true;
}
