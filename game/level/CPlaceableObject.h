// A placeable decoration: read from the decoration file or dropped into the level editor.
#pragma once

#include "game/level/CDecoration.h"

class CPlaceableObject : public CDecoration {
public:
    CPlaceableObject();
    ~CPlaceableObject() override;
    void Release() override;
    // From a stored record when stream is given (index is then the record's), else the model of
    // that index at the default place and scale; false when the record or the model can't be had.
    virtual bool Create(uint8_t index, RtFile* stream);

private:
    uint8_t m_uRecordIndex;
};
