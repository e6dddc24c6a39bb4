// Multimedia millisecond time.
#pragma once
#include "win/base.h"

// Milliseconds since an arbitrary start; wraps after 49.7 days.
DWORD timeGetTime(void);
