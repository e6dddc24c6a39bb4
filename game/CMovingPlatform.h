// A moving platform (tile code 253, a full terrain block): carries Redovu Rev and sheep between
// its start cell and its end cell in the same row or column. The cell it stands in owns it.
#pragma once

#include "game/CTerrain.h"

#include <cstdint>
#include <vector>

class CSheep;

struct RtFile;

class CMovingPlatform : public CTerrain {
public:
    CMovingPlatform();
    ~CMovingPlatform() override;
    virtual bool Initialise();  // code 253; not diggable

    bool ParseRecord(RtFile* stream);  // u8 end column, u8 end row
    void SetStartCell(uint32_t column, uint32_t row);
    uint32_t GetStartColumn() const { return m_uStartColumn; }
    uint32_t GetStartRow() const { return m_uStartRow; }
    uint32_t GetEndColumn() const { return m_uEndColumn; }
    uint32_t GetEndRow() const { return m_uEndRow; }
    // A sheep boarding: it rides along and stops following the ground.
    void AddRider(CSheep* sheep);
    uint32_t GetNumRiders() const { return static_cast<uint32_t>(m_riders.size()); }

private:
    uint32_t m_uStartColumn;
    uint32_t m_uStartRow;
    uint32_t m_uEndColumn;
    uint32_t m_uEndRow;
    std::vector<CSheep*> m_riders;  // not owned
};
