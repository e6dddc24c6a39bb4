// Windows, messages, timers, the cursor, drag and drop and message boxes.
#pragma once
#include "base.h"
