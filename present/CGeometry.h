// The game's wrapper of engine geometry.
#pragma once

class CGeometry {
public:
    static bool PluginAttach();  // before the engine is opened

    CGeometry();
    virtual ~CGeometry();
};
