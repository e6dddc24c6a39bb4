// The level editor: listens to the keyboard and mouse while a level runs in editor mode.
#pragma once

#include "game/common/IEventHandler.h"

#include <string>

class CLevel;

class CDoz2 : public IEventHandler {
public:
    explicit CDoz2(CLevel* level);
    ~CDoz2() override;
    void HandleEvent(const CEvent& event) override;
    virtual bool Initialise();
    virtual void Render();           // the level's render pass calls it
    virtual void Update(float dt);   // also while the level is halted

    void SetLevelFileName(const std::string& name) { m_name = name; }
    const std::string& GetLevelFileName() const { return m_name; }

private:
    CLevel*     m_pLevel;
    std::string m_name;
};
