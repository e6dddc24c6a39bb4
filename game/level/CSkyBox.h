// The sky around every level: a large, slowly turning cylinder and a wedge below it, both from
// the theme's sky models, placed at the bottom edge of the grid. Owned by the level.
#pragma once

class CModelReference;

class CSkyBox {
public:
    CSkyBox();
    virtual ~CSkyBox();
    virtual void Release();  // deletes both models
    // Needs the level's grid; false (after logging) when a model can't be made.
    virtual bool Initialise();
    virtual void Update(float dt);  // the cylinder turns one degree a second

    float GetFloorHeight() const { return m_fFloorHeight; }
    CModelReference* GetSkyCylinder() const { return m_pSkyCylinder; }
    CModelReference* GetWedge() const { return m_pWedge; }
    void Hide();
    void Show();

private:
    CModelReference* m_pSkyCylinder;
    CModelReference* m_pWedge;
    float            m_fFloorHeight;
};
