/*
 * Tests the collision-tree builder on 200 random, unconnected triangles at leaf limits of 1, 4 and
 * 16. Each built tree must pass the engine's validation and list every triangle exactly once in
 * its map. Each branch's split values must be the tight extremes of the triangles on each side,
 * and the bounding box must match the extremes of all entries.
 */
#include "tools/clumpwriter/CollisionBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "engine/world/RpCollision.h"
#include "tests/support/WorldFixture.h"

namespace {

using Tri = std::array<RwUInt16, 3>;

// Adds the collision plug-in on top of the world fixture's plug-ins, before the engine starts.
class CollisionBuilder : public test::WorldFixture {
protected:
    void AttachPlugins() override {
        WorldFixture::AttachPlugins();
        ASSERT_TRUE(RpCollisionPluginAttach());
    }
};

// The entries [first, end) below a reference.
void EntryRun(const RpCollisionData* data, RpCollTreeRef ref, RwUInt32* first, RwUInt32* end) {
    // Following left links to the leftmost leaf and right links to the rightmost leaf finds the
    // run's ends. A leaf's index is its first entry and its kind is its entry count, so a
    // rightmost leaf with index 10 and kind 3 gives end 13.
    RpCollTreeRef low = ref;
    RpCollTreeRef high = ref;
    while (low.kind == rpCOLLTREEBRANCH) low = data->nodes[low.index].left;
    while (high.kind == rpCOLLTREEBRANCH) high = data->nodes[high.index].right;
    *first = low.index;
    *end = static_cast<RwUInt32>(high.index) + high.kind;
}

TEST_F(CollisionBuilder, SplitsAreTheTightValuesOfEachSideAndLeavesStaySmall) {
    // A fixed seed gives the same vertices on every run.
    std::mt19937 rng(3);
    std::uniform_real_distribution<RwReal> coord(-50, 50);
    for (RwInt32 maxLeaf : {1, 4, 16}) {
        SCOPED_TRACE(maxLeaf);
        std::vector<RwV3d> verts(600);
        for (RwV3d& v : verts) v = {coord(rng), coord(rng), coord(rng)};
        std::vector<Tri> tris;
        for (RwUInt16 t = 0; t < 200; ++t) {
            // Triangle t uses vertices 3t to 3t + 2 only, so no vertex is shared.
            tris.push_back({static_cast<RwUInt16>(3 * t), static_cast<RwUInt16>(3 * t + 1), static_cast<RwUInt16>(3 * t + 2)});
        }
        RpCollisionData* data = clumpwriter::BuildCollisionTree(verts.data(), tris, {true, maxLeaf, false});
        ASSERT_NE(data, nullptr);
        EXPECT_TRUE(RpCollisionDataValidate(data, static_cast<RwInt32>(tris.size())));
        ASSERT_GT(data->numNodes, 0);
        std::vector<RwUInt16> sorted(data->map, data->map + data->numEntries);
        std::sort(sorted.begin(), sorted.end());
        // After sorting, the map must read 0, 1, 2 and so on, which makes it a permutation of the
        // triangles.
        for (RwUInt16 e = 0; e < sorted.size(); ++e) ASSERT_EQ(sorted[e], e);  // every triangle once
        // Gives the largest or smallest coordinate along axis over every vertex of the triangles
        // in entries [first, end).
        auto extreme = [&](RwUInt32 first, RwUInt32 end, RwInt32 axis, bool largest) {
            RwReal value = largest ? -1e30f : 1e30f;
            for (RwUInt32 e = first; e < end; ++e) {
                for (RwUInt16 v : tris[data->map[e]]) {
                    const RwReal c = RpPlaneSectorAxis(verts[v], axis);
                    value = largest ? std::max(value, c) : std::min(value, c);
                }
            }
            return value;
        };
        for (RwUInt16 n = 0; n < data->numNodes; ++n) {
            const RpCollTreeNode& node = data->nodes[n];
            RwUInt32 first;
            RwUInt32 end;
            EntryRun(data, node.left, &first, &end);
            // The left value must be the highest coordinate on the left side and the right value
            // the lowest on the right, both taken along the axis stored in the left reference.
            EXPECT_EQ(node.leftValue, extreme(first, end, node.left.axis, true));
            EntryRun(data, node.right, &first, &end);
            EXPECT_EQ(node.rightValue, extreme(first, end, node.left.axis, false));
            for (const RpCollTreeRef& ref : {node.left, node.right}) {
                if (ref.kind != rpCOLLTREEBRANCH) {
                    // A leaf's kind is its entry count, which must not exceed the limit the tree
                    // was built with.
                    EXPECT_LE(ref.kind, maxLeaf);
                }
            }
        }
        for (RwInt32 a = 0; a <= 8; a += 4) {
            // For each of the axis values 0, 4 and 8, the box's inf and sup must equal the minimum
            // and maximum over all entries.
            EXPECT_EQ(RpPlaneSectorAxis(data->box.inf, a), extreme(0, data->numEntries, a, false));
            EXPECT_EQ(RpPlaneSectorAxis(data->box.sup, a), extreme(0, data->numEntries, a, true));
        }
        RpCollisionDataDestroy(data);
    }
}

}  // namespace
