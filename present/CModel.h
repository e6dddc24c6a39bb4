// A model held by the model manager: what model references are built from. The manager owns it.
#pragma once

#include <string>

class CModel {
public:
    explicit CModel(const std::string& name);
    virtual ~CModel();

    const std::string& GetName() const { return m_name; }
    // A model with a body (a closed box, side 20): its instances stand in the world as a clump
    // that a line can hit. The decorations' models have one.
    void SetSolid(bool solid) { m_bSolid = solid; }
    bool IsSolid() const { return m_bSolid; }

private:
    std::string m_name;
    bool        m_bSolid = false;
};
