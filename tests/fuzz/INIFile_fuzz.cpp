// Feeds arbitrary bytes to the game's INI reader as a file, then asks the typed look-ups the
// game asks of such files (an enemy's size, and keys of every kind) and a few that the input
// itself names: lines cut at any byte, sections never closed, quotes never ended and values of
// any kind must read without running past a line or a value.
#include "game/common/CINIParser.h"
#include "tests/fuzz/FuzzEngine.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

bool Start() { return fuzz::StartEngineWithFiles(); }

// A section and a key taken from the input's first bytes, so look-ups also find what it holds.
void LookUpNamed(const CINIParser& ini, const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    const void* equals = std::memchr(text, '=', size);
    if (equals == nullptr) {
        return;
    }
    const std::string key(text, static_cast<const char*>(equals));
    std::string value;
    int32_t number = 0;
    float real = 0.0f;
    ini.GetString("", key, &value);
    ini.GetInt("", key, &number);
    ini.GetFloat("", key, &real);
    ini.GetBool("", key, &number);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    [[maybe_unused]] static const bool started = fuzz::MustStart(Start(), "INIFile_fuzz");
    if (size > (1u << 16)) {
        return 0;
    }
    fuzz::PutFile("input.ini", data, size);
    CINIParser ini;
    if (!ini.LoadINIFile("input.ini")) {
        return 0;
    }
    fuzz::NoteRead();
    float height = 0.0f, length = 0.0f;
    ini.GetFloat("size_in_tiles", "height", &height);
    ini.GetFloat("size_in_tiles", "length", &length);
    std::string text;
    int32_t number = 0;
    ini.GetString("size_in_tiles", "name", &text);
    ini.GetInt("size_in_tiles", "count", &number);
    ini.GetBool("size_in_tiles", "on", &number);
    LookUpNamed(ini, data, size);
    return 0;
}
