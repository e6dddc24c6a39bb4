// Objects and shapes: the object free list.
#pragma once

#include "engine/toolkit2d/Rt2d_p.h"

RwBool Rt2dObjectOpen(void);
void Rt2dObjectClose(void);
Rt2dObject* Rt2dObjectAlloc(void);
Rt2dObject* Rt2dObjectInit(Rt2dObject* object, RwInt32 type);
