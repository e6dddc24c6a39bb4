/*
 * Tests the pipeline module through a fixture that starts the engine, clears a shared call log,
 * and keeps every pipeline it creates so they can be destroyed before the definitions they point
 * into go away. A test builds a locked pipeline from fragments and paths, then unlocks it so the
 * module orders, checks and sets up the nodes. It then runs the pipeline or inspects its log,
 * cluster slots, heap and errors. A table of cases checks that each failing call records its error
 * and leaves the pipeline as it was. The pipeline heap and the radix sort of fixed-size records
 * are tested on their own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/core/RwPipeline.h"
#include "tests/support/EngineFixture.h"

namespace {

using test::TakeError;

// Shared by every callback below and cleared in SetUp, so a test compares only its own calls, in
// the order they were made.
std::vector<std::string> g_log;

// Logs its definition's name, then sends the packet on through every connected output in turn.
RwBool RecordingBody(RwPipelineNode* self, const RwPipelineNodeParam*) {
    g_log.push_back(self->nodeDef->name);
    for (RwUInt32 o = 0; o < self->numOutputs; ++o) {
        // Unconnected outputs are skipped and a null packet is passed on, so the log shows only
        // the order the nodes ran in; one failed dispatch fails this node and stops the walk.
        if (self->outputs[o] != rwPIPELINENODEUNCONNECTED && !RwPacketDispatch(nullptr, o, self)) {
            return FALSE;
        }
    }
    return TRUE;
}

// The "def" prefix tells per-definition set-up apart from per-node set-up, so a test can check
// which runs first and how often.
RwBool NodeInit(RwNodeDefinition* d) { g_log.push_back(std::string("def init ") + d->name); return TRUE; }
void NodeTerm(RwNodeDefinition* d) { g_log.push_back(std::string("def term ") + d->name); }
RwBool PipelineNodeInit(RwPipelineNode* n) { g_log.push_back(std::string("init ") + n->nodeDef->name); return TRUE; }
void PipelineNodeTerm(RwPipelineNode* n) { g_log.push_back(std::string("term ") + n->nodeDef->name); }
// Logs every config call but refuses only C.csl, so an unlock fails after the nodes configured
// before C were already set up.
RwBool ConfigFailsOnC(RwPipelineNode* n, RwPipeline*) {
    g_log.push_back(std::string("config ") + n->nodeDef->name);
    return std::strcmp(n->nodeDef->name, "C.csl") != 0;
}

// Globals, so their addresses stay fixed for the whole run and can be compared with a pipeline's
// input requirements.
RwClusterDefinition g_x = {"X", 16, 0};
RwClusterDefinition g_y = {"Y", 16, 0};
RwClusterDefinition g_z = {"Z", 16, 0};

// A definition with up to two outputs whose clusters and validity tables it owns.
struct Definition {
    std::string name;
    std::vector<RwClusterRef> clusters;
    std::vector<std::vector<RwUInt32>> validity;  // per output, per cluster
    std::vector<RwOutputSpec> outputs;
    // Holds pointers into name, clusters and outputs, so a Definition must not be copied or moved
    // once its def is in a pipeline.
    RwNodeDefinition def = {};

    // Missing validity rows mean NOCHANGE for every listed cluster, and "others" is each output's
    // state for clusters the node does not list; Definition("B.csl", 1) thus has one output with
    // an empty row.
    explicit Definition(const char* n, RwUInt32 numOutputs = 2, std::vector<RwClusterRef> c = {},
                        std::vector<std::vector<RwUInt32>> v = {}, RwUInt32 others = rwCLUSTERVALIDNOCHANGE)
        : name(n), clusters(std::move(c)), validity(std::move(v)) {
        // Pads missing rows and cuts extra ones, so each output gets exactly one row, as long as
        // the cluster list.
        validity.resize(numOutputs, std::vector<RwUInt32>(clusters.size(), rwCLUSTERVALIDNOCHANGE));
        for (RwUInt32 o = 0; o < numOutputs; ++o) {
            // Each spec points into its validity row, and validity is not resized after this, so
            // those pointers stay valid.
            outputs.push_back({"out", validity[o].data(), others});
        }
        def.name = name.c_str();
        def.nodeBody = RecordingBody;
        def.numClusters = static_cast<RwUInt32>(clusters.size());
        def.clusters = clusters.data();
        def.numOutputs = numOutputs;
        def.outputs = outputs.data();
    }
};

class Pipelines : public test::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        g_log.clear();
        // Every pipeline call in these tests needs a started engine, so a failed start ends the
        // test here.
        ASSERT_TRUE(StartEngine());
    }
    void TearDown() override {
        // Pipelines go before the base TearDown shuts the engine down.
        DestroyPipelines();
        EngineFixture::TearDown();
    }
    // Before the test's definitions go: destroying an unlocked pipeline calls back through them.
    void DestroyPipelines() {
        for (RwPipeline* p : m_pipelines) {
            RwPipelineDestroy(p);
        }
        m_pipelines.clear();
    }
    // Pipelines are edited only while locked, so each test starts from a locked pipeline that is
    // already listed for destruction.
    RwPipeline* Locked() {
        RwPipeline* p = RwPipelineCreate();
        EXPECT_NE(p, nullptr);
        m_pipelines.push_back(p);
        EXPECT_EQ(RwPipelineLock(p), p);
        return p;
    }
    // Definition names in array order, used to see whether an unlock reordered the nodes or a
    // failed call changed them.
    static std::vector<std::string> Names(const RwPipeline* p) {
        std::vector<std::string> names;
        for (RwUInt32 i = 0; i < p->numNodes; ++i) {
            names.push_back(p->nodes[i].nodeDef->name);
        }
        return names;
    }
    std::vector<RwPipeline*> m_pipelines;
};

// Added as D, A, B, C with A the entry: A feeds B and C, both feed D.
TEST_F(Pipelines, UnlockOrdersFromTheEntryAndExecuteFollowsTheLinks) {
    // A has two outputs, B and C one each, and D none, so D ends every path.
    Definition a("A.csl"), b("B.csl", 1), c("C.csl", 1), d("D.csl", 0);
    RwPipeline* p = Locked();
    // 99 is overwritten with the index of the fragment's first node.
    RwUInt32 first = 99;
    ASSERT_EQ(RwPipelineAddFragment(p, &first, &d.def, nullptr), p);
    EXPECT_EQ(first, 0u);
    // A, B and D go in at 1, 2 and 3, and the fragment chains them 1 to 2 to 3.
    ASSERT_EQ(RwPipelineAddFragment(p, &first, &a.def, &b.def, &d.def, nullptr), p);
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(p->nodes[1].outputs[0], 2u) << "a fragment links each node's first output to the next";
    EXPECT_EQ(p->nodes[2].outputs[0], 3u);
    // Removing node 3 leaves B's first output unconnected, since that is where it pointed.
    ASSERT_NE(RwPipelineNodeDestroy(&p->nodes[3], p), nullptr) << "the fragment's second D goes again";
    EXPECT_EQ(p->nodes[2].outputs[0], rwPIPELINENODEUNCONNECTED);
    // C lands at index 3; the paths then send A's second output to C, and B and C to D at index 0.
    ASSERT_EQ(RwPipelineAddFragment(p, nullptr, &c.def, nullptr), p);
    ASSERT_TRUE(RwPipelineAddPath(p, 1, 1, 3) && RwPipelineAddPath(p, 2, 0, 0) && RwPipelineAddPath(p, 3, 0, 0));
    // The entry is A at index 1, not the first node added.
    p->entryPoint = 1;

    // Unlock renumbers from the entry as A 0, B 1, C 2, D 3, and remaps the entry point and every
    // output index with the nodes.
    ASSERT_EQ(RwPipelineUnlock(p), p);
    EXPECT_FALSE(p->locked);
    EXPECT_EQ(Names(p), (std::vector<std::string>{"A.csl", "B.csl", "C.csl", "D.csl"}));
    EXPECT_EQ(p->entryPoint, 0u);
    EXPECT_EQ(p->nodes[0].outputs[1], 2u) << "links follow their nodes";
    EXPECT_EQ(p->nodes[3].numInputs, 2u);
    RwInt32 index = -2;
    // The index out-parameter gets the found node's position and is set to -1 on a miss.
    EXPECT_EQ(RwPipelineFindNamedNode(p, "D.csl", nullptr, &index), &p->nodes[3]);
    EXPECT_EQ(index, 3);
    EXPECT_EQ(RwPipelineFindNamedNode(p, "A.csl", &p->nodes[0], &index), nullptr) << "the search starts after start";
    EXPECT_EQ(index, -1);

    int object = 0;
    ASSERT_EQ(RwPipelineExecute(p, &object, TRUE), p);
    // Depth first in output order: A sends to B, B on to D, then A's second output reaches C and D
    // again, so D runs once for each arrival.
    EXPECT_EQ(g_log, (std::vector<std::string>{"A.csl", "B.csl", "D.csl", "C.csl", "D.csl"}));

    ASSERT_EQ(RwPipelineLock(p), p);
    // A second lock is not an error and keeps the node order.
    EXPECT_EQ(RwPipelineLock(p), p) << "a locked pipeline is returned as it is";
    EXPECT_EQ(Names(p), (std::vector<std::string>{"A.csl", "B.csl", "C.csl", "D.csl"}));
    EXPECT_EQ(RwPipelineExecute(p, &object, TRUE), nullptr) << "a locked pipeline does not run";
    EXPECT_EQ(TakeError().errorCode, E_RW_PIPELINELOCKED);
    ASSERT_EQ(RwPipelineUnlock(p), p);
    // Destroying an unlocked pipeline calls back through the definitions, and a to d are destroyed
    // at the end of this body, before TearDown runs.
    DestroyPipelines();
}

using Build = void (*)(RwPipeline* p, std::vector<Definition>& d);
using Fail = RwPipeline* (*)(RwPipeline* p, std::vector<Definition>& d);

// One case: build puts the locked pipeline into a state, fail makes the call that must return
// null, and pluginId with code is the error it must record.
struct ValidationRow {
    const char* why;
    Build build;
    Fail fail;  // the call that must fail
    RwUInt32 pluginId;
    RwUInt32 code;
};

RwNodeDefinition* D(std::vector<Definition>& d, size_t i) { return &d[i].def; }

// Matches the Fail signature, so rows that fail on unlock can share it.
RwPipeline* Unlock(RwPipeline* p, std::vector<Definition>&) { return RwPipelineUnlock(p); }

TEST_F(Pipelines, ValidationErrorsFollowTheTable) {
    const RwClusterRef requiresX = {&g_x, rwCLUSTERUSAGEREAD, rwCLUSTERREQUIRED};
    const RwClusterRef makesX = {&g_x, rwCLUSTERUSAGEWRITE, rwCLUSTERDONTWANT};
    const ValidationRow rows[] = {
        {"an entry node fed by another", [](RwPipeline* p, std::vector<Definition>& d) {
             // B's output goes back into A at index 0, so the entry node has an input.
             RwPipelineAddFragment(p, nullptr, D(d, 0), D(d, 1), nullptr);
             RwPipelineAddPath(p, 1, 0, 0); }, Unlock, 1, E_RW_PIPELINEBADENTRYPOINT},
        {"an entry point past the nodes", [](RwPipeline* p, std::vector<Definition>& d) {
             RwPipelineAddFragment(p, nullptr, D(d, 0), nullptr);
             // Only one node exists, so index 1 is past the end.
             p->entryPoint = 1; }, Unlock, 1, E_RW_PIPELINEBADENTRYPOINT},
        {"a node nothing feeds", [](RwPipeline* p, std::vector<Definition>& d) {
             RwPipelineAddFragment(p, nullptr, D(d, 0), nullptr);
             // Two separate fragments: nothing links A to B, so B has no input.
             RwPipelineAddFragment(p, nullptr, D(d, 1), nullptr); }, Unlock, 1, E_RW_PIPELINENODEWITHOUTINPUT},
        {"a loop", [](RwPipeline* p, std::vector<Definition>& d) {
             RwPipelineAddFragment(p, nullptr, D(d, 0), D(d, 1), D(d, 2), nullptr);
             // C feeds B again, closing the loop B to C to B.
             RwPipelineAddPath(p, 2, 0, 1); }, Unlock, 1, E_RW_PIPELINEUNSATISFIED},
        {"a required cluster made invalid on the way", [](RwPipeline* p, std::vector<Definition>& d) {
             // X is made, then marked invalid by the next node's "others", before the node that
             // requires it.
             RwPipelineAddFragment(p, nullptr, D(d, 4), D(d, 5), D(d, 3), nullptr); },
         Unlock, 1, E_RW_PIPELINEINVALIDCLUSTER},
        {"one cluster twice in a node", [](RwPipeline* p, std::vector<Definition>& d) {
             RwPipelineAddFragment(p, nullptr, D(d, 6), nullptr); }, Unlock, 1, E_RW_PIPELINEDUPLICATECLUSTER},
        {"a null cluster definition", [](RwPipeline* p, std::vector<Definition>& d) {
             RwPipelineAddFragment(p, nullptr, D(d, 0), D(d, 7), nullptr); }, Unlock, 1, E_RW_PIPELINENULLCLUSTER},
        {"a 65th node", [](RwPipeline* p, std::vector<Definition>& d) {
             // 64 nodes fill the pipeline, so adding one more must fail.
             for (int i = 0; i < 64; ++i) RwPipelineAddFragment(p, nullptr, D(d, 0), nullptr); },
         [](RwPipeline* p, std::vector<Definition>& d) { return RwPipelineAddFragment(p, nullptr, D(d, 0), nullptr); },
         1, E_RW_PIPELINETOOMANYNODES},
        {"a fragment too long for the pipeline", [](RwPipeline* p, std::vector<Definition>& d) {
             // With 63 nodes, a two-node fragment does not fit and no part of it may be added,
             // which the Names check below confirms.
             for (int i = 0; i < 63; ++i) RwPipelineAddFragment(p, nullptr, D(d, 0), nullptr); },
         [](RwPipeline* p, std::vector<Definition>& d) {
             return RwPipelineAddFragment(p, nullptr, D(d, 0), D(d, 0), nullptr); }, 1, E_RW_PIPELINETOOMANYNODES},
        {"33 outputs", [](RwPipeline*, std::vector<Definition>&) {},
         [](RwPipeline* p, std::vector<Definition>& d) { return RwPipelineAddFragment(p, nullptr, D(d, 8), nullptr); },
         1, E_RW_PIPELINETOOMANYOUTPUTS},
        {"33 clusters", [](RwPipeline*, std::vector<Definition>&) {},
         [](RwPipeline* p, std::vector<Definition>& d) { return RwPipelineAddFragment(p, nullptr, D(d, 9), nullptr); },
         1, E_RW_PIPELINETOOMANYCLUSTERS},
        {"a node without outputs inside a fragment", [](RwPipeline*, std::vector<Definition>&) {},
         [](RwPipeline* p, std::vector<Definition>& d) {
             // "needs X" has no outputs, so it cannot be linked to the fragment's next node.
             return RwPipelineAddFragment(p, nullptr, D(d, 3), D(d, 0), nullptr); }, 0, E_RW_BADPARAM},
        {"adding to an unlocked pipeline", [](RwPipeline* p, std::vector<Definition>&) { RwPipelineUnlock(p); },
         [](RwPipeline* p, std::vector<Definition>& d) { return RwPipelineAddFragment(p, nullptr, D(d, 0), nullptr); },
         1, E_RW_PIPELINENOTLOCKED},
        {"unlocking an unlocked pipeline", [](RwPipeline* p, std::vector<Definition>&) { RwPipelineUnlock(p); },
         Unlock, 1, E_RW_PIPELINENOTLOCKED},
        {"a null pipeline", [](RwPipeline*, std::vector<Definition>&) {},
         [](RwPipeline*, std::vector<Definition>& d) { return RwPipelineAddFragment(nullptr, nullptr, D(d, 0), nullptr); },
         0, E_RW_NULLP},
    };
    // 33 optional references to X for greedy.csl, which adding must refuse with TOOMANYCLUSTERS.
    std::vector<RwClusterRef> tooMany(33);
    for (RwClusterRef& ref : tooMany) ref = {&g_x, 0, rwCLUSTEROPTIONAL};
    for (const ValidationRow& row : rows) {
        SCOPED_TRACE(row.why);
        std::vector<Definition> d;
        d.reserve(10);  // the definitions' names and tables must not move
        d.emplace_back("A.csl");
        d.emplace_back("B.csl");
        d.emplace_back("C.csl");
        // Zero outputs, so it can end a fragment only.
        d.emplace_back("needs X.csl", 0, std::vector<RwClusterRef>{requiresX});
        d.emplace_back("makes X.csl", 1, std::vector<RwClusterRef>{makesX},
                       std::vector<std::vector<RwUInt32>>{{rwCLUSTERVALIDVALID}});
        // No clusters listed, and "others" INVALID, so every cluster passing through is dropped.
        d.emplace_back("drops X.csl", 1, std::vector<RwClusterRef>{}, std::vector<std::vector<RwUInt32>>{},
                       rwCLUSTERVALIDINVALID);
        d.emplace_back("twice.csl", 1, std::vector<RwClusterRef>{requiresX, requiresX});
        d.emplace_back("null.csl", 1, std::vector<RwClusterRef>{{nullptr, 0, rwCLUSTERREQUIRED}});
        d.emplace_back("wide.csl", 33);
        d.emplace_back("greedy.csl", 1, tooMany);
        RwPipeline* p = Locked();
        row.build(p, d);
        // Clears whatever build recorded, so the error read after fail comes from fail alone.
        TakeError();
        std::vector<std::string> before = Names(p);
        RwUInt32 wasLocked = p->locked;
        EXPECT_EQ(row.fail(p, d), nullptr);
        RwError error = TakeError();
        EXPECT_EQ(error.pluginID, row.pluginId);
        EXPECT_EQ(error.errorCode, row.code);
        EXPECT_EQ(p->locked, wasLocked) << "a failed call leaves the pipeline as it was";
        EXPECT_EQ(Names(p), before);
        // Empties the pipeline so it holds no node pointing into d when d is destroyed at the end
        // of this pass.
        while (p->numNodes > 0) {
            RwPipelineNodeDestroy(&p->nodes[0], p);
        }
    }
}

TEST_F(Pipelines, AnEmptyPipelineUnlocksAndStaysEmpty) {
    RwPipeline* p = Locked();
    // Unlock has nothing to order, but execute then has no entry node and records BADENTRYPOINT.
    ASSERT_EQ(RwPipelineUnlock(p), p);
    EXPECT_EQ(p->numNodes, 0u);
    EXPECT_FALSE(p->locked);
    EXPECT_EQ(RwPipelineExecute(p, nullptr, TRUE), nullptr) << "there is no first node to run";
    EXPECT_EQ(TakeError().errorCode, E_RW_PIPELINEBADENTRYPOINT);
}

TEST_F(Pipelines, AFailedUnlockUndoesTheInitsAndStaysLocked) {
    Definition a("A.csl", 1), b("B.csl", 1), c("C.csl", 1);
    for (Definition* d : {&a, &b, &c}) {
        d->def.nodeInit = NodeInit;
        d->def.nodeTerm = NodeTerm;
        d->def.pipelineNodeInit = PipelineNodeInit;
        d->def.pipelineNodeTerm = PipelineNodeTerm;
        d->def.pipelineNodeConfig = ConfigFailsOnC;
    }
    RwPipeline* p = Locked();
    // A appears twice, so two nodes share one definition.
    ASSERT_EQ(RwPipelineAddFragment(p, nullptr, &a.def, &c.def, &b.def, &a.def, nullptr), p);
    std::vector<std::string> before = Names(p);
    EXPECT_EQ(RwPipelineUnlock(p), nullptr);
    // A definition is set up once, before its first node, so the second A has no "def init";
    // configs then run in the same order until C refuses. The undo terms nodes in reverse of their
    // inits, and each definition's term follows the term of its last node.
    EXPECT_EQ(g_log, (std::vector<std::string>{"def init A.csl", "init A.csl", "def init B.csl", "init B.csl",
                                               "def init C.csl", "init C.csl", "init A.csl", "config A.csl",
                                               "config B.csl", "config C.csl", "term A.csl", "term C.csl",
                                               "def term C.csl", "term B.csl", "def term B.csl", "term A.csl",
                                               "def term A.csl"}));
    EXPECT_TRUE(p->locked);
    EXPECT_EQ(Names(p), before);
    // The undo brings A's count back to zero.
    EXPECT_EQ(a.def.refCount, 0);

    // Without C's config the same unlock succeeds, and A's count of 2 is one for each node using
    // it.
    c.def.pipelineNodeConfig = nullptr;
    g_log.clear();
    ASSERT_EQ(RwPipelineUnlock(p), p);
    EXPECT_EQ(a.def.refCount, 2);
    g_log.clear();
    // Locking tears down the node set-up in the same reverse order as the failed unlock's undo.
    ASSERT_EQ(RwPipelineLock(p), p);
    EXPECT_EQ(g_log, (std::vector<std::string>{"term A.csl", "term C.csl", "def term C.csl", "term B.csl",
                                               "def term B.csl", "term A.csl", "def term A.csl"}));
    g_log.clear();
    // Destroying a locked pipeline makes no callbacks.
    DestroyPipelines();
    EXPECT_TRUE(g_log.empty()) << "the nodes of a locked pipeline were never set up";
}

// Cluster flows: the packet slot of each node's clusters after unlock.
TEST_F(Pipelines, ClusterSlotsFollowTheFlowsAndAreReusedWhereTheyDoNotMeet) {
    const RwClusterRef makesX = {&g_x, rwCLUSTERUSAGEWRITE, rwCLUSTERDONTWANT};
    const RwClusterRef needsX = {&g_x, rwCLUSTERUSAGEREAD, rwCLUSTERREQUIRED};
    const RwClusterRef makesY = {&g_y, rwCLUSTERUSAGEWRITE, rwCLUSTERDONTWANT};
    const RwClusterRef needsY = {&g_y, rwCLUSTERUSAGEREAD, rwCLUSTERREQUIRED};
    const RwClusterRef mayUseZ = {&g_z, rwCLUSTERUSAGEREAD, rwCLUSTEROPTIONAL};
    const RwClusterRef needsZ = {&g_z, rwCLUSTERUSAGEREAD, rwCLUSTERREQUIRED};
    // Short names for the validity states used in the tables below.
    constexpr RwUInt32 V = rwCLUSTERVALIDVALID, I = rwCLUSTERVALIDINVALID, N = rwCLUSTERVALIDNOCHANGE;
    // A makes X and drops Z; B needs X, drops it, passes the rest; C makes Y; D needs Y and may use Z.
    Definition a("A.csl", 1, {makesX}, {{V}}, I);
    Definition b("B.csl", 1, {needsX}, {{I}}, N);
    Definition c("C.csl", 1, {makesY}, {{V}}, N);
    // D has no outputs, so it ends the path.
    Definition d("D.csl", 0, {needsY, mayUseZ});
    RwPipeline* p = Locked();
    ASSERT_EQ(RwPipelineAddFragment(p, nullptr, &a.def, &b.def, &c.def, &d.def, nullptr), p);
    ASSERT_EQ(RwPipelineUnlock(p), p);
    EXPECT_EQ(p->packetNumClusterSlots, 1u) << "X and Y never meet: one slot serves both";
    EXPECT_EQ(p->nodes[0].clusterSlots[0], 0);
    EXPECT_EQ(p->nodes[1].clusterSlots[0], 0);
    EXPECT_EQ(p->nodes[2].clusterSlots[0], 0);
    EXPECT_EQ(p->nodes[3].clusterSlots[0], 0);
    EXPECT_EQ(p->nodes[3].clusterSlots[1], -1) << "Z was dropped before it: no slot";
    // No cluster here has to come from the object being run.
    EXPECT_EQ(p->numInputRequirements, 0u);

    // With Z needed from the object and passed by A, it reaches D and takes its own slot.
    Definition a2("A2.csl", 1, {makesX, needsZ}, {{V, N}}, I);
    RwPipeline* q = Locked();
    ASSERT_EQ(RwPipelineAddFragment(q, nullptr, &a2.def, &b.def, &c.def, &d.def, nullptr), q);
    ASSERT_EQ(RwPipelineUnlock(q), q);
    EXPECT_EQ(q->packetNumClusterSlots, 2u);
    // Z flows along the whole path, so A2 and D share its slot; X and Y can still share the other
    // slot.
    RwInt32 z = q->nodes[0].clusterSlots[1];
    EXPECT_EQ(q->nodes[3].clusterSlots[1], z);
    EXPECT_NE(q->nodes[3].clusterSlots[0], z);
    EXPECT_NE(q->nodes[0].clusterSlots[0], z);
    // A2 requires Z before any node writes it, so Z becomes the pipeline's only input requirement.
    ASSERT_EQ(q->numInputRequirements, 1u);
    EXPECT_EQ(q->inputRequirements[0].clusterDef, &g_z);
    EXPECT_EQ(q->inputRequirements[0].requirement, rwCLUSTERREQUIRED);
    DestroyPipelines();
}

RwPipelineHeap* g_heap = nullptr;
void* g_data = nullptr;

// Keeps the heap for the test, checks that a second create fails while the first packet is held,
// and gives cluster 0 data for 10 entries before sending the packet on.
RwBool MakesPacket(RwPipelineNode* self, const RwPipelineNodeParam* params) {
    g_heap = params->heap;
    RwPacket* packet = RwPacketCreate(self);
    if (packet == nullptr || RwPacketCreate(self) != nullptr) {
        return FALSE;  // one packet per execution
    }
    RwCluster* cluster = RwClusterLock(packet, 0, self);
    if (cluster == nullptr || RwClusterInitialiseData(packet, cluster, 10, 16) == nullptr) {
        return FALSE;
    }
    // Kept so the next node can check it sees the same data block.
    g_data = cluster->data;
    return RwPacketDispatch(packet, 0, self);
}

RwBool ReadsPacket(RwPipelineNode* self, const RwPipelineNodeParam* params) {
    EXPECT_EQ(RwPacketCreate(self), nullptr) << "the packet is in use";
    // dataParam carries the object passed to execute, which this test sets to the pipeline itself.
    RwPipeline* pipeline = static_cast<RwPipeline*>(params->dataParam);
    RwCluster* cluster = RwClusterLock(pipeline->embeddedPacket, 0, self);
    // Succeeds only if the data block is the one MakesPacket set up and still has room for 10
    // entries.
    return cluster != nullptr && cluster->data == g_data && cluster->numAlloced == 10;
}

// Takes 100 bytes from the run's heap and never frees them, so what the next run finds depends on
// the reset flag.
RwBool Leaks(RwPipelineNode*, const RwPipelineNodeParam* params) {
    g_heap = params->heap;
    return RwPipelineHeapAlloc(params->heap, 100) != nullptr;
}

TEST_F(Pipelines, PacketDataIsGivenBackWhenTheNodesReturnAndTheHeapResetsWhenAsked) {
    const RwClusterRef makesX = {&g_x, rwCLUSTERUSAGEWRITE, rwCLUSTERDONTWANT};
    const RwClusterRef needsX = {&g_x, rwCLUSTERUSAGEREAD, rwCLUSTERREQUIRED};
    Definition a("A.csl", 1, {makesX}, {{rwCLUSTERVALIDVALID}});
    Definition b("B.csl", 0, {needsX});
    a.def.nodeBody = MakesPacket;
    b.def.nodeBody = ReadsPacket;
    RwPipeline* p = Locked();
    ASSERT_EQ(RwPipelineAddFragment(p, nullptr, &a.def, &b.def, nullptr), p);
    ASSERT_EQ(RwPipelineUnlock(p), p);
    ASSERT_EQ(RwPipelineExecute(p, p, TRUE), p);
    ASSERT_NE(g_heap, nullptr);
    // After the run the packet is released and its cluster data freed.
    EXPECT_EQ(p->embeddedPacketState, rwPACKETSTATERELEASED);
    EXPECT_EQ(p->embeddedPacket->clusters[0].data, nullptr);
    ASSERT_EQ(g_heap->entriesUsed, 1u) << "the cluster's block merged back";
    // One free entry spanning the heap's block less one 32-byte header.
    EXPECT_EQ(g_heap->freeEntries[0].size, 4096u - 32u);

    Definition leaks("leaks.csl", 0);
    leaks.def.nodeBody = Leaks;
    RwPipeline* q = Locked();
    ASSERT_EQ(RwPipelineAddFragment(q, nullptr, &leaks.def, nullptr), q);
    ASSERT_EQ(RwPipelineUnlock(q), q);
    struct Row { RwBool reset; RwUInt32 freeAfter; };
    // A 100-byte leak takes 128 bytes plus a 32-byte header, and the free block keeps its own
    // header. A reset leaves one leak; without it the second run's leak adds to the first: 4096 -
    // 2 * 160 - 32. The third run resets again.
    const Row rows[] = {{TRUE, 4096 - 32 - 128 - 32}, {FALSE, 4096 - 2 * (32 + 128) - 32}, {TRUE, 4096 - 32 - 128 - 32}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.freeAfter);
        ASSERT_EQ(RwPipelineExecute(q, nullptr, row.reset), q);
        EXPECT_TRUE(g_heap->dirty);
        ASSERT_EQ(g_heap->entriesUsed, 1u);
        EXPECT_EQ(g_heap->freeEntries[0].size, row.freeAfter);
    }
    DestroyPipelines();
}

TEST_F(Pipelines, HeapBlocksMergeWithFreeNeighbours) {
    RwPipelineHeap* heap = RwPipelineHeapCreate(100);
    ASSERT_NE(heap, nullptr);
    EXPECT_EQ(heap->superBlockSize, 1024u) << "at least 1024 bytes";
    void* a = RwPipelineHeapAlloc(heap, 64);
    void* b = RwPipelineHeapAlloc(heap, 1);
    void* c = RwPipelineHeapAlloc(heap, 33);
    void* d = RwPipelineHeapAlloc(heap, 64);
    ASSERT_TRUE(a && b && c && d);
    // a takes 64 bytes plus the 32 of b's header, so b starts 96 bytes later.
    EXPECT_EQ(static_cast<RwUInt8*>(b) - static_cast<RwUInt8*>(a), 96) << "32-byte header, 32-byte steps";
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 32, 0u);
    struct Step { void* freed; RwUInt32 entries; };
    // Freeing b gives 2 entries (b and the tail); a merges into b, and the second free of a
    // changes nothing; d merges into the tail; c then joins both, leaving 1.
    const Step steps[] = {{b, 2}, {a, 2}, {a, 2}, {d, 2}, {c, 1}};  // a twice: the second is ignored
    for (const Step& step : steps) {
        RwPipelineHeapFree(heap, step.freed);
        EXPECT_EQ(heap->entriesUsed, step.entries);
    }
    // The whole super-block is free again, less one header.
    EXPECT_EQ(heap->freeEntries[0].size, 1024u - 32u);
    // 5000 is more than the 1024-byte super-block, so it cannot come from the existing free entry.
    void* big = RwPipelineHeapAlloc(heap, 5000);
    ASSERT_NE(big, nullptr) << "a larger request gets a super-block of its own";
    EXPECT_EQ(heap->entriesUsed, 1u);
    RwPipelineHeapDestroy(heap);
    heap = RwPipelineHeapCreate(1500);
    ASSERT_NE(heap, nullptr);
    EXPECT_EQ(heap->superBlockSize, 1504u) << "whole 32-byte steps";
    RwPipelineHeapDestroy(heap);
}

TEST_F(Pipelines, ModuleParametersAreCopiedOnceStarted) {
    RwPipelineParameters block;
    // 0x55 in every byte, so any byte the call leaves alone fails the memcmp.
    std::memset(&block, 0x55, sizeof(block));
    ASSERT_EQ(RwPipelineModuleParameters(&block), &block);
    // The values the started module reports.
    const RwPipelineParameters expected = {{7, 2, 5, 6, 0, 1, 1, 2, -1, 0, -1}};
    EXPECT_EQ(std::memcmp(&block, &expected, sizeof(block)), 0);
    EXPECT_EQ(RwPipelineModuleParameters(nullptr), nullptr);
    EXPECT_EQ(TakeError().errorCode, E_RW_NULLP);
    // The engine is only initialised, not started, so the call is refused with PIPELINELOCKED.
    ShutDown();
    ASSERT_TRUE(InitEngine());
    EXPECT_EQ(RwPipelineModuleParameters(&block), nullptr) << "before the start only the module's own block";
    EXPECT_EQ(TakeError().errorCode, E_RW_PIPELINELOCKED);
}

// tag holds the record's first index, so a test can check that records move whole and none is lost
// or repeated; pad makes the record larger than its key.
struct Record {
    RwUInt32 key;
    RwUInt32 tag;
    RwUInt32 pad;
};

TEST(RadixSort, SortsAnyRecordLayoutByItsKey) {
    struct Row { const char* why; RwUInt32 count, largest; };
    const Row rows[] = {
        {"one record", 1, 15},
        {"five records: the insertion finish alone", 5, 15},
        {"six records: one partition", 6, 15},
        {"100 records below 16: bits 3 to 0", 100, 15},
        {"1000 records of every key", 1000, 0xFFFFFFFF},
        {"keys above the stated largest", 100, 7},
    };
    std::mt19937 random(5);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        std::vector<Record> records(row.count);
        for (RwUInt32 i = 0; i < row.count; ++i) {
            RwUInt32 key = static_cast<RwUInt32>(random());
            // Keys are masked to the stated largest, except in the last row, which draws keys up
            // to 63 while stating 7.
            records[i] = {row.largest == 7 ? key % 64 : key & row.largest, i, 0};
        }
        std::vector<Record> sorted = records;
        // Records, count, record size, key offset, smallest key and largest key.
        RwRadixSortRecords(sorted.data(), row.count, sizeof(Record), 0, 0, row.largest);
        for (RwUInt32 i = 1; i < row.count; ++i) {
            ASSERT_LE(sorted[i - 1].key, sorted[i].key) << i;
        }
        std::vector<RwUInt32> tags;
        for (const Record& r : sorted) {
            EXPECT_EQ(r.key, records[r.tag].key) << "records move whole";
            tags.push_back(r.tag);
        }
        // Sorted tags must be exactly 0 to count - 1, so the output is a permutation of the input.
        std::sort(tags.begin(), tags.end());
        for (RwUInt32 i = 0; i < row.count; ++i) {
            ASSERT_EQ(tags[i], i);
        }
    }
}

TEST(RadixSort, KeysAnywhereInOddSizedRecords) {
    // 7-byte records with the key at byte 3: unaligned, not a whole number of words.
    std::vector<RwUInt8> bytes(7 * 50);
    std::mt19937 random(9);
    for (int i = 0; i < 50; ++i) {
        RwUInt32 key = random() % 1000;
        bytes[i * 7] = static_cast<RwUInt8>(i);
        std::memcpy(&bytes[i * 7 + 3], &key, 4);
    }
    // Record size 7, key at offset 3, keys below 1000.
    RwRadixSortRecords(bytes.data(), 50, 7, 3, 0, 999);
    RwUInt32 previous = 0;
    for (int i = 0; i < 50; ++i) {
        RwUInt32 key;
        std::memcpy(&key, &bytes[i * 7 + 3], 4);
        EXPECT_LE(previous, key);
        previous = key;
    }
}

TEST(RadixSort, RefusedArgumentsLeaveTheRecordsAlone) {
    struct Row { const char* why; bool null; RwUInt32 size, offset, smallest, largest; };
    const Row rows[] = {
        {"null records", true, 12, 0, 0, 100},
        {"key past the record", false, 12, 9, 0, 100},
        {"record smaller than a key", false, 3, 0, 0, 100},
        {"smallest not below largest", false, 12, 0, 100, 100},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        Record records[8];
        for (RwUInt32 i = 0; i < 8; ++i) records[i] = {8 - i, i, 0};
        Record before[8];
        std::memcpy(before, records, sizeof(records));
        RwRadixSortRecords(row.null ? nullptr : records, 8, row.size, row.offset, row.smallest, row.largest);
        // Each refused call must leave every byte as it was, including the pad fields.
        EXPECT_EQ(std::memcmp(before, records, sizeof(records)), 0);
    }
}

}  // namespace
