// tilemake: writes a theme's terrain tiles, data/models/<theme>/tiles/NNN.rws for every code
// 32 m + s of the seven materials m and the fourteen shapes s (NNN the code, three digits).
//
//   tilemake THEME OUTPUT_FOLDER
//
// Each tile is a prism whose outline runs along the surface play walks and the underside play
// drops onto (the terrain's own shape tables) at the corners play puts them
// (CGridArea::GetCornerPosition), so what is drawn is what is walked on. The colours are the
// theme's (farm, city, mountain, bush, demo), under the theme's cell texture, which marks each
// cell's edges. Files are written under a temporary name and renamed into place. Exit status 0 on success, 1 on a failed write, 2 on bad usage.
#include <plat/Test.h>
#include <windows.h>

#include "engine/core/RwEngine.h"
#include "engine/world/RpHAnim.h"
#include "engine/world/RpSkin.h"
#include "engine/world/RpWorld.h"
#include "engine/world/RtAnim.h"
#include "game/grid/CGridArea.h"
#include "game/tiles/CTerrain.h"
#include "tools/clumpwriter/AnimatedModels.h"
#include "tools/modelwriter/ModelText.h"
#include "tools/modelwriter/SaveFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace {

const int kMaterials = 7;
const int kShapes = 14;
const float kDepth = 160.0f;  // and the tiles reach across the lanes
// The cell texture of the theme's dictionary (assets/art/<theme>/cell.txt), once across a tile:
// its edges drawn darker, so a player can count the cells of the grid.
const char* const kCellTexture = "cell";
const float kCell = 40.0f;

struct Theme {
    const char* name;
    RwRGBA colours[kMaterials];  // by material: four diggable earths, then three rocks
};

const Theme kThemes[] = {
    {"farm", {{122, 86, 52, 255}, {104, 138, 62, 255}, {150, 104, 62, 255}, {92, 66, 42, 255},
              {132, 130, 124, 255}, {96, 96, 98, 255}, {162, 150, 128, 255}}},
    {"city", {{110, 104, 98, 255}, {150, 82, 62, 255}, {128, 124, 116, 255}, {84, 80, 78, 255},
              {150, 152, 156, 255}, {70, 74, 80, 255}, {176, 170, 160, 255}}},
    {"mountain", {{118, 108, 96, 255}, {224, 230, 236, 255}, {140, 126, 108, 255}, {86, 80, 74, 255},
                  {120, 124, 130, 255}, {82, 86, 94, 255}, {168, 172, 176, 255}}},
    {"bush", {{168, 90, 48, 255}, {190, 130, 70, 255}, {140, 70, 40, 255}, {110, 62, 36, 255},
              {150, 110, 80, 255}, {100, 70, 54, 255}, {196, 160, 112, 255}}},
    {"demo", {{122, 86, 52, 255}, {104, 138, 62, 255}, {150, 104, 62, 255}, {92, 66, 42, 255},
              {132, 130, 124, 255}, {96, 96, 98, 255}, {162, 150, 128, 255}}},
};

// The cell's corner points where play puts them: a cell hangs from its position, the middle of
// its top edge (so a tile model placed there covers what is walked on), corner 0 on the top at
// +x.
RwV2d Corner(int32_t corner) {
    const RwV3d origin = {0.0f, 0.0f, 0.0f};
    const RwV3d point = CGridArea::GetCornerPosition(corner, &origin);
    return {point.x, point.y};
}

// What play fills of the cell: between the shape's upper surface, which characters walk on
// (CTerrain::GetSurfaceCorner), and its underside, which things drop onto
// (CTerrain::GetUndersideCorner), counter-clockwise about its centre. The outline table the
// presentation builds front faces from holds each shape's mirror, so it is not what is walked.
std::vector<RwV2d> Outline(int32_t shape) {
    std::vector<RwV2d> points;
    const int32_t corners[4] = {CTerrain::GetSurfaceCorner(shape, 1), CTerrain::GetSurfaceCorner(shape, 0),
                                CTerrain::GetUndersideCorner(shape, 0), CTerrain::GetUndersideCorner(shape, 1)};
    for (int32_t i = 0; i < 4; ++i) {
        if (std::find(corners, corners + i, corners[i]) == corners + i) {
            points.push_back(Corner(corners[i]));
        }
    }
    RwV2d centre = {0, 0};
    for (const RwV2d& p : points) {
        centre.x += p.x / static_cast<float>(points.size());
        centre.y += p.y / static_cast<float>(points.size());
    }
    std::sort(points.begin(), points.end(), [&](const RwV2d& a, const RwV2d& b) {
        return std::atan2(a.y - centre.y, a.x - centre.x) < std::atan2(b.y - centre.y, b.x - centre.x);
    });
    return points;
}

}  // namespace

int main(int argc, char** argv) {
    const Theme* theme = nullptr;
    for (const Theme& candidate : kThemes) {
        theme = argc == 3 && std::strcmp(argv[1], candidate.name) == 0 ? &candidate : theme;
    }
    if (theme == nullptr) {
        std::fprintf(stderr, "usage: tilemake farm|city|mountain|bush|demo OUTPUT_FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[2];
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    // The engine draws nothing here: the recording device over a headless window is enough.
    HWND window = plat::OpenHeadlessWindow(1024, 768);
    RwEngineOpenParams params = {&window};
    if (made || !RwEngineInit(nullptr, 0, 0) || !RpWorldPluginAttach() || !RpSkinPluginAttach() ||
        !RtAnimPluginAttach() || !RpHAnimPluginAttach() || !RwEngineOpen(&params) || !RwEngineStart()) {
        std::fprintf(stderr, "tilemake: cannot start\n");
        return 1;
    }
    bool ok = true;
    for (int m = 0; m < kMaterials && ok; ++m) {
        for (int s = 0; s < kShapes && ok; ++s) {
            modelwriter::ModelText model;
            model.materials.push_back({"ground", theme->colours[m], kCellTexture, kCell});
            model.bones.push_back({"tile", -1, {0, 0, 0}});
            modelwriter::Part part;
            part.shape = modelwriter::Part::kOutline;
            part.size = {0, 0, kDepth};
            part.outline = Outline(s);
            model.parts.push_back(part);
            RpClump* clump = modelwriter::BuildClump(model);
            ok = clump != nullptr;
            if (ok) {
                char name[16];
                std::snprintf(name, sizeof(name), "%03d.rws", 32 * m + s);
                ok = modelwriter::SaveReplacing(folder / name, clumpwriter::ModelFileBytes({clump}, {}));
                RpClumpDestroy(clump);
            }
        }
    }
    RwEngineStop();
    RwEngineClose();
    RwEngineTerm();
    if (!ok) {
        std::fprintf(stderr, "tilemake: could not write the tiles into %s\n", folder.string().c_str());
        return 1;
    }
    return 0;
}
