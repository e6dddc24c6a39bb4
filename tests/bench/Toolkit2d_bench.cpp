// The 2D toolkit against naive transcriptions of the same drawing, each into a pipeline that only
// counts what reaches the immediate mode:
// - stroking a 1,000-segment cubic path at 0.5 pixels, against a stroke that flattens into
//   std::vector with std::sqrt and fetches the matrix and tolerance anew for every curve;
// - flowing and drawing 10,000 characters of words in BlueStone18 into a 600-unit box, against
//   a wrapper that measures each candidate line again and draws one batch per glyph.
// Before timing, each pair is checked to give the same counts (and the strokes the same vertices
// within 1e-3).
#include <benchmark/benchmark.h>
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/RtFSManager.h"
#include "engine/core/RtPNG.h"
#include "engine/core/RtWinFS.h"
#include "engine/core/RwCamera.h"
#include "engine/core/RwFrame.h"
#include "engine/core/RwImage.h"
#include "engine/core/RwPipeline.h"
#include "engine/core/RwRaster.h"
#include "engine/toolkit2d/Rt2dBrush.h"
#include "engine/toolkit2d/Rt2dDevice.h"
#include "engine/toolkit2d/Rt2dFont.h"
#include "engine/toolkit2d/Rt2dObject.h"
#include "engine/toolkit2d/Rt2dPath.h"
#include "tests/support/Im3DCapture.h"
#include "tests/support/StartedEngine.h"

