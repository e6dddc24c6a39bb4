/*
 * Computes bone matrices in double precision, apart from the engine, for tests to compare against.
 * ReferenceLocal finds the pair of keys around a time, blends their rotations spherically and
 * their translations linearly, and builds a matrix. ReferencePose chains these local matrices down
 * the hierarchy through ReferenceMultiply, guided by the push and pop bits of each node's flags.
 * MatrixDistance measures how far an engine matrix lies from the result.
 */
#include "tests/support/HAnimReference.h"

#include <algorithm>
#include <cmath>

namespace test {

namespace {

struct Quat {
    double x, y, z, w;
};

// When the dot product is negative, p is nearer -q than q, so q is flipped to take the shorter
// arc. At d of 0.999 or more, plain linear weights are used, because sin(theta) would be close to
// zero.
Quat Blend(Quat p, Quat q, double u) {
    double d = p.x * q.x + p.y * q.y + p.z * q.z + p.w * q.w;
    if (d < 0) {
        q = {-q.x, -q.y, -q.z, -q.w};
        d = -d;
    }
    double a = 1 - u, b = u;
    if (d < 0.999) {
        const double theta = std::acos(d);
        a = std::sin((1 - u) * theta) / std::sin(theta);
        b = std::sin(u * theta) / std::sin(theta);
    }
    return {a * p.x + b * q.x, a * p.y + b * q.y, a * p.z + b * q.z, a * p.w + b * q.w};
}

// RtQuat keeps the vector part in imag and the scalar in real; Quat keeps w last.
Quat Of(const RtQuat& q) { return {q.imag.x, q.imag.y, q.imag.z, q.real}; }

}  // namespace

RwMatrix ReferenceLocal(const std::vector<clumpwriter::Key>& keys, double t) {
    // The segment whose first key the time has reached (the last one at the end).
    auto after = std::upper_bound(keys.begin(), keys.end(), t,
                                  [](double time, const clumpwriter::Key& key) { return time < key.time; });
    // upper_bound finds the first key later than t, and the key before it starts the segment. A
    // time before every key uses segment 0, and the clamp keeps the last segment for later times,
    // so at least two keys are needed. Keys at 0, 1 and 2 with t = 1.5 give i = 1 and u = 0.5.
    size_t i = after == keys.begin() ? 0 : static_cast<size_t>(after - keys.begin()) - 1;
    i = std::min(i, keys.size() - 2);
    const clumpwriter::Key& a = keys[i];
    const clumpwriter::Key& b = keys[i + 1];
    const double span = static_cast<double>(b.time) - a.time;
    // Two keys with the same time give u = 1, which takes the later key whole.
    const double u = span == 0 ? 1.0 : (t - a.time) / span;
    const Quat q = Blend(Of(a.q), Of(b.q), u);
    const double x = q.x, y = q.y, z = q.z, w = q.w;
    RwMatrix m;
    // This is the rotation matrix of the quaternion, laid out with right, up and at as rows, the
    // way RwMatrix stores them.
    m.right = {static_cast<RwReal>(1 - 2 * (y * y + z * z)), static_cast<RwReal>(2 * (x * y + w * z)),
               static_cast<RwReal>(2 * (x * z - w * y))};
    m.up = {static_cast<RwReal>(2 * (x * y - w * z)), static_cast<RwReal>(1 - 2 * (z * z + x * x)),
            static_cast<RwReal>(2 * (y * z + w * x))};
    m.at = {static_cast<RwReal>(2 * (x * z + w * y)), static_cast<RwReal>(2 * (y * z - w * x)),
            static_cast<RwReal>(1 - 2 * (x * x + y * y))};
    m.pos = {static_cast<RwReal>(a.t.x + (static_cast<double>(b.t.x) - a.t.x) * u),
             static_cast<RwReal>(a.t.y + (static_cast<double>(b.t.y) - a.t.y) * u),
             static_cast<RwReal>(a.t.z + (static_cast<double>(b.t.z) - a.t.z) * u)};
    m.flags = rwMATRIXTYPEORTHONORMAL;
    m.pad1 = m.pad2 = m.pad3 = 0;
    return m;
}

RwMatrix ReferenceMultiply(const RwMatrix& a, const RwMatrix& b) {
    // Each row of a is taken through b as a row vector. Direction rows ignore b.pos; the position
    // row, with w = 1, adds it. This is what applies a before b.
    auto row = [&b](const RwV3d& r, bool point) {
        const double w = point ? 1.0 : 0.0;
        return RwV3d{static_cast<RwReal>(double(r.x) * b.right.x + double(r.y) * b.up.x + double(r.z) * b.at.x + w * b.pos.x),
                     static_cast<RwReal>(double(r.x) * b.right.y + double(r.y) * b.up.y + double(r.z) * b.at.y + w * b.pos.y),
                     static_cast<RwReal>(double(r.x) * b.right.z + double(r.y) * b.up.z + double(r.z) * b.at.z + w * b.pos.z)};
    };
    RwMatrix m;
    m.right = row(a.right, false);
    m.up = row(a.up, false);
    m.at = row(a.at, false);
    m.pos = row(a.pos, true);
    m.flags = 0;
    m.pad1 = m.pad2 = m.pad3 = 0;
    return m;
}

std::vector<RwMatrix> ReferencePose(const KeyLists& keys, const std::vector<RwUInt32>& nodeFlags, double t,
                                    const RwMatrix& rootParent) {
    std::vector<RwMatrix> pose(keys.size());
    std::vector<RwMatrix> stack;
    RwMatrix parent = rootParent;
    for (size_t i = 0; i < keys.size(); ++i) {
        pose[i] = ReferenceMultiply(ReferenceLocal(keys[i], t), parent);
        // The low two bits drive a parent stack over the node order. 0 makes this node the next
        // node's parent. 2 does the same and also saves the current parent for a later sibling. 1
        // ends a branch and restores the saved parent, or the root's parent when nothing is saved.
        // 3 leaves the parent as it is.
        switch (nodeFlags[i] & 3) {
        case 0: parent = pose[i]; break;
        case 1:
            if (stack.empty()) {
                parent = rootParent;
            } else {
                parent = stack.back();
                stack.pop_back();
            }
            break;
        case 2:
            stack.push_back(parent);
            parent = pose[i];
            break;
        default: break;
        }
    }
    return pose;
}

// Takes the largest absolute difference over all twelve entries, position included.
double MatrixDistance(const RwMatrix& a, const RwMatrix& b) {
    const RwV3d* ra[4] = {&a.right, &a.up, &a.at, &a.pos};
    const RwV3d* rb[4] = {&b.right, &b.up, &b.at, &b.pos};
    double worst = 0;
    for (int r = 0; r < 4; ++r) {
        worst = std::max({worst, std::fabs(double(ra[r]->x) - rb[r]->x), std::fabs(double(ra[r]->y) - rb[r]->y),
                          std::fabs(double(ra[r]->z) - rb[r]->z)});
    }
    return worst;
}

// The axis is normalised through s, so any non-zero length works; axis (0, 0, 2) at pi/2 gives (0,
// 0, 0.7071) with w = 0.7071.
RtQuat AxisAngle(RwReal x, RwReal y, RwReal z, RwReal radians) {
    const double length = std::sqrt(double(x) * x + double(y) * y + double(z) * z);
    const double s = std::sin(radians / 2.0) / length;
    return {{static_cast<RwReal>(x * s), static_cast<RwReal>(y * s), static_cast<RwReal>(z * s)},
            static_cast<RwReal>(std::cos(radians / 2.0))};
}

}  // namespace test
