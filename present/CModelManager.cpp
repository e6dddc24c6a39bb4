/*
 * Keeps and hands out the game's loaded 3D resources, each created on its first request and cached
 * in a map the manager owns: models in a multimap by id, front geometries and particle emitters in
 * maps by key, plus the level and GUI texture dictionaries. A model id is a category base plus a
 * number; the number, written as three digits, picks the .rws files in the category's folder under
 * the current theme, and each matching file becomes one variant of that id. Texture dictionary
 * files are read chunk by chunk and their textures moved into the manager's own dictionaries.
 * Level clean-up releases fixed id and key ranges, so the bases in kBase and the offsets callers
 * pass decide what survives a theme change.
 */
#include "present/CModelManager.h"

#include <mmsystem.h>
#include <windows.h>

#include "app/Log.h"
#include "engine/core/RwStream.h"
#include "engine/core/RwTexDictionaryStream.h"
#include "engine/world/RpAtomic.h"
#include "engine/world/RpGeometry.h"
#include "engine/world/RpMaterial.h"
#include "engine/world/RpRandom.h"
#include "game/abilities/CTNT.h"
#include "game/level/CLevel.h"
#include "present/CGeometry.h"
#include "present/CModel.h"
#include "present/CModelReference.h"
#include "present/CParticleEmitter.h"
#include "present/CParticleReference.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Chunk type that LoadTextureDictionary reads as a dictionary; every other top-level chunk is
// skipped by its length.
constexpr uint32_t kChunkTexDictionary = 0x23;
// The tile whose first material colours the water fronts and the splash particles.
constexpr int32_t kWaterTile = 242;
// The shape both front getters answer with null instead of building a geometry.
constexpr int32_t kNoFrontShape = 240;

// Model id base per Category, in enum order; for example, tool kind 2 gets id 927 + 2 = 929.
// ReleaseLevelModels' ranges follow these bases.
const int32_t kBase[] = {799, 511, 767, 961, 255, 0, 0, 927, 959};  // by category

const char* ThemeName() {
    const CLevel* level = CLevel::GetCurrent();
    // Without a current level the theme name is empty.
    return level != nullptr ? level->GetThemeName() : "";
}

// At most `limit` names matching the pattern, in the platform's sorted order.
std::vector<std::string> ListFiles(const std::string& pattern, size_t limit, size_t* total) {
    // `total` counts every match while `names` stops at `limit`, so a caller can tell files were
    // left out. When the search finds nothing, both stay empty and zero.
    std::vector<std::string> names;
    *total = 0;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        if (names.size() < limit) names.push_back(found.cFileName);
        ++*total;
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

// Passed through the callback's void* so MoveTexture knows the manager and which of its
// dictionaries to fill.
struct TextureTarget {
    CModelManager* manager;
    bool gui;
};

RwTexture* MoveTexture(RwTexture* texture, void* data) {
    TextureTarget* target = static_cast<TextureTarget*>(data);
    if (target->gui) {
        target->manager->AddTextureToGUITextureDictionary(texture);
    } else {
        target->manager->AddTextureToLevelTextureDictionary(texture);
    }
    return texture;
}

RpAtomic* FirstAtomic(RpAtomic* atomic, void* data) {
    RpAtomic** out = static_cast<RpAtomic**>(data);
    // Only the first atomic the walk offers is kept; later ones leave it unchanged.
    if (*out == nullptr) *out = atomic;
    return atomic;
}

// The geometry's shape with the game's mirror applied: 12 stays, others mirrored.
int32_t FrontShape(int32_t code) { return code == 12 ? 12 : CTNT::MirrorShape(code); }

}  // namespace

CModelManager::CModelManager() : m_pLevelDictionary(nullptr), m_pGUIDictionary(nullptr) {}

// Release leaves every map empty and both pointers null, so calling it again here after an
// explicit Release is harmless.
CModelManager::~CModelManager() { CModelManager::Release(); }

bool CModelManager::Initialise() {
    // Only the GUI dictionary is made here; the level one is created by LoadTextureDictionaries or
    // by the first AddTexture into it.
    if (m_pGUIDictionary == nullptr) m_pGUIDictionary = RwTexDictionaryCreate();
    return true;
}

