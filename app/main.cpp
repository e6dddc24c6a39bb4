// The program's entry: builds the full command line, program name first, and hands it to the
// Windows-shaped entry point. WOOLRUN_HEADLESS=1 runs without a display on the virtual clock
// (WOOLRUN_FRAMES=N ends such a run after N frames).
#include "app/Framework.h"

#include <plat/Test.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool EnvironmentFlag(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

// Quoted when it holds a character the splitter takes as a separator.
void AppendArgument(std::string& line, const char* argument) {
    bool blank = argument[0] == '\0';
    for (const char* p = argument; *p != '\0'; ++p) {
        if (static_cast<unsigned char>(*p) < 33) blank = true;
    }
    if (!line.empty()) line += ' ';
    if (blank) line += '"';
    line += argument;
    if (blank) line += '"';
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything is shown or loaded: a signal during the device box or a level's load ends
    // the program through its own shutdown too.
    plat::CatchCloseSignals();
    std::string line;
    for (int i = 0; i < argc; ++i) AppendArgument(line, argv[i]);
    if (EnvironmentFlag("WOOLRUN_HEADLESS")) {
        plat::SelectUserBackend("headless");
        plat::UseVirtualClock(true);
        if (const char* frames = std::getenv("WOOLRUN_FRAMES")) {
            plat::HeadlessEndAfterFrames(std::strtoull(frames, nullptr, 10));
        }
    } else {
        plat::SelectUserBackend("sdl2");
    }
    return WinMain(GetModuleHandleA(nullptr), nullptr, line.data(), SW_SHOWDEFAULT);
}
