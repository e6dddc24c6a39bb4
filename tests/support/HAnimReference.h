// An evaluation of a scheme-1 animation written apart from the engine's: per node the source
// keys that bracket the time (binary search), the spherical blend in double, the translation
// lerp, and the local matrices composed down the rig's parents by the node flags. The tests and
// the benchmark compare the engine's matrix array with it.
#pragma once

#include <vector>

#include "engine/core/RwMatrix.h"
#include "tools/clumpwriter/AnimWriter.h"

namespace test {

using KeyLists = std::vector<std::vector<clumpwriter::Key>>;

// The local matrix of one node at time t.
RwMatrix ReferenceLocal(const std::vector<clumpwriter::Key>& keys, double t);

// Every node's matrix at time t: local x parent, the root's parent being rootParent.
std::vector<RwMatrix> ReferencePose(const KeyLists& keys, const std::vector<RwUInt32>& nodeFlags, double t,
                                    const RwMatrix& rootParent);

// a x b (a applied first), in double.
RwMatrix ReferenceMultiply(const RwMatrix& a, const RwMatrix& b);

// The largest difference between the two matrices' rows.
double MatrixDistance(const RwMatrix& a, const RwMatrix& b);

// A unit quaternion about an axis.
RtQuat AxisAngle(RwReal x, RwReal y, RwReal z, RwReal radians);

}  // namespace test
