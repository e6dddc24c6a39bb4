// Captures what reaches the immediate mode: every batch opened (its vertices, matrix and flags)
// and every draw from it (primitive type and indices), through pipelines of its own installed
// for as long as the object lives; and every engine render state set meanwhile. Nothing reaches
// the driver while it is installed.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/RwIm3D.h"
#include "engine/core/RwMatrix.h"

namespace test {

struct Im3DDraw {
    RwInt32 primType;
    std::vector<RwUInt16> indices;
};

struct Im3DBatch {
    std::vector<RwIm3DVertex> vertices;
    RwMatrix matrix;
    bool hasMatrix;
    RwUInt32 flags;  // as the transform pipeline saw them (XYZ and RGBA bits added)
    std::vector<Im3DDraw> draws;
};

class Im3DCapture {
public:
    Im3DCapture();  // needs a started engine
    ~Im3DCapture();
    Im3DCapture(const Im3DCapture&) = delete;
    Im3DCapture& operator=(const Im3DCapture&) = delete;

    bool Installed() const { return m_transform != nullptr; }
    std::vector<Im3DBatch> batches;
    std::vector<std::pair<RwInt32, void*>> renderStates;  // (state, value) in order
    void Clear() {
        batches.clear();
        renderStates.clear();
    }
    RwInt32 VertexCount() const;

private:
    RwPipeline* m_transform = nullptr;
    RwPipeline* m_render = nullptr;
    void* m_previousStateSet = nullptr;
};

// Whether two captures hold the same batches: flags, matrix, vertices byte for byte and draws; when
// they differ, `why` says where. Benchmarks check their built and naive frames with it first.
bool SameIm3DBatches(const std::vector<Im3DBatch>& a, const std::vector<Im3DBatch>& b, std::string* why);

}  // namespace test
