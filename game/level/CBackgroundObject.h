// A background decoration: read from the decoration file or dropped into the level editor, which
// can move, turn and scale it.
#pragma once

#include "game/level/CDecoration.h"

class CBackgroundObject : public CDecoration {
public:
    CBackgroundObject();
    ~CBackgroundObject() override;
    void Release() override;
    // From a stored record when stream is given (index is then the record's), else the model of
    // that index in front of the level camera; false when the record or the model can't be had.
    virtual bool Create(uint8_t index, RtFile* stream);

private:
    uint8_t m_uRecordIndex;
};
