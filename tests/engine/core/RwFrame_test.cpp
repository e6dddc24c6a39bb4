/*
 * Tests frame hierarchies: how moving a frame queues its root on the engine's dirty list, how a
 * sync walk and RwFrameGetLTM produce world matrices, and how reparenting, destruction, cloning
 * and frame-list streams keep the tree and that list consistent. A one-int tag extension
 * registered in AttachPlugins counts live frames, can fail the nth construction and is streamed
 * with each frame; TearDown checks that the count is back to zero. DirtyRoots reads the engine's
 * dirty list directly, and Naive recomputes a world matrix by recursion for exact comparison.
 * MakeTree builds trees from parent tables, and SampleList writes a four-frame list whose byte
 * offsets the bad-stream rows patch.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <random>
#include <set>
#include <vector>

#include "engine/core/RwFrame.h"
#include "engine/core/RwStream.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/StreamBytes.h"
#include "tests/support/TagExtension.h"

namespace {

using test::Ptr;
using test::TakeError;

// The frames' tag block: live frames, failing constructions, streamed tags.
constexpr RwUInt32 kTagPlugin = 0xF0F0;
using FrameTag = test::TagExtension<1>;
// Returns a reference into the frame's own extension block, so tests can both read and set its
// tag.
RwInt32& Tag(RwFrame* frame) { return FrameTag::Of(frame); }

// An object hanging on a frame that counts its syncs.
struct Hanging {
    // Must stay the first member: CountSync turns the RwObjectHasFrame pointer it is given back
    // into the Hanging that holds it.
    RwObjectHasFrame head;
    int syncs;
};
// The sync callback: each call made by the engine adds one to syncs.
RwObjectHasFrame* CountSync(RwObjectHasFrame* object) {
    ++reinterpret_cast<Hanging*>(object)->syncs;
    return object;
}
Hanging MakeHanging() {
    Hanging h{};
    // Zero-filled first, then given its object type and the counting callback; it has no frame
    // until RwObjectSetFrame is called.
    RwObjectInitialize(&h.head.object, 0x7F, 0);
    h.head.sync = CountSync;
    h.syncs = 0;
    return h;
}

class Frames : public test::EngineFixture {
protected:
    // The tag counters are reset before StartEngine, so counts from an earlier test don't carry
    // over.
    void SetUp() override {
        EngineFixture::SetUp();
        FrameTag::Reset();
        ASSERT_TRUE(StartEngine());
    }
    void TearDown() override {
        EngineFixture::TearDown();
        // Checked after the base tear-down, so any frame still alive by then fails the test.
        EXPECT_EQ(FrameTag::live, 0) << "frames left alive";
    }
    void AttachPlugins() override {
        // The returned offset is stored for FrameTag::Of, and a negative one means registration
        // failed. The stream callbacks are registered under the same plugin ID.
        FrameTag::offset = RwFrameRegisterPlugin(sizeof(RwInt32), kTagPlugin, FrameTag::Construct,
                                                 FrameTag::Destruct, FrameTag::Copy);
        ASSERT_GE(FrameTag::offset, 0);
        ASSERT_GE(RwFrameRegisterPluginStream(kTagPlugin, FrameTag::Read, FrameTag::Write, FrameTag::Size), 0);
    }
};

// The queued roots, in list order.
std::vector<RwFrame*> DirtyRoots() {
    std::vector<RwFrame*> roots;
    RwLLLink* head = &RwEngineInstance->dirtyFrameList;
    // The list is circular through its head. The walk runs from head->next until it comes back to
    // head, and each link is turned back into its frame by subtracting the offset of
    // inDirtyListLink.
    for (RwLLLink* link = head->next; link != head; link = link->next) {
        roots.push_back(reinterpret_cast<RwFrame*>(reinterpret_cast<RwUInt8*>(link) - offsetof(RwFrame, inDirtyListLink)));
    }
    return roots;
}

void ExpectRowsEqual(const RwMatrix& a, const RwMatrix& b) {
    // Rows are compared bit for bit, so Naive must multiply in the same order as the engine; the
    // flags word is not compared.
    EXPECT_EQ(std::memcmp(&a.right, &b.right, sizeof(RwV3d)), 0);
    EXPECT_EQ(std::memcmp(&a.up, &b.up, sizeof(RwV3d)), 0);
    EXPECT_EQ(std::memcmp(&a.at, &b.at, sizeof(RwV3d)), 0);
    EXPECT_EQ(std::memcmp(&a.pos, &b.pos, sizeof(RwV3d)), 0);
}

// The world matrix recomputed from scratch with the same product.
RwMatrix Naive(RwFrame* frame) {
    // A root's world matrix is its modelling matrix; below a root, the frame's modelling matrix is
    // multiplied by its parent's recomputed one. For example, b in SampleList is moved y 4 under
    // a, which is scaled by 2 and sits at (1,2,3), so b lands at (1,10,3).
    RwFrame* parent = RwFrameGetParent(frame);
    if (parent == nullptr) return frame->modelling;
    RwMatrix above = Naive(parent);
    RwMatrix ltm;
    RwMatrixMultiply(&ltm, &frame->modelling, &above);
    return ltm;
}

// Frames hung by a table of parent indices (-1: a root); siblings stand in index order.
std::vector<RwFrame*> MakeTree(std::initializer_list<int> parents) {
    std::vector<RwFrame*> frames;
    // All frames exist before any is attached, so an entry may name a parent with a higher index.
    for (size_t i = 0; i < parents.size(); ++i) frames.push_back(RwFrameCreate());
    // i-- > 0 counts down without wrapping the size_t, and attaching from the last index back
    // leaves siblings in index order.
    for (size_t i = parents.size(); i-- > 0;) {
        const int parent = parents.begin()[i];
        if (parent >= 0) RwFrameAddChild(frames[static_cast<size_t>(parent)], frames[i]);
    }
    return frames;
}

RwMatrix Moved(RwV3d t) {
    RwMatrix m;
    // Identity first, then the translation replaces, so the result is a pure move.
    RwMatrixTranslate(RwMatrixSetIdentity(&m), &t, rwCOMBINEREPLACE);
    return m;
}

TEST_F(Frames, RandomHierarchiesMatchANaiveRecomputationAfterEverySync) {
    // A fixed seed makes every failure repeat.
    std::mt19937 random(3);
    std::uniform_real_distribution<float> value(-3.0f, 3.0f);
    std::uniform_int_distribution<int> coin(0, 99);
    std::vector<RwFrame*> frames;
    // Sixty frames: each one after the first hangs below a random earlier frame with a chance of
    // 85 in 100 and otherwise stays a root.
    for (int i = 0; i < 60; ++i) {
        RwFrame* frame = RwFrameCreate();
        ASSERT_NE(frame, nullptr);
        if (i > 0 && coin(random) < 85) {
            ASSERT_NE(RwFrameAddChild(frames[std::uniform_int_distribution<size_t>(0, frames.size() - 1)(random)], frame),
                      nullptr);
        }
        frames.push_back(frame);
    }
    auto pick = [&]() { return frames[std::uniform_int_distribution<size_t>(0, frames.size() - 1)(random)]; };
    // Picks one of the three combine modes at random.
    auto combine = [&]() { return static_cast<RwOpCombineType>(coin(random) % 3); };
    for (int burst = 0; burst < 300; ++burst) {
        SCOPED_TRACE(burst);
        std::set<RwFrame*> touched;  // frames changed: their roots must be queued after the burst
        // Each burst makes one to eight changes.
        const int changes = 1 + coin(random) % 8;
        for (int c = 0; c < changes; ++c) {
            RwFrame* frame = pick();
            const int what = coin(random);
            if (what < 30) {
                RwV3d t = {value(random), value(random), value(random)};
                RwFrameTranslate(frame, &t, combine());
            } else if (what < 50) {
                RwV3d axis = {value(random), value(random), value(random) + 0.1f};
                RwMatrix rotation;
                RwMatrixRotate(&rotation, &axis, value(random) * 60.0f, rwCOMBINEREPLACE);
                RwFrameRotate(frame, &rotation, combine());
            } else if (what < 60) {
                // An x scale of 0.7 to 1.3, y of 1 and z of 0.9 make the matrix non-uniform. The
                // matrix is edited in place, so RwFrameUpdateObjects is needed to mark the frame
                // dirty.
                RwV3d s = {1.0f + value(random) * 0.1f, 1.0f, 0.9f};
                RwMatrixScale(RwFrameGetMatrix(frame), &s, rwCOMBINEPOSTCONCAT);
                RwFrameUpdateObjects(frame);
            } else if (what < 85) {
                RwFrame* parent = pick();
                // A random parent may be the frame itself or lie below it. Such an add fails with
                // E_RW_BADPARAM, and the frame is not counted as touched.
                if (RwFrameAddChild(parent, frame) == nullptr) {
                    // Refused: the parent lies below the frame (or is it).
                    EXPECT_EQ(TakeError().errorCode, E_RW_BADPARAM);
                    continue;
                }
            } else if (what < 93) {
                if (RwFrameGetParent(frame) == nullptr) continue;  // a root stays as it is
                RwFrameRemoveChild(frame);
            } else {
                // Mid-burst, a world matrix is already the new one.
                RwFrame* other = pick();
                ExpectRowsEqual(*RwFrameGetLTM(other), Naive(other));
                continue;
            }
            // Only frames that a change reached are remembered. Their roots are looked up after
            // the burst, since reparenting may have moved them.
            touched.insert(frame);
        }
        // After the burst no root may appear twice in the queue, and each queued frame must be its
        // own root. The root of every touched frame must be queued, and a frame's hierarchy-dirty
        // bit must be set exactly when its root is queued.
        const std::vector<RwFrame*> queued = DirtyRoots();
        const std::set<RwFrame*> unique(queued.begin(), queued.end());
        EXPECT_EQ(unique.size(), queued.size()) << "each root is queued once";
        for (RwFrame* root : queued) {
            EXPECT_EQ(RwFrameGetRoot(root), root);
        }
        for (RwFrame* frame : touched) {
            EXPECT_EQ(unique.count(RwFrameGetRoot(frame)), 1u);
        }
        for (RwFrame* frame : frames) {
            EXPECT_EQ(RwFrameIsHierarchyDirty(frame) != 0, unique.count(RwFrameGetRoot(frame)) == 1);
        }
        // After the sync the queue is empty, the low four private flag bits of every frame are
        // clear and each world matrix equals the recursion's.
        ASSERT_TRUE(RwFrameSyncDirtyList());
        EXPECT_TRUE(DirtyRoots().empty());
        for (RwFrame* frame : frames) {
            EXPECT_EQ(RwFrameIsHierarchyDirty(frame), 0u);
            EXPECT_EQ(frame->object.privateFlags & 0x0F, 0);
            ExpectRowsEqual(frame->ltm, Naive(frame));
        }
        // The first failing burst ends the loop rather than repeating errors for every burst after
        // it.
        if (HasFailure()) break;
    }
    // Only roots are destroyed; RwFrameDestroyHierarchy takes their subtrees with them, bringing
    // the tag count to zero for TearDown.
    std::vector<RwFrame*> roots;
    for (RwFrame* frame : frames) {
        if (RwFrameGetParent(frame) == nullptr) roots.push_back(frame);
    }
    for (RwFrame* root : roots) RwFrameDestroyHierarchy(root);
}

TEST_F(Frames, ABurstQueuesTheRootOnceAndOneWalkServesIt) {
    const std::vector<RwFrame*> f = MakeTree({-1, 0, 0});
    RwFrame* root = f[0];
    RwFrame* child = f[1];
    RwFrame* sibling = f[2];
    // Clears the queue left by creating and attaching the frames.
    RwFrameSyncDirtyList();
    const RwV3d step = {1.0f, 2.0f, 3.0f};
    // Two post-concatenated moves of (1,2,3) put the child at x 2, and the sibling's one move
    // gives it z 3. All three changes queue only the root, and only once.
    RwFrameTranslate(child, &step, rwCOMBINEPOSTCONCAT);
    RwFrameTranslate(child, &step, rwCOMBINEPOSTCONCAT);
    RwFrameTranslate(sibling, &step, rwCOMBINEPOSTCONCAT);
    EXPECT_EQ(DirtyRoots(), std::vector<RwFrame*>{root});
    RwFrameSyncDirtyList();
    EXPECT_TRUE(DirtyRoots().empty());
    EXPECT_EQ(child->ltm.pos.x, 2.0f);
    EXPECT_EQ(sibling->ltm.pos.z, 3.0f);
    RwFrameDestroyHierarchy(root);
}

TEST_F(Frames, GetLTMIsCurrentMidFrameWhileObjectsWaitForTheWalk) {
    const std::vector<RwFrame*> f = MakeTree({-1, 0});
    RwFrame* root = f[0];
    RwFrame* child = f[1];
    Hanging onChild = MakeHanging();
    Hanging onRoot = MakeHanging();
    // After the first sync each attached object has been called once.
    RwObjectSetFrame(&onChild.head, child);
    RwObjectSetFrame(&onRoot.head, root);
    EXPECT_EQ(RwObjectGetFrame(&onChild.head), child);
    RwFrameSyncDirtyList();
    EXPECT_EQ(onChild.syncs, 1);
    EXPECT_EQ(onRoot.syncs, 1);

    // The root's translation is replaced with x 5. GetLTM on the child already gives x 5, but the
    // object callbacks wait for the sync and the root stays queued.
    RwFrameTranslate(root, Ptr({5.0f, 0.0f, 0.0f}), rwCOMBINEREPLACE);
    const RwMatrix* ltm = RwFrameGetLTM(child);
    EXPECT_EQ(ltm->pos.x, 5.0f);
    EXPECT_EQ(onChild.syncs, 1) << "no callback runs for a matrix asked for";
    EXPECT_EQ(DirtyRoots(), std::vector<RwFrame*>{root}) << "still queued for its objects";
    EXPECT_NE(RwFrameIsHierarchyDirty(child), 0u);
    // Moving the child again keeps the single queue entry. The sync then calls both objects once
    // more, and the child lands at (5, 1, 0).
    RwFrameTranslate(child, Ptr({0.0f, 1.0f, 0.0f}), rwCOMBINEREPLACE);  // and moved again
    EXPECT_EQ(DirtyRoots(), std::vector<RwFrame*>{root});
    RwFrameSyncDirtyList();
    EXPECT_EQ(onChild.syncs, 2);
    EXPECT_EQ(onRoot.syncs, 2);
    EXPECT_EQ(child->ltm.pos.x, 5.0f);
    EXPECT_EQ(child->ltm.pos.y, 1.0f);

    RwObjectSetFrame(&onChild.head, nullptr);
    RwObjectSetFrame(&onRoot.head, nullptr);
    RwFrameDestroyHierarchy(root);
}

TEST_F(Frames, TheWalkRecomputesOnlyBelowWhatMoved) {
    // root -> middle -> leaf; a sentinel in the root's LTM shows that an unmoved root keeps it,
    // and the leaf, unmoved itself, follows its moved parent.
    const std::vector<RwFrame*> f = MakeTree({-1, 0, 1});
    RwFrame* root = f[0];
    RwFrame* middle = f[1];
    RwFrame* leaf = f[2];
    RwFrameTranslate(leaf, Ptr({0.0f, 0.0f, 1.0f}), rwCOMBINEREPLACE);
    RwFrameSyncDirtyList();
    // Written straight into the root's world matrix, bypassing the queue, so the value survives
    // only if the walk skips the root.
    root->ltm = Moved({100.0f, 0.0f, 0.0f});
    // With middle at y 10 under the sentinel root, middle lands at (100, 10, 0) and leaf at (100,
    // 10, 1).
    RwFrameTranslate(middle, Ptr({0.0f, 10.0f, 0.0f}), rwCOMBINEREPLACE);
    RwFrameSyncDirtyList();
    EXPECT_EQ(root->ltm.pos.x, 100.0f) << "the root's own bit 2 was clear";
    EXPECT_EQ(middle->ltm.pos.x, 100.0f);
    EXPECT_EQ(middle->ltm.pos.y, 10.0f);
    EXPECT_EQ(leaf->ltm.pos.x, 100.0f);
    EXPECT_EQ(leaf->ltm.pos.y, 10.0f) << "the leaf inherited its parent's dirty bit";
    EXPECT_EQ(leaf->ltm.pos.z, 1.0f);
    RwFrameDestroyHierarchy(root);
}

TEST_F(Frames, AddingAQueuedRootQueuesItsNewRootInstead) {
    RwFrame* root = RwFrameCreate();
    RwFrame* other = RwFrameCreate();
    // Clears the queue left by creating the two frames.
    RwFrameSyncDirtyList();
    RwFrameTranslate(other, Ptr({1.0f, 0.0f, 0.0f}), rwCOMBINEREPLACE);
    EXPECT_EQ(DirtyRoots(), std::vector<RwFrame*>{other});
    // Adding the queued other under root replaces other's queue entry with root's, clears other's
    // two low private flag bits and makes root its root.
    ASSERT_EQ(RwFrameAddChild(root, other), root);
    EXPECT_EQ(DirtyRoots(), std::vector<RwFrame*>{root});
    EXPECT_EQ(other->object.privateFlags & 3, 0);
    EXPECT_EQ(RwFrameGetRoot(other), root);

    RwFrame* third = RwFrameCreate();
    RwFrameAddChild(other, third);
    // third lies below root by way of other, so hanging root under third is refused, as is hanging
    // root on itself; root stays without a parent.
    EXPECT_EQ(RwFrameAddChild(third, root), nullptr) << "a frame cannot hang below itself";
    EXPECT_EQ(TakeError().errorCode, E_RW_BADPARAM);
    EXPECT_EQ(RwFrameAddChild(root, root), nullptr);
    EXPECT_EQ(RwFrameGetParent(root), nullptr);
    RwFrameDestroyHierarchy(root);
}

TEST_F(Frames, DestroyingAFrameLeavesItsChildrenRootsOfTheirOwn) {
    // The tree is root -> middle -> {a, b}, with a -> grandchild.
    const std::vector<RwFrame*> f = MakeTree({-1, 0, 1, 1, 2});
    RwFrame* root = f[0];
    RwFrame* middle = f[1];
    RwFrame* a = f[2];
    RwFrame* b = f[3];
    RwFrame* grandchild = f[4];
    // root is moved to x 1 and a to y 2 before the sync, so a's world position starts at (1, 2,
    // 0).
    RwFrameTranslate(root, Ptr({1.0f, 0.0f, 0.0f}), rwCOMBINEREPLACE);
    RwFrameTranslate(a, Ptr({0.0f, 2.0f, 0.0f}), rwCOMBINEREPLACE);
    RwFrameSyncDirtyList();
    Hanging onMiddle = MakeHanging();
    RwObjectSetFrame(&onMiddle.head, middle);
    RwFrameSyncDirtyList();

    // Destroying middle detaches its object, empties root's child list and turns a and b into
    // roots without siblings. grandchild keeps a as its root, and both new roots are queued.
    RwFrameDestroy(middle);
    EXPECT_EQ(RwObjectGetFrame(&onMiddle.head), nullptr) << "the object lost its frame";
    EXPECT_EQ(root->child, nullptr);
    for (RwFrame* survivor : {a, b}) {
        EXPECT_EQ(RwFrameGetParent(survivor), nullptr);
        EXPECT_EQ(RwFrameGetRoot(survivor), survivor);
        EXPECT_EQ(survivor->next, nullptr);
    }
    EXPECT_EQ(RwFrameGetRoot(grandchild), a);
    std::vector<RwFrame*> queued = DirtyRoots();
    EXPECT_EQ(std::set<RwFrame*>(queued.begin(), queued.end()), (std::set<RwFrame*>{a, b}));
    RwFrameSyncDirtyList();  // walks the survivors, never the freed frame
    // Now that a is a root, its world matrix is its own modelling matrix, which drops root's x 1;
    // grandchild follows a at y 2.
    EXPECT_EQ(a->ltm.pos.x, 0.0f) << "a root's world matrix is its modelling matrix";
    EXPECT_EQ(a->ltm.pos.y, 2.0f);
    EXPECT_EQ(grandchild->ltm.pos.y, 2.0f);
    RwFrameTranslate(grandchild, Ptr({0.0f, 0.0f, 1.0f}), rwCOMBINEREPLACE);  // queues a, its root
    EXPECT_EQ(DirtyRoots(), std::vector<RwFrame*>{a});

    // A subtree destroyed from under its parent leaves the parent's children consistent.
    RwFrameAddChild(root, a);
    RwFrameAddChild(root, b);
    // With a and b back under root, destroying a's subtree leaves b as root's only child.
    RwFrameDestroyHierarchy(a);
    EXPECT_EQ(root->child, b);
    EXPECT_EQ(b->next, nullptr);
    RwFrameDestroyHierarchy(root);
    EXPECT_TRUE(DirtyRoots().empty());
    // A null hierarchy is accepted, and the call returns TRUE.
    EXPECT_EQ(RwFrameDestroyHierarchy(nullptr), TRUE);
}

TEST_F(Frames, ClonesReverseTheChildrenAndMapSourceFramesToTheirCopies) {
    const std::vector<RwFrame*> f = MakeTree({-1, 0, 0});  // root's children: first, second
    RwFrame* root = f[0];
    RwFrame* first = f[1];
    RwFrame* second = f[2];
    RwFrameTranslate(first, Ptr({1.0f, 0.0f, 0.0f}), rwCOMBINEREPLACE);
    Tag(first) = 7;
    RwFrameSyncDirtyList();

    // Cloning also points each source frame's root at its copy, so RwFrameGetRoot maps a source
    // frame to its clone until RwFramePropagateRoot(root) restores the originals.
    RwFrame* clone = RwFrameCloneHierarchy(root);
    ASSERT_NE(clone, nullptr);
    ASSERT_NE(clone->child, nullptr);
    EXPECT_EQ(clone->child, RwFrameGetRoot(second)) << "the clone's children stand reversed";
    EXPECT_EQ(clone->child->next, RwFrameGetRoot(first));
    EXPECT_EQ(RwFrameGetRoot(root), clone);
    RwFrame* firstClone = RwFrameGetRoot(first);
    EXPECT_EQ(Tag(firstClone), 1007) << "copied through the extension's copy callback";
    EXPECT_EQ(firstClone->modelling.pos.x, 1.0f);
    EXPECT_EQ(RwFrameGetRoot(firstClone), clone);
    EXPECT_EQ(RwFrameGetParent(firstClone), clone);
    // Only the clone is queued.
    EXPECT_EQ(DirtyRoots(), std::vector<RwFrame*>{clone});
    RwFramePropagateRoot(root);
    EXPECT_EQ(RwFrameGetRoot(first), root);
    RwFrameSyncDirtyList();
    // After the sync, the copy of first sits at x 1 under the cloned root.
    EXPECT_EQ(firstClone->ltm.pos.x, 1.0f);

    // A clone that fails half way (its extension cannot be made) leaves nothing behind and the
    // source as it was.
    const int live = FrameTag::live;
    // nth 1 to 3 fails the construction of each of the three frames in turn.
    for (int nth = 1; nth <= 3; ++nth) {
        SCOPED_TRACE(nth);
        FrameTag::failConstruct = nth;
        EXPECT_EQ(RwFrameCloneHierarchy(root), nullptr);
        EXPECT_EQ(FrameTag::live, live);
        EXPECT_EQ(RwFrameGetRoot(first), root);
        EXPECT_EQ(RwFrameGetRoot(second), root);
        EXPECT_EQ(DirtyRoots(), std::vector<RwFrame*>{});
    }
    FrameTag::failConstruct = 0;
    TakeError();
    RwFrameDestroyHierarchy(clone);
    RwFrameDestroyHierarchy(root);
}

// --- frame-list streams

RwFrameList* ReadList(std::vector<RwUInt8>& bytes, RwFrameList* list) {
    // Reads one frame-list chunk from the bytes into list and returns what RwFrameListStreamRead
    // returns.
    return test::ReadChunk<RwFrameList>(bytes, rwID_FRAMELIST,
                                        [list](RwStream* stream) { return RwFrameListStreamRead(stream, list); });
}

// root (tag 5) -> a (scaled by 2) -> b; root -> c
std::vector<RwUInt8> SampleList() {
    const std::vector<RwFrame*> f = MakeTree({-1, 0, 1, 0});
    RwFrame* root = f[0];
    RwFrame* a = f[1];
    RwFrame* b = f[2];
    // root is moved to (1,2,3), a is scaled by 2 with no move, b sits at y 4 and root is tagged 5.
    // The list holds the frames in pre-order: root, a, b, c.
    RwFrameTranslate(root, Ptr({1.0f, 2.0f, 3.0f}), rwCOMBINEREPLACE);
    RwMatrixScale(RwFrameGetMatrix(a), Ptr({2.0f, 2.0f, 2.0f}), rwCOMBINEREPLACE);
    RwFrameTranslate(b, Ptr({0.0f, 4.0f, 0.0f}), rwCOMBINEREPLACE);
    Tag(root) = 5;
    RwFrameList list;
    EXPECT_NE(RwFrameListInitFromHierarchy(&list, root), nullptr);
    EXPECT_EQ(list.numFrames, 4);
    std::vector<RwUInt8> bytes =
        test::WrittenBytes([&](RwStream* s) { EXPECT_NE(RwFrameListStreamWrite(&list, s), nullptr); });
    // The written size must equal the size that RwFrameListStreamGetSize predicts.
    EXPECT_EQ(bytes.size(), RwFrameListStreamGetSize(&list));
    RwFrameListDeinit(&list);
    // The frames are destroyed, so only the bytes outlive the call.
    RwFrameDestroyHierarchy(root);
    return bytes;
}

// Offsets in the sample: the list chunk header, the struct header, the count, then records.
constexpr size_t kCount = 24;
// Records of 56 bytes start at 28, so Record(2) is 140. A record's parent index is the word at
// offset 48 within it, and Record(4) lies just past the last of the four records.
size_t Record(int i) { return 28 + 56 * static_cast<size_t>(i); }

TEST_F(Frames, AFrameListRoundTrips) {
    std::vector<RwUInt8> bytes = SampleList();
    EXPECT_EQ(FrameTag::live, 0);
    RwFrameList list;
    // The read queues the new root, and GetLTM on b gives (1, 10, 3), as traced in Naive.
    ASSERT_EQ(ReadList(bytes, &list), &list);
    ASSERT_EQ(list.numFrames, 4);
    RwFrame** f = list.frames;  // pre-order: root, a, b, c
    EXPECT_EQ(RwFrameGetParent(f[0]), nullptr);
    EXPECT_EQ(RwFrameGetParent(f[1]), f[0]);
    EXPECT_EQ(RwFrameGetParent(f[2]), f[1]);
    EXPECT_EQ(RwFrameGetParent(f[3]), f[0]);
    EXPECT_EQ(RwFrameGetRoot(f[2]), f[0]);
    EXPECT_EQ(Tag(f[0]), 5);
    // a was never tagged, and its tag reads back as 0.
    EXPECT_EQ(Tag(f[1]), 0);
    EXPECT_EQ(f[0]->modelling.flags, 3u) << "orthonormal, not identity";
    EXPECT_EQ(f[1]->modelling.flags, 0u) << "axes scaled by 2 lose the orthonormal bits";
    EXPECT_EQ(DirtyRoots(), std::vector<RwFrame*>{f[0]});
    EXPECT_EQ(RwFrameGetLTM(f[2])->pos.y, 10.0f);  // 4 × 2 + 2
    EXPECT_EQ(RwFrameGetLTM(f[2])->pos.x, 1.0f);
    RwFrameDestroyHierarchy(f[0]);
    RwFrameListDeinit(&list);
    // After Deinit the list's frames pointer is null.
    EXPECT_EQ(list.frames, nullptr);
}

TEST_F(Frames, BadFrameListsFreeWhatTheyMade) {
    struct Row {
        const char* why;
        std::function<void(std::vector<RwUInt8>&)> spoil;
        bool recorded = true;  // the extension's own reader records nothing
    };
    const Row rows[] = {
        {"a count the struct cannot hold", [](std::vector<RwUInt8>& b) { test::PutWord(b, kCount, 5); }},
        {"a negative count", [](std::vector<RwUInt8>& b) { test::PutWord(b, kCount, 0xFFFFFFFFu); }},
        {"a parent index naming the record itself", [](std::vector<RwUInt8>& b) { test::PutWord(b, Record(2) + 48, 2); }},
        {"a parent index naming a later record", [](std::vector<RwUInt8>& b) { test::PutWord(b, Record(1) + 48, 3); }},
        {"a parent index far out of range", [](std::vector<RwUInt8>& b) { test::PutWord(b, Record(3) + 48, 1000000); }},
        {"a negative parent index other than -1", [](std::vector<RwUInt8>& b) { test::PutWord(b, Record(2) + 48, 0xFFFFFFFBu); }},
        {"the stream ends inside a record", [](std::vector<RwUInt8>& b) { b.resize(Record(3) + 20); }},
        {"the stream ends inside the extensions", [](std::vector<RwUInt8>& b) { b.resize(b.size() - 6); }},
        {"an extension reader fails", [](std::vector<RwUInt8>& b) { test::PutWord(b, Record(4) + 24, 0xFFFFFFFFu); }, false},
        {"a struct of the wrong version", [](std::vector<RwUInt8>& b) { test::PutWord(b, 20, RwChunkStampEncode(0x34000, 1)); }},
        {"a struct too short for its count", [](std::vector<RwUInt8>& b) { test::PutWord(b, 16, 4 + 56 * 3); }},
        {"a struct too short for the count", [](std::vector<RwUInt8>& b) { test::PutWord(b, 16, 2); }},
    };
    const std::vector<RwUInt8> good = SampleList();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        std::vector<RwUInt8> bytes = good;
        row.spoil(bytes);
        // The value -7 marks an untouched list: any failing read must leave both fields as they
        // were.
        RwFrameList list = {nullptr, -7};
        EXPECT_EQ(ReadList(bytes, &list), nullptr);
        EXPECT_EQ(list.numFrames, -7) << "the list is left alone";
        EXPECT_EQ(FrameTag::live, 0);
        EXPECT_TRUE(DirtyRoots().empty());
        // Every row except the failing extension reader must leave an error recorded, and
        // TakeError also clears it for the next row.
        EXPECT_EQ(TakeError().errorCode != E_RW_NOERROR, row.recorded);
    }
    // A frame that cannot be made, or memory that runs out, at each step in turn.
    for (int nth = 1; nth <= 4; ++nth) {
        SCOPED_TRACE(nth);
        std::vector<RwUInt8> bytes = good;
        RwFrameList list;
        // Fails the construction of the nth of the four frames read, for nth from 1 to 4.
        FrameTag::failConstruct = nth;
        EXPECT_EQ(ReadList(bytes, &list), nullptr);
        EXPECT_EQ(FrameTag::live, 0);
        EXPECT_TRUE(DirtyRoots().empty());
    }
    FrameTag::failConstruct = 0;
    // The nth allocation is failed, from 1 upward, until the read first succeeds; that successful
    // read is then cleaned up. At most nth 19 is tried.
    for (long nth = 1; nth < 20; ++nth) {
        SCOPED_TRACE(nth);
        std::vector<RwUInt8> bytes = good;
        RwFrameList list;
        test::CountingMemory::FailAllocation(nth);
        RwFrameList* read = ReadList(bytes, &list);
        test::CountingMemory::FailAllocation(0);
        if (read != nullptr) {
            RwFrameDestroyHierarchy(list.frames[0]);
            RwFrameListDeinit(&list);
            break;
        }
        EXPECT_EQ(FrameTag::live, 0);
        EXPECT_TRUE(DirtyRoots().empty());
    }
    TakeError();
}

// child stands before its parent in the list, so the write is refused with E_RW_BADPARAM and no
// bytes reach the stream.
TEST_F(Frames, AFrameListWithAChildBeforeItsParentIsNotWritten) {
    RwFrame* root = RwFrameCreate();
    RwFrame* child = RwFrameCreate();
    RwFrameAddChild(root, child);
    RwFrame* order[] = {child, root};
    RwFrameList list = {order, 2};
    std::vector<RwUInt8> bytes = test::WrittenBytes([&](RwStream* s) { EXPECT_EQ(RwFrameListStreamWrite(&list, s), nullptr); });
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(TakeError().errorCode, E_RW_BADPARAM);
    RwFrameDestroyHierarchy(root);
}

}  // namespace
