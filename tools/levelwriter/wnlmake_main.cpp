// wnlmake: turns a level text (format in tools/levelwriter/LevelText.h) into a level file.
//
//   wnlmake [-5 | -6] [--wnb] INPUT.txt OUTPUT.wnl
//
// -5 / -6 choose the file version (6 by default). The decoration file beside the level
// (OUTPUT with its last letter made 'b') is written when the text holds decorations, or always
// with --wnb. Exit status 0 on success, 1 on bad input or a failed write, 2 on bad usage.
#include "tools/levelwriter/LevelText.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: wnlmake [-5 | -6] [--wnb] INPUT.txt OUTPUT.wnl\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    uint16_t version = 6;
    bool alwaysDecorations = false;
    std::string input;
    std::string output;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "-5" || argument == "-6")
            version = static_cast<uint16_t>(argument[1] - '0');
        else if (argument == "--wnb")
            alwaysDecorations = true;
        else if (!argument.empty() && argument[0] == '-')
            return Usage();
        else if (input.empty())
            input = argument;
        else if (output.empty())
            output = argument;
        else
            return Usage();
    }
    if (input.empty() || output.empty())
        return Usage();

    std::ifstream file(input, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "wnlmake: cannot read %s\n", input.c_str());
        return 1;
    }
    std::ostringstream text;
    text << file.rdbuf();

    levelwriter::LevelText level;
    levelwriter::TextError error;
    if (!levelwriter::ParseLevelText(text.str(), level, error)) {
        std::fprintf(stderr, "%s:%d: %s\n", input.c_str(), error.line, error.reason.c_str());
        return 1;
    }

    std::string problem;
    if (!levelwriter::SaveLevelFile(output, level.level, version, &problem)) {
        std::fprintf(stderr, "wnlmake: %s\n", problem.c_str());
        return 1;
    }
    if (level.hasDecorations || alwaysDecorations) {
        const std::string decorations = levelwriter::DecorationFileName(output);
        if (!levelwriter::SaveDecorationFile(decorations, level.decorations, version, &problem)) {
            std::fprintf(stderr, "wnlmake: %s\n", problem.c_str());
            return 1;
        }
    }
    return 0;
}
