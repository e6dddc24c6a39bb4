// The GUI textures that screens still to be built (the HUD and tool belt, the informational
// screens, the manager's own) ask the GUI dictionary for, by the names those screens give. Built
// screens leave this list: the built tree's test asks the running screens for their names
// instead (tests/support/MenuScreenFixture.h, AskMenuScreenTextures).
#pragma once

#include <string>
#include <vector>

inline std::vector<std::string> AwaitedGuiTextures() {
    std::vector<std::string> names;
    for (const char* t : {"congrat", "controls", "credits", "introduction", "loading"}) {
        names.push_back(std::string("title_") + t);
    }
    for (const char* b : {"farm", "city", "mountain", "bush", "controller"}) names.push_back(std::string("bg_") + b);
    for (const char* i : {"brask", "curtain", "halfcurtain", "oskel", "tolve", "varne"}) {
        names.push_back(std::string("i_") + i);
    }
    for (const char* i : {"dez", "ladder", "mine", "mplatform", "pen", "rock", "water"}) {
        names.push_back(std::string("icon_") + i);
    }
    for (const char* h : {"fence", "tnt", "haystack", "digvertical", "digdiagonal", "dighorizontal", "steps",
                          "sheeplauncher", "gate"}) {
        names.push_back(std::string("hud-") + h);
        names.push_back(std::string("empty-hud-") + h);
    }
    return names;
}