namespace {

// --- counting pipelines

long g_vertices = 0;
// Counters filled by the counting nodes; each benchmark resets them before its timed loop and
// divides by iterations afterwards.
long g_batches = 0;
long g_indices = 0;

// Each transform packet adds its vertex count and counts as one batch.
RwBool CountTransform(RwPipelineNode*, const RwPipelineNodeParam* params) {
    g_vertices += static_cast<RwIm3DTransformPacket*>(params->dataParam)->numVertices;
    g_batches += 1;
    return TRUE;
}
// Six indices make one quad, which is how the text benchmarks turn g_indices into quads.
RwBool CountRender(RwPipelineNode*, const RwPipelineNodeParam* params) {
    g_indices += static_cast<RwIm3DRenderPacket*>(params->dataParam)->numIndices;
    return TRUE;
}
// Installed as the device's render-state callback; it accepts every call and does nothing.
RwBool IgnoreState(RwInt32, void*) { return TRUE; }

// Only the name and the node body are set; every other field is null or zero.
RwNodeDefinition g_countTransform = {"countTransform.csl", CountTransform, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, 0, nullptr, 0, nullptr, 0, 0};
RwNodeDefinition g_countRender = {"countRender.csl", CountRender, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, 0, nullptr, 0, nullptr, 0, 0};

// A pipeline of one node, added while the pipeline is locked.
RwPipeline* Pipeline(RwNodeDefinition* node) {
    RwPipeline* p = RwPipelineCreate();
    RwPipelineLock(p);
    RwPipelineAddFragment(p, nullptr, node, nullptr);
    RwPipelineUnlock(p);
    return p;
}

void ResetCounts() { g_vertices = g_batches = g_indices = 0; }

// A started engine with the "unc" file system on a folder holding the game's font, a camera of
// 1024 by 768 and the toolkit open on it under the GUI's rectangle.
struct Fixture {
    // Each setup step returns early on failure, leaving ok false, which every benchmark tests
    // before drawing.
    Fixture() {
        if (!engine.ok) return;
        folder = std::filesystem::temp_directory_path() / "woolrun_toolkit_bench";
        std::filesystem::create_directories(folder / "font");
        // The font's metrics and image are copied into font/, the search path set below, relative
        // to the "unc" file system rooted at the working folder.
        for (const char* file : {"BlueStone18.met", "bluestone18.png"}) {
            std::filesystem::copy_file(std::filesystem::path(WOOLRUN_BUILD_FONT_DIR) / file, folder / "font" / file,
                                       std::filesystem::copy_options::overwrite_existing);
        }
        // The working directory becomes the folder, and is then read back to root the "unc" file
        // system there, with a trailing backslash.
        std::filesystem::current_path(folder);
        if (!RtFSManagerOpen(-1)) return;
        char cwd[MAX_PATH];
        GetCurrentDirectoryA(sizeof(cwd), cwd);
        RtFileSystem* unc = RtWinFSCreate(20, (std::string(cwd) + "\\").c_str(), "unc");
        if (unc == nullptr || !RtFSManagerRegister(unc)) return;
        RtFSManagerSetDefaultFileSystem(unc);
        RwImageRegisterImageFormat("png", RtPNGImageRead, nullptr);
        camera = RwCameraCreate();
        RwCameraSetProjection(camera, rwPARALLEL);
        // A 0.5 by 0.375 window keeps the 4:3 ratio of the 1024 by 768 raster.
        const RwV2d window = {0.5f, 0.375f};
        RwCameraSetViewWindow(camera, &window);
        RwCameraSetRaster(camera, RwRasterCreate(1024, 768, 0, rwRASTERTYPECAMERA));
        RwCameraSetFrame(camera, RwFrameCreate());
        if (!Rt2dToolkitOpen(camera)) return;
        Rt2dDeviceSetRect(0, 0, 1024, 768);
        Rt2dSetTolerance(0.5f);
        Rt2dFontSetSearchPath("font/");
        font = Rt2dFontLoad("BlueStone18");
        brush = Rt2dBrushCreate();
        transform = Pipeline(&g_countTransform);
        render = Pipeline(&g_countRender);
        // The counting pipelines replace the immediate-mode transform pipeline and the render
        // pipeline of each primitive type from 1 to rwIM3DNUMPRIMTYPES.
        RwIm3DTransformPipelineAccess(transform);
        for (RwInt32 type = 1; type <= rwIM3DNUMPRIMTYPES; ++type) {
            RwIm3DRenderPipelineAccess(render, type);
        }
        RwEngineInstance->dOpenDevice.fpRenderStateSet = IgnoreState;
        // Only font and brush are tested here; any earlier failure has already returned.
        ok = font != nullptr && brush != nullptr;
    }
    test::StartedEngine engine;
    std::filesystem::path folder;
    RwCamera* camera = nullptr;
    Rt2dFont* font = nullptr;
    Rt2dBrush* brush = nullptr;
    RwPipeline* transform = nullptr;
    RwPipeline* render = nullptr;
    bool ok = false;
};

// Built once and shared by all four benchmarks.
Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

// --- stroking

constexpr int kCurves = 1000;

// A moveto at (10, 300), then 1000 curves of 8 units each; i = 3 gives x = 34 and lift 20, so
// controls (36, 320) and (40, 280) and end point (42, 300). The last curve ends at x = 8010.
Rt2dPath* CubicPath() {
    Rt2dPath* path = Rt2dPathCreate();
    Rt2dPathAddMoveto(path, 10, 300);
    for (int i = 0; i < kCurves; ++i) {
        // Waves of 8 units, 5 to 35 high: a few linetos each, no miter sharper than about 90 degrees.
        const RwReal x = 10.0f + 8.0f * static_cast<RwReal>(i);
        const RwReal lift = static_cast<RwReal>(5 + i % 7 * 5);
        Rt2dPathAddCurveto(path, x + 2.0f, 300 + lift, x + 6.0f, 300 - lift, x + 8.0f, 300);
    }
    return Rt2dPathUnlock(path);
}

struct P {
    double x, y;
};

// Splits at t = 0.5 by repeated midpoints until both control points lie within tolerance of the
// chord, or until limit reaches 0; only end points are pushed, so the caller supplies the first. A
// limit of 7 allows at most 128 pieces per curve.
void NaiveSubdivide(std::vector<P>& out, P p0, P p1, P p2, P p3, double tol2, int limit) {
    auto mid = [](P a, P b) { return P{(a.x + b.x) * 0.5, (a.y + b.y) * 0.5}; };
    if (limit > 0) {
        const double cx = p3.x - p0.x, cy = p3.y - p0.y;
        auto near = [&](P pi) {
            const double ax = pi.x - p0.x, ay = pi.y - p0.y, ca = cx * ax + cy * ay;
            // A point's squared distance from the chord line is |a|² - (c·a)²/|c|², so this tests
            // that it is below tol2 without a square root or a division.
            return ca * ca > (ax * ax + ay * ay - tol2) * (cx * cx + cy * cy);
        };
        // A zero-length chord has no direction to measure against, so it is always split.
        if ((cx == 0 && cy == 0) || !near(p1) || !near(p2)) {
            const P p01 = mid(p0, p1), p12 = mid(p1, p2), p23 = mid(p2, p3);
            const P p012 = mid(p01, p12), p123 = mid(p12, p23), m = mid(p012, p123);
            NaiveSubdivide(out, p0, p01, p012, m, tol2, limit - 1);
            NaiveSubdivide(out, m, p123, p23, p3, tol2, limit - 1);
            return;
        }
    }
    out.push_back(p3);
}

// The same stroke, written out plainly: batches of vertices.
std::vector<std::vector<RwIm3DVertex>> NaiveStroke(Rt2dPath* path, const Rt2dBrush* brush) {
    // Node 0 is the moveto; each curve follows as three nodes: two controls and an end point.
    RwInt32 n = 0;
    const Rt2dPathNode* nodes = Rt2dPathNodes(path, &n);
    std::vector<P> points = {{nodes[0].x, nodes[0].y}};
    for (RwInt32 i = 1; i + 2 < n; i += 3) {
        // The matrix and tolerance, fetched and inverted for every curve.
        RwMatrix inverse;
        RwMatrixInvert(&inverse, Rt2dMatrixStackGetDeviceMatrix());
        // The tolerance in raster pixels is scaled to view units by viewWidth / rasterWidth, then
        // carried through the inverse device matrix into path space; tol2 is that vector's squared
        // length in x and y.
        const RwReal vw = rt2dState.viewWidth, rw = rt2dState.rasterWidth;
        const RwV3d t = {vw / rw * rt2dState.tolerance, 0, 0};
        RwV3d v;
        RwV3dTransformVector(&v, &t, &inverse);
        const double tol2 = static_cast<double>(v.x) * v.x + static_cast<double>(v.y) * v.y;
        NaiveSubdivide(points, points.back(), {nodes[i].x, nodes[i].y}, {nodes[i + 1].x, nodes[i + 1].y},
                       {nodes[i + 2].x, nodes[i + 2].y}, tol2, 7);
    }
    std::vector<P> normals(points.size(), P{0, 0});
    std::vector<double> dist(points.size(), 0.0);
    std::vector<P> legs;
    for (size_t i = 1; i < points.size(); ++i) {
        const double dx = points[i].x - points[i - 1].x, dy = points[i].y - points[i - 1].y;
        const double length = std::sqrt(dx * dx + dy * dy);
        // Each leg's normal is the unit perpendicular (dy, -dx) / length; a zero-length leg reuses
        // the previous leg's normal, or (0, 0) when it comes first.
        legs.push_back(length > 0 ? P{dy / length, -dx / length} : (legs.empty() ? P{0, 0} : legs.back()));
        dist[i] = dist[i - 1] + length;
    }
    normals[0] = legs.front();
    normals.back() = legs.back();
    // For unit normals p and q, s / (p·s) has length 1 / cos(θ/2): at a 90° turn, p = (1, 0) and q
    // = (0, 1) give (1, 1), length √2. When p·s is 0, q is used instead.
    for (size_t i = 1; i + 1 < points.size(); ++i) {
        const P p = legs[i - 1], q = legs[i];
        const P s = {p.x + q.x, p.y + q.y};
        const double dot = p.x * s.x + p.y * s.y;
        normals[i] = dot == 0 ? q : P{s.x / dot, s.y / dot};
    }
    std::vector<std::vector<RwIm3DVertex>> batches(1);
    const RwUInt32 colour = Rt2dPackRGBA(brush->packed);
    for (size_t i = 0; i < points.size(); ++i) {
        // A batch is capped at 254 vertices; the next one opens with the previous batch's last two
        // vertices, so the band across the stroke carries on without a gap.
        if (batches.back().size() >= 254) {
            std::vector<RwIm3DVertex> next(batches.back().end() - 2, batches.back().end());
            batches.push_back(next);
        }
        // Two vertices per point, at -width and +width along the normal, at the layer depth and in
        // the brush's packed colour.
        for (double side : {-1.0, 1.0}) {
            RwIm3DVertex vertex = {};
            vertex.x = static_cast<RwReal>(points[i].x + side * brush->width * normals[i].x);
            vertex.y = static_cast<RwReal>(points[i].y + side * brush->width * normals[i].y);
            vertex.z = rt2dState.layerDepth;
            vertex.colour = colour;
            batches.back().push_back(vertex);
        }
    }
    return batches;
}

bool SameStrokes(Rt2dPath* path, const Rt2dBrush* brush) {
    // The transform pipeline is reset while Im3DCapture records the toolkit's batches; afterwards
    // the fixture's counting pipelines and render-state callback are installed again, so later
    // draws reach the counters.
    RwIm3DTransformPipelineAccess(nullptr);
    std::vector<std::vector<RwIm3DVertex>> toolkit;
    {
        test::Im3DCapture capture;
        Rt2dPathDrawStroke(path, const_cast<Rt2dBrush*>(brush));
        for (const test::Im3DBatch& batch : capture.batches) toolkit.push_back(batch.vertices);
    }
    RwIm3DTransformPipelineAccess(Shared().transform);
    for (RwInt32 type = 1; type <= rwIM3DNUMPRIMTYPES; ++type) RwIm3DRenderPipelineAccess(Shared().render, type);
    RwEngineInstance->dOpenDevice.fpRenderStateSet = IgnoreState;
    const auto naive = NaiveStroke(path, brush);
    // Batch counts, batch sizes, then the x and y of each vertex within 1e-3 are compared; z and
    // colour are not.
    if (toolkit.size() != naive.size()) {
        std::fprintf(stderr, "batches: toolkit %zu, naive %zu\n", toolkit.size(), naive.size());
        return false;
    }
    for (size_t b = 0; b < naive.size(); ++b) {
        if (toolkit[b].size() != naive[b].size()) return false;
        for (size_t i = 0; i < naive[b].size(); ++i) {
            if (std::fabs(toolkit[b][i].x - naive[b][i].x) > 1e-3f || std::fabs(toolkit[b][i].y - naive[b][i].y) > 1e-3f) {
                std::fprintf(stderr, "batch %zu vertex %zu: toolkit (%g, %g), naive (%g, %g)\n", b, i, toolkit[b][i].x,
                             toolkit[b][i].y, naive[b][i].x, naive[b][i].y);
                return false;
            }
        }
    }
    return true;
}

// The comparison runs untimed, and the counts are reset after it, so the vertices counter is an
// average per timed iteration.
void ToolkitStroke(benchmark::State& state) {
    Fixture& f = Shared();
    Rt2dPath* path = f.ok ? CubicPath() : nullptr;
    if (path == nullptr || !SameStrokes(path, f.brush)) {
        state.SkipWithError("the strokes differ");
        return;
    }
    ResetCounts();
    for (auto _ : state) {
        Rt2dPathDrawStroke(path, f.brush);
    }
    state.counters["vertices"] = static_cast<double>(g_vertices) / static_cast<double>(state.iterations());
    Rt2dPathFree(path);
}

void NaiveStrokeToVectors(benchmark::State& state) {
    Fixture& f = Shared();
    Rt2dPath* path = f.ok ? CubicPath() : nullptr;
    if (path == nullptr) return;
    for (auto _ : state) {
        auto batches = NaiveStroke(path, f.brush);
        benchmark::DoNotOptimize(batches.data());
    }
    Rt2dPathFree(path);
}

// --- text

constexpr RwReal kHeight = 18.0f;
// The first line's baseline starts at 4000 - 18 = 3982 and drops by 18 for each line.
constexpr Rt2dBBox kBox = {0, 0, 600, 4000};

// Words chosen by a linear congruential sequence seeded at 7 and joined by single spaces until
// there are at least 10,000 characters, then cut to exactly 10,000, which can shorten the last
// word.
std::string Words() {
    static const char* words[] = {"wool", "run", "sheep", "fence", "meadow", "gate", "ladder", "hay", "stack",
                                  "launcher", "the", "a", "over", "under", "quickly"};
    std::string text;
    unsigned seed = 7;
    while (text.size() < 10000) {
        seed = seed * 1103515245u + 12345u;
        if (!text.empty()) text += ' ';
        text += words[(seed >> 16) % 15];
    }
    return text.substr(0, 10000);
}

// Measures each candidate line again and draws each glyph as a batch of its own.
long NaiveFlow(Rt2dFont* font, const std::string& text, std::vector<std::string>* lines) {
    // Splits at every space, so the words match the text's single-space separators.
    std::vector<std::string> words;
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        words.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    long quads = 0;
    RwReal y = kBox.y + kBox.h - kHeight;
    // Each glyph pushes a matrix (pen position, scale to kHeight, baseline shift), fills four
    // vertices in rt2dState.vertices, then transforms and renders them as a batch of its own;
    // glyphs missing from the font are skipped without moving the pen.
    auto draw = [&](const std::string& line) {
        if (lines) lines->push_back(line);
        RwReal pen = kBox.x;
        for (char c : line) {
            const Rt2dGlyph* g = Rt2dFontGetGlyph(font, static_cast<unsigned char>(c));
            if (g == nullptr) continue;
            Rt2dMatrixStackPush();
            Rt2dMatrixStackTranslate(pen, y);
            Rt2dMatrixStackScale(kHeight, kHeight);
            Rt2dMatrixStackTranslate(0, -font->baseline);
            RwIm3DVertex* v = rt2dState.vertices;
            v[0] = {0, 0, 1, 0, 0, 0, 0xFFFFFFFF, g->leftU, g->bottomV};
            v[1] = {0, 1, 1, 0, 0, 0, 0xFFFFFFFF, g->leftU, g->topV};
            v[2] = {g->advance, 0, 1, 0, 0, 0, 0xFFFFFFFF, g->rightU, g->bottomV};
            v[3] = {g->advance, 1, 1, 0, 0, 0, 0xFFFFFFFF, g->rightU, g->topV};
            if (RwIm3DTransform(v, 4, Rt2dMatrixStackGetDeviceMatrix(), 5)) {
                RwIm3DRenderIndexedPrimitive(rwPRIMTYPETRILIST, const_cast<RwUInt16*>(Rt2dFontQuadIndices()), 6);
                RwIm3DEnd();
            }
            Rt2dMatrixStackPop();
            // Advance is in units of a font height of 1, so it is scaled by kHeight.
            pen += g->advance * kHeight;
            ++quads;
        }
        y -= kHeight;
    };
    std::string line;
    for (const std::string& word : words) {
        const std::string candidate = line.empty() ? word : line + " " + word;
        // Greedy wrap: a word joins the line unless the measured candidate is wider than 600; a
        // word alone on a line is never broken, however wide it is.
        if (!line.empty() && Rt2dFontMeasureString(font, candidate.c_str(), kHeight) > kBox.w) {
            draw(line);
            line = word;
        } else {
            line = candidate;
        }
    }
    draw(line);
    return quads;
}

// Filled by RecordLine, which SameText installs as the font's render callback to record each line
// the toolkit renders before passing it on to Rt2dFontRenderBitmapGlyphs.
std::vector<std::string> g_toolkitLines;
Rt2dFont* RecordLine(Rt2dFont* font, const RwChar* string, RwReal height, RwV2d* position, Rt2dBrush* brush) {
    g_toolkitLines.push_back(string);
    return Rt2dFontRenderBitmapGlyphs(font, string, height, position, brush);
}

bool SameText(Fixture& f, const std::string& text) {
    // A writable copy, since Rt2dFontFlowText takes a non-const buffer.
    std::string writable = text;
    g_toolkitLines.clear();
    f.font->render = RecordLine;
    ResetCounts();
    Rt2dFontFlowText(f.font, writable.data(), kHeight, &kBox, rt2dJUSTIFYLEFT, f.brush);
    // Restored so that the timed flows record no lines.
    f.font->render = Rt2dFontRenderBitmapGlyphs;
    const long toolkitQuads = g_indices / 6;
    std::vector<std::string> naiveLines;
    ResetCounts();
    const long naiveQuads = NaiveFlow(f.font, text, &naiveLines);
    // Requires equal line lists, equal quad counts, and every naive quad reaching the render
    // counter.
    return g_toolkitLines == naiveLines && toolkitQuads == naiveQuads && g_indices / 6 == naiveQuads;
}

void ToolkitFlowText(benchmark::State& state) {
    Fixture& f = Shared();
    const std::string text = Words();
    if (!f.ok || !SameText(f, text)) {
        state.SkipWithError("the lines or quads differ");
        return;
    }
    std::string writable = text;
    ResetCounts();
    for (auto _ : state) {
        Rt2dFontFlowText(f.font, writable.data(), kHeight, &kBox, rt2dJUSTIFYLEFT, f.brush);
    }
    // Only the timed flows add to the counts, as they were reset after the comparison.
    state.counters["quads"] = static_cast<double>(g_indices / 6) / static_cast<double>(state.iterations());
}

void NaiveWrapper(benchmark::State& state) {
    Fixture& f = Shared();
    const std::string text = Words();
    if (!f.ok) return;
    ResetCounts();
    for (auto _ : state) {
        benchmark::DoNotOptimize(NaiveFlow(f.font, text, nullptr));
    }
    // Without a comparison of its own, this counter is the only sign that the naive wrapper draws
    // as many quads as the toolkit.
    state.counters["quads"] = static_cast<double>(g_indices / 6) / static_cast<double>(state.iterations());
}

}  // namespace

BENCHMARK(ToolkitStroke)->Unit(benchmark::kMicrosecond);
BENCHMARK(NaiveStrokeToVectors)->Unit(benchmark::kMicrosecond);
BENCHMARK(ToolkitFlowText)->Unit(benchmark::kMicrosecond);
BENCHMARK(NaiveWrapper)->Unit(benchmark::kMicrosecond);
