// The game's wrapper of engine clumps.
#pragma once

class CClump {
public:
    static bool PluginAttach();  // before the engine is opened
};
