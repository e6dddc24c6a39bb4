// The game's wrapper of engine atomics: its extension block, deferred rendering and cel shading.
#pragma once

class CAtomic {
public:
    static bool PluginAttach();          // before the engine is opened
    static void RenderDeferred();        // once per frame after the world render
    static void ReleaseRenderList();
    static void ReleaseVertexShaders();
    static void ReleasePipelines();
};
