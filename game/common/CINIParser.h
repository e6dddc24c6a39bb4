// A small INI file read into memory and answered by section and key. Keys are stored as
// section + "|" + key exactly as written (case kept); a later line replaces an earlier value.
#pragma once

#include <cstdint>
#include <map>
#include <string>

class CINIParser {
public:
    CINIParser();
    ~CINIParser();

    void Clear();

    // False (with a log line) when the file is missing, empty or cannot be read; nothing of such
    // a file is kept.
    bool LoadINIFile(const char* path);

    bool SetValue(const std::string& section, const std::string& key, const std::string& value);

    // Each answers false for a missing key and then leaves its output unchanged.
    bool GetString(const std::string& section, const std::string& key, std::string* value) const;
    bool GetInt(const std::string& section, const std::string& key, int32_t* value) const;
    bool GetFloat(const std::string& section, const std::string& key, float* value) const;
    // "true"/"TRUE" give 1, "false"/"FALSE" 0; any other value leaves the output unchanged.
    bool GetBool(const std::string& section, const std::string& key, int32_t* value) const;

private:
    const std::string* Find(const std::string& section, const std::string& key) const;

    std::map<std::string, std::string> m_values;
};