void CModelManager::Release() {
    for (auto& entry : m_models) delete entry.second;
    m_models.clear();
    for (auto& entry : m_fronts) delete entry.second;
    m_fronts.clear();
    for (auto& entry : m_emitters) delete entry.second;
    m_emitters.clear();
    // Walks both members through pointers so each is nulled in place after destruction.
    for (RwTexDictionary** dictionary : {&m_pLevelDictionary, &m_pGUIDictionary}) {
        if (*dictionary != nullptr) {
            // The current dictionary is unset first so it never points at one being destroyed.
            RwTexDictionarySetCurrent(nullptr);
            RwTexDictionaryDestroy(*dictionary);
            *dictionary = nullptr;
        }
    }
}

// --- texture dictionaries

bool CModelManager::LoadTextureDictionary(const char* path, int32_t guiDictionary) {
    const char* const where = "CModelManager::LoadTextureDictionary()";
    if (path == nullptr) return true;
    // A missing file, or one that holds no dictionary, is accepted (the level goes on without its
    // textures) but never silently.
    RwStream* stream = RwStreamOpen(rwSTREAMFILENAME, rwSTREAMREAD, path);
    if (stream == nullptr) {
        LogFailure(where, (std::string("FAILED: ") + path + " could not be opened").c_str());
        return true;
    }
    TextureTarget target = {this, guiDictionary != 0};
    bool ok = true;
    uint32_t dictionaries = 0;
    RwChunkHeaderInfo info;
    // Walks the file's top-level chunks in order; a header that can't be read ends the walk
    // normally.
    while (RwStreamReadChunkHeaderInfo(stream, &info) != nullptr) {
        if (info.type != kChunkTexDictionary) {
            // A chunk that can't be skipped ends the walk without failing the load.
            if (RwStreamSkip(stream, info.length) == nullptr) break;
            continue;
        }
        ++dictionaries;
        RwTexDictionary* read = RwTexDictionaryStreamRead(stream);
        if (read == nullptr) {
            ok = LogFailure("CModelManager::LoadTextureDictionary()", "FAILED: Unable to load PI texture dictionary.");
            break;  // the stream's position inside a spoilt chunk is unknown
        }
        // Each texture goes to the GUI or level dictionary through AddTexture, which drops the
        // name's ending and keeps an earlier texture of the same name.
        RwTexDictionaryForAllTextures(read, MoveTexture, &target);
        RwTexDictionaryDestroy(read);  // what was not moved goes with it
    }
    RwStreamClose(stream, nullptr);
    // Only a file that read cleanly but held no dictionary chunk is logged here; the load still
    // succeeds.
    if (ok && dictionaries == 0) {
        LogFailure(where, (std::string("FAILED: ") + path + " holds no texture dictionary").c_str());
    }
    return ok;
}

void CModelManager::AddTexture(RwTexDictionary*& dictionary, RwTexture* texture, const char* where) {
    if (texture == nullptr) return;
    // Created on demand so textures can be added before Initialise or LoadTextureDictionaries ran.
    if (dictionary == nullptr) dictionary = RwTexDictionaryCreate();
    // Dictionary names carry a four-character ending (".png"); a shorter name has none to drop.
    const size_t length = std::strlen(texture->name);
    // For example "grass.png" (length 9) is cut at index 5 to "grass"; a name of four characters
    // or fewer keeps its full text. The name is changed before the duplicate check.
    if (length > 4) texture->name[length - 4] = '\0';
    // A texture whose name is already held is not added and stays in its source dictionary.
    if (dictionary == nullptr || RwTexDictionaryFindNamedTexture(dictionary, texture->name) != nullptr) return;
    if (RwTexDictionaryAddTexture(dictionary, texture) == nullptr) LogFailure(where, "FAILED: Texture Not Added");
}

void CModelManager::AddTextureToGUITextureDictionary(RwTexture* texture) {
    AddTexture(m_pGUIDictionary, texture, "CModelManager::AddTextureToGUITextureDictionary()");
}

void CModelManager::AddTextureToLevelTextureDictionary(RwTexture* texture) {
    AddTexture(m_pLevelDictionary, texture, "CModelManager::AddTextureToLevelTextureDictionary()");
}

