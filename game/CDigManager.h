// Digging: the cuts that Redovu Rev's digging and TNT make through the terrain, run over time.
// Owned by the level.
#pragma once

class CLevel;

class CDigManager {
public:
    explicit CDigManager(CLevel* level);
    virtual ~CDigManager();
    virtual bool Initialise();
    virtual void Update(float dt);
    virtual void Render();

private:
    CLevel* m_pLevel;
};
