/*
 * Builds a sound table by calling the given CSoundManager member once for each name, passing the
 * name's index.
 */
#include "game/common/SoundTable.h"

#include "app/CWoolrun.h"
#include "app/Log.h"
#include "present/CSoundManager.h"

#include <string>

CSoundReference** CreateSoundTable(const char* where, const char* const* names, uint32_t count, SoundCreator create) {
    CWoolrun* application = CWoolrun::PeekInstance();
    CSoundManager* sounds = application != nullptr ? application->GetSoundManager() : nullptr;
    if (sounds == nullptr) {
        return nullptr;
    }
    // The trailing () zero-fills the array, so an entry whose sound fails stays null.
    CSoundReference** table = new CSoundReference*[count]();
    for (uint32_t i = 0; i < count; ++i) {
        table[i] = (sounds->*create)(static_cast<int32_t>(i), names[i]);
        if (table[i] == nullptr) {
            LogFailure(where, (std::string("FAILED: Could not Initialise SFX - ") + names[i]).c_str());
        }
    }
    return table;
}