bool CModelManager::LoadTextureDictionaries(std::string* failedFile) {
    if (m_pLevelDictionary == nullptr) m_pLevelDictionary = RwTexDictionaryCreate();
    // The theme's dictionary is read first; when it fails, the particle dictionary is not read at
    // all.
    const std::string theme = std::string("data/texturedictionaries/") + ThemeName() + "pitxd.rws";
    if (!LoadTextureDictionary(theme.c_str(), 0)) {
        // `failedFile` names whichever of the two paths failed.
        if (failedFile != nullptr) *failedFile = theme;
        return LogFailureText("FAILED: CModelManager::LoadTextureDictionaries() - Could not load theme texture dictionary");
    }
    const char* const particles = "data/texturedictionaries/particleeffectspitxd.rws";
    if (!LoadTextureDictionary(particles, 0)) {
        if (failedFile != nullptr) *failedFile = particles;
        return LogFailureText(
            "FAILED: CModelManager::LoadTextureDictionaries() - Could not load particle effects texture dictionary");
    }
    return true;
}

void CModelManager::DestroyLevelTextureDictionary() {
    if (m_pLevelDictionary == nullptr) return;
    // Unsets the current dictionary only when it is this one, so another current dictionary is
    // left alone.
    if (RwTexDictionaryGetCurrent() == m_pLevelDictionary) RwTexDictionarySetCurrent(nullptr);
    RwTexDictionaryDestroy(m_pLevelDictionary);
    m_pLevelDictionary = nullptr;
}

// --- models

std::string CModelManager::FormatIndex(int32_t index) {
    // Pads to three digits: 7 gives "007", 42 gives "042"; 1000 and above keep all their digits.
    const std::string digits = std::to_string(index);
    if (index < 10) return "00" + digits;
    if (index < 100) return "0" + digits;
    return digits;
}

// Offset added to the characters' base so each character's numbers get their own ids; for example
// "sheep" index 2 gives 767 + 8 + 2 = 777. Other names, and null, get 0.
int32_t CModelManager::GetCharacterBase(const char* name) {
    static const struct {
        const char* name;
        int32_t base;
    } kBases[] = {{"sheep", 8}, {"shep", 12}, {"blacksheep", 16}, {"faller", 24}, {"rebounder", 28}};
    for (const auto& entry : kBases) {
        if (name != nullptr && std::strcmp(name, entry.name) == 0) return entry.base;
    }
    return 0;
}

// Offset added to the abilities' base; "tnt" index 1 gives 799 + 60 + 1 = 860. Other names,
// including "fence", and null get 0.
int32_t CModelManager::GetAbilityBase(const char* name) {
    static const struct {
        const char* name;
        int32_t base;
    } kBases[] = {{"gate", 12}, {"haystack", 24}, {"sheeplauncher", 36}, {"steps", 48}, {"tnt", 60}};
    for (const auto& entry : kBases) {
        if (name != nullptr && std::strcmp(name, entry.name) == 0) return entry.base;
    }
    return 0;
}

std::string CModelManager::GetModelDirectory(int32_t category, const char* name) {
    return GetModelDirectory(category, name, ThemeName());
}

std::string CModelManager::GetModelDirectory(int32_t category, const char* name, const char* theme) {
    const std::string root = "data/models/";
    const std::string themed = root + theme;
    const std::string named = name != nullptr ? name : "";
    switch (category) {
    case kAbilities: return themed + "/abilities/" + named + "/";
    case kBackgroundDecorations: return themed + "/background_decoration_objects/";
    case kCharacters:
        // Only these two characters have per-theme folders: "faller" gives
        // data/models/characters/<theme>/faller/, while "sheep" gives
        // data/models/characters/sheep/.
        if (named == "faller" || named == "rebounder") return root + "characters/" + theme + "/" + named + "/";
        return root + "characters/" + named + "/";
    case kFightCloud: return root + "characters/fightcloud/";
    case kPlaceableDecorations: return themed + "/placeable_decoration_objects/";
    case kSpecialTiles: return themed + "/special/";
    case kTiles: return themed + "/tiles/";
    case kTools: return themed + "/tools/";
    case kSky: return themed + "/sky/";
    // An unknown category gets the theme folder with no trailing slash.
    default: return themed;
    }
}

