// The application's store of 3D resources: the level and GUI texture dictionaries, every loaded
// model by model id (several entries of one id are its variants), the front geometries and the
// particle emitters. Models load on first request from data/models/ by category, theme and
// number; the theme's resources go at level clean-up.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include "engine/core/RwTexture.h"

class CGeometry;
class CModel;
class CParticleEmitter;
class CParticleReference;

class CModelManager {
public:
    // Model categories: the folder kinds of data/models/.
    enum Category : int32_t {
        kAbilities = 0, kBackgroundDecorations, kCharacters, kFightCloud, kPlaceableDecorations, kSpecialTiles,
        kTiles, kTools, kSky,
    };
    static const int32_t kMaxVariants = 5;  // model files of one number a folder may hold

    CModelManager();
    virtual ~CModelManager();
    virtual void Release();
    virtual bool Initialise();  // the GUI dictionary

    // A dictionary file's textures into the GUI dictionary (guiDictionary set) or the level's. A
    // file that can't be opened counts as success; a chunk that can't be read fails.
    bool LoadTextureDictionary(const char* path, int32_t guiDictionary);
    // Each stored under its name without the four-character ending; a name already held stays.
    void AddTextureToGUITextureDictionary(RwTexture* texture);
    void AddTextureToLevelTextureDictionary(RwTexture* texture);
    // "data/texturedictionaries/" + the level's theme name + "pitxd.rws", then the particle
    // effects' dictionary, into a new level dictionary; false (after logging) when one fails, with
    // that file's path in `failedFile` where one is given.
    bool LoadTextureDictionaries(std::string* failedFile = nullptr);
    void DestroyLevelTextureDictionary();
    RwTexDictionary* GetLevelTextureDictionary() const { return m_pLevelDictionary; }
    RwTexDictionary* GetGUITextureDictionary() const { return m_pGUIDictionary; }

    // --- models: the manager keeps them; null when missing
    CModel* GetTileModel(int32_t code);          // codes above 223 from the theme's specials
    CModel* GetFightCloudModel(int32_t index);   // 1 the cloud, 2 its inner model, 3 the sheep death cloud
    // Model `index` (from 1) of a character by its model name ("farmerjoe", "sheep", ...).
    CModel* GetCharacterModel(int32_t index, const char* name);
    // Model `index` (from 1) of an ability by its name ("fence", "gate", "haystack",
    // "sheeplauncher", "steps", "tnt").
    CModel* GetAbilityModel(const char* name, int32_t index);
    CModel* GetToolModel(int32_t kind);  // Redovu Rev's tools, kinds 1-4
    CModel* GetPlaceableDecorationModel(int32_t index);
    CModel* GetBackgroundDecorationModel(int32_t index);
    CModel* GetSkyModel(int32_t index);  // 1 the cylinder, 2 the wedge

    // --- front geometries (the manager keeps them): the terrain shape the game passes; 240 has none
    CGeometry* GetCursorFrontGeometry(int32_t shape);
    CGeometry* GetWaterFrontGeometry(int32_t shape);  // in the water tile's first material
    // Kind 0 the black outline, 1 the black upper surface, 2 the outline in the water's material;
    // cached under shape + offset. Null for another kind or a failed build.
    CGeometry* GetFrontGeometry(int32_t kind, int32_t shape, int32_t offset);

    // --- particles: each a new reference owned by the caller over a cached emitter, or null
    CParticleReference* GetTNTParticleEmitter();
    CParticleReference* GetDigParticleEmitter();
    CParticleReference* GetSplashParticleEmitter();      // in the water tile's colour
    CParticleReference* GetFightCloudParticleEmitter();  // the fight cloud's cloud,
    CParticleReference* GetFightMusicParticleEmitter();  // music notes
    CParticleReference* GetFightStarParticleEmitter();   // and stars
    CParticleEmitter* GetParticleEmitter(int32_t effect, int32_t index);
    static std::string GetParticleEffectPath(int32_t effect);  // effects 0-8; "" for others

    // --- level clean-up: tiles, specials, decorations, tools and sky; the water fronts; the dig
    // emitter. Characters, abilities, fight clouds, cursor fronts and other emitters stay.
    void ReleaseLevelModels();
    void ReleaseFrontGeometries();
    void ReleaseParticleEmitters();

    // --- the folders and numbers models come from
    static std::string FormatIndex(int32_t index);  // three digits: 5 "005", 42 "042", 224 "224"
    static int32_t GetCharacterBase(const char* name);
    static int32_t GetAbilityBase(const char* name);
    // "data/models/" + the folder of the category for the current level's theme and the name.
    static std::string GetModelDirectory(int32_t category, const char* name);
    static std::string GetModelDirectory(int32_t category, const char* name, const char* theme);
    size_t GetNumModels(uint32_t id) const { return m_models.count(id); }
    CModel* GetModelById(uint32_t id);  // a variant picked on the millisecond clock
    CModel* GetVariant(uint32_t id, size_t n) const;  // in the folder's order; null past them

private:
    CModel* GetTerrainTileModel(int32_t category, const char* name, int32_t base, int32_t index);
    CModel* LoadModelsFromDirectory(uint32_t id, int32_t base, const std::string& folder);
    void ReleaseModels(uint32_t first, uint32_t count);
    CParticleReference* NewParticleReference(int32_t effect, const char* failure);
    void AddTexture(RwTexDictionary*& dictionary, RwTexture* texture, const char* where);
    // The colour of the first material of the water tile's (242) first atomic; false without it.
    bool GetWaterColour(RwRGBA* colour, struct RpMaterial** material);

    std::multimap<uint32_t, CModel*>           m_models;      // owned
    std::map<uint32_t, CGeometry*>             m_fronts;      // owned
    std::map<uint32_t, CParticleEmitter*>      m_emitters;    // owned
    RwTexDictionary*                           m_pLevelDictionary;
    RwTexDictionary*                           m_pGUIDictionary;
};
