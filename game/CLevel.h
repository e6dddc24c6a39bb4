// The level: loaded from a level file and its decoration file, updated and rendered while active,
// released and loaded again many times during one run of the program.
#pragma once

#include <cstdint>
#include <string>

class CDoz2;
class CWater;

class CLevel {
public:
    CLevel();
    virtual ~CLevel();
    virtual void Release();                      // released flag := 1
    virtual bool Initialise(uint32_t levelIndex);  // released flag := 0
    virtual void Render();
    virtual void Update(float dt);

    bool ParseLevelFile(const std::string& fileName);
    bool ParseDoz2LevelFile(const std::string& fileName);
    bool CreateSkyBox();
    bool CreateLevel();
    void CreateEditor();  // replaces an existing editor
    CDoz2* GetEditor() const { return m_pDoz2; }

    void CreatePlaceableObject(uint8_t modelIndex);
    void CreateBackgroundObject(uint8_t modelIndex);

    void SetPaused(bool paused) { m_bHalted = paused; }
    bool IsHalted() const { return m_bHalted; }
    bool IsDemoLevel() const;
    bool IsReleased() const { return m_bReleased; }
    uint32_t GetGridWidth() const { return m_uGridWidth; }  // in tiles

    // --- the water manager, reached by the grid's water objects
    // Stores the water under its serial; false when the serial is taken. A level without a water
    // manager (none made yet, or released) stores nothing and answers true.
    bool AddWater(CWater* water);
    bool RemoveWater(CWater* water);  // true when it was stored

private:
    CDoz2*   m_pDoz2;
    bool     m_bReleased;
    bool     m_bHalted;
    uint32_t m_uTheme;
    uint32_t m_uGridWidth;
    uint32_t m_uLevelIndex;
};