CModel* CModelManager::GetModelById(uint32_t id) {
    const size_t count = m_models.count(id);
    if (count == 0) return nullptr;
    size_t pick = 0;
    if (count > 1) {
        // A mask, not a remainder: of three variants the second is never picked.
        RpRandomSeed(timeGetTime());
        pick = RpRandomNext() & (count - 1);
    }
    // A multimap keeps entries of equal keys in insertion order, so stepping `pick` entries from
    // the first of this id reaches that variant in the folder's listed order.
    auto entry = m_models.lower_bound(id);
    std::advance(entry, static_cast<long>(pick));
    return entry->second;
}

CModel* CModelManager::GetVariant(uint32_t id, size_t n) const {
    if (n >= m_models.count(id)) return nullptr;
    auto entry = m_models.lower_bound(id);
    std::advance(entry, static_cast<long>(n));
    return entry->second;
}

CModel* CModelManager::LoadModelsFromDirectory(uint32_t id, int32_t base, const std::string& folder) {
    // The file number is the id minus the base; for example id 777 with base 775 looks for folder
    // + "002*.rws", matching both "002.rws" and "002b.rws".
    const std::string pattern = folder + FormatIndex(static_cast<int32_t>(id) - base) + "*.rws";
    size_t total = 0;
    const std::vector<std::string> names = ListFiles(pattern, kMaxVariants, &total);
    if (names.empty()) {
        LogMessage(kLogError, "CModelManager::CreatePath()", pattern.c_str());
        return nullptr;
    }
    if (total > names.size()) {
        // Only the first kMaxVariants listed files are loaded; the rest are ignored.
        LogMessage(kLogWarning, "CModelManager::CreatePath()", ("More than five variants: " + pattern).c_str());
    }
    for (const std::string& name : names) {
        CModel* model = new CModel();
        // When one file fails, the variants inserted before it stay in the map and null is
        // returned.
        if (!model->Initialise() || !model->LoadModel((folder + name).c_str())) {
            delete model;
            return nullptr;
        }
        m_models.insert({id, model});
    }
    // Returns one of the variants just loaded, picked like any later request.
    return GetModelById(id);
}

CModel* CModelManager::GetTerrainTileModel(int32_t category, const char* name, int32_t base, int32_t index) {
    const uint32_t id = static_cast<uint32_t>(base + index);
    // Once any variant of an id is stored, later calls reuse it and never read the folder again.
    if (m_models.count(id) != 0) return GetModelById(id);
    const std::string folder = GetModelDirectory(category, name);
    const size_t before = m_models.count(id);
    CModel* model = LoadModelsFromDirectory(id, base, folder);
    if (model == nullptr) {
        LogFailure("CModelManager::GetTerrainTileModel()", "FAILED: Model File Does Not Exist!");
        return nullptr;
    }
    // Tiles, decorations and sky load no animations or cel ramps.
    if (category == kAbilities || category == kCharacters || category == kFightCloud || category == kSpecialTiles ||
        category == kTools) {
        // Every variant gets them: whichever a later request picks must animate and cel-shade.
        const std::string number = FormatIndex(index);
        auto range = m_models.equal_range(id);
        size_t position = 0;
        for (auto entry = range.first; entry != range.second; ++entry, ++position) {
            if (position < before) continue;
            if (!entry->second->LoadAnimations(folder.c_str(), number.c_str())) {
                // Failures here are logged only; the model is still returned.
                LogFailure("CModelManager::GetSpecialTileModel()", "FAILED: Loading Animations");
            }
            if (!entry->second->LoadCelShadingTextures(folder.c_str(), number.c_str())) {
                LogFailure("CModelManager::GetSpecialTileModel()", "FAILED: Could not load cel shading textures");
            }
        }
    }
    return model;
}

