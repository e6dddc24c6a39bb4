// Models and texture dictionaries of the GUI and of the current level.
#pragma once

#include <cstdint>
#include "engine/core/RwCamera.h"
#include "engine/world/RpPrtStd.h"

class CGeometry;
class CModel;
class CParticleReference;

class CModelManager {
public:
    CModelManager();
    virtual ~CModelManager();
    virtual bool Initialise();

    bool LoadTextureDictionary(const char* path, int32_t guiDictionary);
    void AddTextureToGUITextureDictionary(RwTexture* texture);
    void AddTextureToLevelTextureDictionary(RwTexture* texture);

    // --- the level's tile models, water geometry and particle emitters
    // Models and geometries stay the manager's; null when missing.
    CModel* GetTileModel(int32_t code);          // codes above 223 from the theme's specials
    CModel* GetFightCloudModel(int32_t index);   // 1 the cloud, 2 its inner model, 3 the sheep death cloud
    // Model `index` (from 1) of a character by its model name ("farmerjoe", "sheep", ...).
    CModel* GetCharacterModel(int32_t index, const char* name);
    // Model `index` (from 1) of an ability by its name ("fence", "gate", "haystack",
    // "sheeplauncher", "steps", "tnt").
    CModel* GetAbilityModel(const char* name, int32_t index);
    CModel* GetToolModel(int32_t kind);  // Redovu Rev's tools, kinds 1-4
    CGeometry* GetWaterFrontGeometry(int32_t shape);
    // Each answers a new emitter owned by the caller, or null.
    CParticleReference* GetTNTParticleEmitter();
    CParticleReference* GetDigParticleEmitter();
    CParticleReference* GetSplashParticleEmitter();
    CParticleReference* GetFightCloudParticleEmitter();  // the fight cloud's cloud,
    CParticleReference* GetFightMusicParticleEmitter();  // music notes
    CParticleReference* GetFightStarParticleEmitter();   // and stars
    void ReleaseLevelModels();
    void ReleaseFrontGeometries();
    void ReleaseParticleEmitters();

    // --- the level's texture dictionaries, decorations and sky
    // "data/texturedictionaries/" + the level's theme name + "pitxd.rws", then the particle
    // effects' dictionary; false (after logging) when one can't be read.
    bool LoadTextureDictionaries();
    void DestroyLevelTextureDictionary();
    // Level models like the tile models, released with them; null when missing.
    CModel* GetPlaceableDecorationModel(int32_t index);
    CModel* GetBackgroundDecorationModel(int32_t index);
    CModel* GetSkyModel(int32_t index);  // 1 the cylinder, 2 the wedge
};
