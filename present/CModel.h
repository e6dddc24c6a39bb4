// A model held by the model manager: what model references are built from. The manager owns it.
#pragma once

#include <string>

class CModel {
public:
    explicit CModel(const std::string& name);
    virtual ~CModel();

    const std::string& GetName() const { return m_name; }

private:
    std::string m_name;
};