CModel* CModelManager::GetTileModel(int32_t code) {
    // Tiles and specials share base 0, so a code is its own id: 242 loads <theme>/special/242*.rws
    // as id 242.
    return GetTerrainTileModel(code > 223 ? kSpecialTiles : kTiles, "", 0, code);
}
CModel* CModelManager::GetFightCloudModel(int32_t index) {
    // Base 961, so fight cloud 1 is id 962, just past the sky's range.
    return GetTerrainTileModel(kFightCloud, "", kBase[kFightCloud], index);
}
CModel* CModelManager::GetCharacterModel(int32_t index, const char* name) {
    return GetTerrainTileModel(kCharacters, name, kBase[kCharacters] + GetCharacterBase(name), index);
}
CModel* CModelManager::GetAbilityModel(const char* name, int32_t index) {
    return GetTerrainTileModel(kAbilities, name, kBase[kAbilities] + GetAbilityBase(name), index);
}
CModel* CModelManager::GetToolModel(int32_t kind) { return GetTerrainTileModel(kTools, "", kBase[kTools], kind); }
CModel* CModelManager::GetPlaceableDecorationModel(int32_t index) {
    return GetTerrainTileModel(kPlaceableDecorations, "", kBase[kPlaceableDecorations], index);
}
CModel* CModelManager::GetBackgroundDecorationModel(int32_t index) {
    return GetTerrainTileModel(kBackgroundDecorations, "", kBase[kBackgroundDecorations], index);
}
CModel* CModelManager::GetSkyModel(int32_t index) { return GetTerrainTileModel(kSky, "", kBase[kSky], index); }

void CModelManager::ReleaseModels(uint32_t first, uint32_t count) {
    auto from = m_models.lower_bound(first);
    // Releases the half-open range [first, first + count), deleting each variant of each id in it.
    auto to = m_models.lower_bound(first + count);
    for (auto entry = from; entry != to; ++entry) delete entry->second;
    m_models.erase(from, to);
}

void CModelManager::ReleaseLevelModels() {
    // Tile and special ids 0 to 254; the next ranges take placeable decorations from 255,
    // background decorations from 511, and tools from 927. Ids from 962 on, characters from 767
    // and abilities from 799 stay.
    ReleaseModels(0, 255);
    ReleaseModels(255, 256);
    ReleaseModels(511, 256);
    ReleaseModels(927, 32);
    // Sky 2 has id 961: the range covers it, or a new theme would keep the old theme's sky.
    ReleaseModels(959, 3);
}

// --- front geometries

bool CModelManager::GetWaterColour(RwRGBA* colour, RpMaterial** material) {
    // Loads the water tile on demand, so asking for the colour can read its model files.
    CModel* water = GetTileModel(kWaterTile);
    RpClump* clump = water != nullptr ? water->GetClump(0) : nullptr;
    RpAtomic* atomic = nullptr;
    if (clump != nullptr) RpClumpForAllAtomics(clump, FirstAtomic, &atomic);
    RpGeometry* geometry = atomic != nullptr ? RpAtomicGetGeometry(atomic) : nullptr;
    if (geometry == nullptr || geometry->matList.numMaterials < 1) return false;
    // Either output may be null; only the given ones are written.
    if (colour != nullptr) *colour = geometry->matList.materials[0]->color;
    if (material != nullptr) *material = geometry->matList.materials[0];
    return true;
}

CGeometry* CModelManager::GetFrontGeometry(int32_t kind, int32_t shape, int32_t offset) {
    // Water fronts use offset 0 and cursor fronts offset 32, so the same shape gets two entries:
    // shape 5 is key 5 for water and 37 for the cursor.
    const uint32_t key = static_cast<uint32_t>(shape + offset);
    auto cached = m_fronts.find(key);
    if (cached != m_fronts.end()) return cached->second;
    CGeometry* geometry = new CGeometry();
    bool built = geometry->Initialise();
    if (kind == 0) {
        built = built && geometry->CreateGeometryFront(shape);
    } else if (kind == 1) {
        built = built && geometry->CreateGeometryFrontKind1(shape);
    } else if (kind == 2) {
        // The model keeps its material; the front takes its own reference.
        RpMaterial* material = nullptr;
        built = built && GetWaterColour(nullptr, &material) && geometry->CreateGeometryFrontKind2(shape, material);
    } else {
        built = false;
    }
    // A failed build is not cached, so the next request for that key tries again.
    if (!built) {
        delete geometry;
        return nullptr;
    }
    m_fronts[key] = geometry;
    return geometry;
}

