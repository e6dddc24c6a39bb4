// The level editor: while a level runs in editor mode it listens to the keyboard and mouse. The
// mouse picks a background decoration, held keys move, turn and scale it, "m" cycles through
// them, "d" frees the level camera and "l" saves every decoration to the level's decoration file.
// Decorations themselves arrive as model files dropped on the window; the drop helpers below
// tell what a dropped path names.
#pragma once

#include "engine/world/RpCollision.h"
#include "engine/world/RpDMorph.h"
#include "engine/world/RpSkin.h"
#include "engine/world/RpWorld.h"
#include "engine/world/RpWorldRender.h"
#include "game/common/IEventHandler.h"

#include <cstdint>
#include <string>

class CBackgroundObject;
class CLevel;

class CDoz2 : public IEventHandler {
public:
    explicit CDoz2(CLevel* level);
    ~CDoz2() override;
    void HandleEvent(const CEvent& event) override;
    virtual void Release();          // stops listening
    virtual bool Initialise();       // starts listening
    virtual void Render();           // the level's render pass calls it
    virtual void Update(float dt);   // also while the level is halted

    void SetLevelFileName(const std::string& name) { m_name = name; }
    const std::string& GetLevelFileName() const { return m_name; }
    CBackgroundObject* GetSelected() const { return m_pSelected; }

    // --- what a dropped file names
    // The model number: the three characters after the last backslash, read as a decimal number;
    // -1 when they hold none or it lies outside 0-255 (the stored index is one byte).
    static int32_t GetModelNumberFromPath(const char* path);
    static bool IsPlaceablePath(const char* path);   // under "placeable_decoration_objects"
    static bool IsBackgroundPath(const char* path);  // under "background_decoration_objects"

    // The adjustment keys, in the order they are applied each frame.
    static const uint32_t kNumHeldKeys = 14;

private:
    void OnKeyDown(uint32_t key);
    void Pick();  // the nearest atomic under the mouse selects its background decoration
    CBackgroundObject* FindDecorationOf(RpAtomic* atomic) const;
    void Adjust(uint32_t key, float d);
    void WriteDebugLines() const;

    CLevel*            m_pLevel;
    RpAtomic*          m_pPickedAtomic;  // the last press's, until the release
    uint32_t           m_uSelection;     // cycling's index into the background decorations
    CBackgroundObject* m_pSelected;
    float              m_fMouseX;
    float              m_fMouseY;
    std::string        m_name;
    uint32_t           m_uHeld[kNumHeldKeys];
    bool               m_bListening;
};
