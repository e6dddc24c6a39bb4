// Models and texture dictionaries of the GUI and of the current level.
#pragma once

#include "app/standin/EngineStandIns.h"

class CModelManager {
public:
    CModelManager();
    virtual ~CModelManager();
    virtual bool Initialise();

    bool LoadTextureDictionary(const char* path, int32_t guiDictionary);
    void AddTextureToGUITextureDictionary(RwTexture* texture);
    void AddTextureToLevelTextureDictionary(RwTexture* texture);
};