CGeometry* CModelManager::GetCursorFrontGeometry(int32_t shape) {
    return shape == kNoFrontShape ? nullptr : GetFrontGeometry(0, FrontShape(shape), 32);
}

CGeometry* CModelManager::GetWaterFrontGeometry(int32_t shape) {
    return shape == kNoFrontShape ? nullptr : GetFrontGeometry(2, FrontShape(shape), 0);
}

void CModelManager::ReleaseFrontGeometries() {
    // Deletes only keys below 32, the water fronts; cursor fronts, keyed from 32 up, stay.
    auto to = m_fronts.lower_bound(32);
    for (auto entry = m_fronts.begin(); entry != to; ++entry) delete entry->second;
    m_fronts.erase(m_fronts.begin(), to);
}

// --- particles

std::string CModelManager::GetParticleEffectPath(int32_t effect) {
    static const char* const kNames[] = {"dig", "fight_cloud", "fight_music", "fight_star", "haystack",
                                         "mine", "sldeath", "splash", "tnt"};
    // Indexes into kNames; for example 7 gives data/particleeffects/particleeffects_splash.ini.
    if (effect < 0 || effect > 8) return "";
    return std::string("data/particleeffects/particleeffects_") + kNames[effect] + ".ini";
}

CParticleEmitter* CModelManager::GetParticleEmitter(int32_t effect, int32_t index) {
    // NewParticleReference passes the effect twice, so dig is key 0, splash key 14 and tnt key 16.
    const uint32_t key = static_cast<uint32_t>(effect + index);
    auto cached = m_emitters.find(key);
    if (cached != m_emitters.end()) return cached->second;
    CParticleEmitter* emitter = new CParticleEmitter();
    if (!emitter->Initialise(GetParticleEffectPath(effect).c_str())) {
        delete emitter;
        return nullptr;
    }
    RwRGBA colour;
    // The water colour is applied only when the emitter is first made; a cached emitter keeps the
    // colour it got then.
    if (effect == 7 && GetWaterColour(&colour, nullptr)) emitter->SetColour(colour);
    m_emitters[key] = emitter;
    return emitter;
}

CParticleReference* CModelManager::NewParticleReference(int32_t effect, const char* failure) {
    // The emitter stays cached in the manager; only the reference goes to the caller.
    CParticleEmitter* emitter = GetParticleEmitter(effect, effect);
    if (emitter == nullptr) return nullptr;
    CParticleReference* reference = new CParticleReference();
    if (!reference->Initialise(emitter)) {
        // A half-made reference would draw nothing and leak its clone: the caller gets none.
        LogFailure("CModelManager::GetDigParticleEmitter()", failure);
        delete reference;
        return nullptr;
    }
    return reference;
}

CParticleReference* CModelManager::GetDigParticleEmitter() {
    return NewParticleReference(0, "FAILED: Could not initialise dig particle reference.");
}
CParticleReference* CModelManager::GetFightCloudParticleEmitter() {
    return NewParticleReference(1, "FAILED: Could not initialise fight cloud particle reference.");
}
CParticleReference* CModelManager::GetFightMusicParticleEmitter() {
    return NewParticleReference(2, "FAILED: Could not initialise fight music particle reference.");
}
CParticleReference* CModelManager::GetFightStarParticleEmitter() {
    return NewParticleReference(3, "FAILED: Could not initialise fight star particle reference.");
}
CParticleReference* CModelManager::GetSplashParticleEmitter() {
    return NewParticleReference(7, "FAILED: Could not initialise splash particle reference.");
}
CParticleReference* CModelManager::GetTNTParticleEmitter() {
    return NewParticleReference(8, "FAILED: Could not initialise tnt particle reference.");
}

void CModelManager::ReleaseParticleEmitters() {
    // Only key 0, the dig emitter, is released; the others keep serving later references.
    auto dig = m_emitters.find(0);
    if (dig == m_emitters.end()) return;
    delete dig->second;
    m_emitters.erase(dig);
}
