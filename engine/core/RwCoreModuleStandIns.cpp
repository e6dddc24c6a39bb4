// Every core module is built: nothing stands in here now.
#include "engine/core/RwCoreModuleStandIns.h"
