// The triangle-strip builder: the mesh module's default strip method.
#include <algorithm>
#include <cstring>

#include "engine/core/RwEngine.h"
#include "engine/core/RwError.h"
#include "engine/core/RwMemory.h"
#include "engine/world/RpMesh.h"
#include "engine/world/RpMesh_p.h"

namespace {

// Build temporaries are tagged for function duration. Only the finished header is tagged for event
// duration, because it outlives the call.
enum : RwUInt32 {
    kHeaderHint = rwMEMHINTDUR_EVENT | rwID_MESHMODULE,
    kBuildHint = rwMEMHINTDUR_FUNCTION | rwID_MESHMODULE,
};

// kNone marks an absent triangle, edge or list link. Edges of a triangle with a repeated index
// keep nextOpen at -2, so the linear search can skip them. kUnusedSlot is kept distinct from both,
// so a table slot whose chain has emptied to kNone still holds its key.
constexpr RwInt32 kNone = -1;
constexpr RwInt32 kUnusedSlot = -3;  // a table slot no key has taken

// An edge is shared by at most two triangles of the group: the maker A and one later triangle B
// that runs it the other way. A pair therefore always has matching winding, and a third triangle
// on the same two vertices makes a new edge.
struct Edge {
    RwUInt16 a;  // in the winding of the triangle that made it
    RwUInt16 b;
    RwInt32 A;   // the maker
    RwInt32 B;   // the triangle that shares it in the opposite direction, or none
    RwInt32 nextOpen;  // the next older edge of the same key still waiting for its B
};

// Per-triangle state. prev and next link the node into the bucket for its free-neighbour count.
// used marks a triangle placed in a real strip; trialUsed marks one taken in the current trial
// pass.
struct Node {
    RwInt32 edges[3];  // 0-1, 1-2, 2-0
    RwInt32 prev;
    RwInt32 next;
    RwUInt32 used;
    RwUInt32 trialUsed;
    // Counts the neighbours across its edges that are not yet used. Only real (non-trial) MarkUsed
    // keeps it current. It is at most 3, since each edge has one other triangle.
    RwUInt8 freeNeighbours;
};

// A strip of the group's list (newest first); the node comes from the mesh module's free list.
struct Strip {
    RwUInt16* indices;
    RwUInt32 length;
    RwUInt32 capacity;
    Strip* next;
};

// Never asks for zero bytes, so a null result always means failure. The failure is reported as out
// of memory, and callers only need to return.
void* Alloc(size_t bytes) {
    void* block = RwMalloc(bytes > 0 ? bytes : 1, kBuildHint);
    if (block == nullptr) RwErrorSetCommon(E_RW_NOMEM);
    return block;
}

// One material group's build.
struct Group {
    const RpBuildMeshTriangle* const* tris;  // the group's triangles, sorted order
    RwInt32 n;
    const RpMeshStripOptions* options;
    Node* nodes = nullptr;
    Edge* edges = nullptr;
    RwInt32 numEdges = 0;
    RwInt32* table = nullptr;  // open-edge heads by key (open addressing)
    RwUInt32* keys = nullptr;
    RwUInt32 tableMask = 0;
    // Bucket heads by free-neighbour count 0..3. Each bucket is a doubly linked list through
    // Node::prev and next, and every unplaced triangle is in exactly one.
    RwInt32 buckets[4] = {kNone, kNone, kNone, kNone};
    // Scratch strips for the current pass. forward grows from the start triangle across its last
    // edge; backward grows across its first edge and is reversed later.
    RwUInt16* forward = nullptr;
    RwUInt16* backward = nullptr;
    RwUInt32 forwardLength = 0;
    RwUInt32 backwardLength = 0;
    // While set, Free and MarkUsed read and write only trialUsed, so trial passes leave the
    // buckets and used flags untouched.
    bool trial = false;
    Strip* strips = nullptr;
    RwFreeList* stripList = nullptr;

    // Frees the strip's index array and returns its node to the free list. Every strip made by
    // AddStrip ends here, either in Join or in the destructor.
    void Release(Strip* strip) {
        if (strip->indices != nullptr) RwFree(strip->indices);
        RwEngineFreeListFree(stripList, strip);
    }

    // Frees every strip still listed and every buffer, so any failed step can simply return and
    // let the Group go out of scope.
    ~Group() {
        while (strips != nullptr) {
            Strip* next = strips->next;
            Release(strips);
            strips = next;
        }
        for (void* block : {static_cast<void*>(nodes), static_cast<void*>(edges), static_cast<void*>(table),
                            static_cast<void*>(keys), static_cast<void*>(forward), static_cast<void*>(backward)}) {
            if (block != nullptr) RwFree(block);
        }
    }

    RwUInt16 V(RwInt32 t, RwInt32 k) const { return tris[t]->vertIndex[k]; }
    bool Repeats(RwInt32 t) const { return V(t, 0) == V(t, 1) || V(t, 1) == V(t, 2) || V(t, 0) == V(t, 2); }
    bool Free(RwInt32 t) const { return t != kNone && (trial ? nodes[t].trialUsed : nodes[t].used) == 0; }
    // Returns the free triangle on edge e, checking the maker first, or kNone. CountFree gives 0,
    // 1 or 2, so a count above 1 on an edge of a free triangle means it has a free neighbour.
    RwInt32 FreeOn(RwInt32 e) const { return Free(edges[e].A) ? edges[e].A : (Free(edges[e].B) ? edges[e].B : kNone); }
    RwInt32 CountFree(RwInt32 e) const { return (Free(edges[e].A) ? 1 : 0) + (Free(edges[e].B) ? 1 : 0); }

    // Sizes every buffer for n triangles. There are at most 3n edges, since each triangle makes at
    // most three. A strip needs at most 2n+2 entries: it starts with 3 (or 2 backward), each
    // further triangle adds at most 2, and backward may get one pad.
    bool Allocate() {
        const size_t count = static_cast<size_t>(n);
        // The table size is a power of two, at least 6n and at least 16. That is twice the largest
        // key count 3n, so probing always meets a free slot. E.g. n = 5 gives 32 slots and mask
        // 31.
        RwUInt32 size = 16;
        while (size < 6 * count) size <<= 1;
        tableMask = size - 1;
        nodes = static_cast<Node*>(Alloc(sizeof(Node) * count));
        edges = static_cast<Edge*>(Alloc(sizeof(Edge) * 3 * count));
        table = static_cast<RwInt32*>(Alloc(sizeof(RwInt32) * size));
        keys = static_cast<RwUInt32*>(Alloc(sizeof(RwUInt32) * size));
        forward = static_cast<RwUInt16*>(Alloc(sizeof(RwUInt16) * (2 * count + 2)));
        backward = static_cast<RwUInt16*>(Alloc(sizeof(RwUInt16) * (2 * count + 2)));
        if (nodes == nullptr || edges == nullptr || table == nullptr || keys == nullptr || forward == nullptr ||
            backward == nullptr) {
            return false;
        }
        // Only table needs clearing, because keys is read only for slots that table marks as
        // taken.
        for (RwUInt32 i = 0; i < size; ++i) table[i] = kUnusedSlot;
        return true;
    }

    // The slot of key a -> b in the open-edge table.
    RwUInt32 Slot(RwUInt16 a, RwUInt16 b) const {
        const RwUInt32 key = static_cast<RwUInt32>(a) << 16 | b;
        // Uses a multiplicative hash, then linear probing until the key's own slot or a
        // never-taken one is found. Slots are never given back, so a key always finds the slot it
        // first took.
        RwUInt32 slot = (key * 2654435761u) & tableMask;
        while (table[slot] != kUnusedSlot && keys[slot] != key) slot = (slot + 1) & tableMask;
        return slot;
    }

    // The newest edge b -> a still without its second triangle: what the newest-first list finds.
    RwInt32 FindOpen(RwUInt16 a, RwUInt16 b) {
        // Walks every edge newest first, skipping paired and sealed ones. It gives the same answer
        // as the hash chains, but in time quadratic in n.
        if (options->linearEdgeSearch) {
            for (RwInt32 e = numEdges - 1; e >= 0; --e) {
                if (edges[e].a == b && edges[e].b == a && edges[e].B == kNone && edges[e].nextOpen != -2) return e;
            }
            return kNone;
        }
        // A negative head is either kNone (every edge of this key is already paired) or
        // kUnusedSlot (the key was never seen). Both mean there is no open edge.
        const RwInt32 head = table[Slot(b, a)];
        return head >= 0 ? head : kNone;
    }

    void CloseOpen(RwInt32 e) {
        // In linear mode a paired edge is recognised by its B, so there is no chain to pop.
        if (options->linearEdgeSearch) return;
        const RwUInt32 slot = Slot(edges[e].a, edges[e].b);
        table[slot] = edges[e].nextOpen;  // the newest open edge is always the one taken; the key keeps its slot
    }

    RwInt32 NewEdge(RwInt32 t, RwUInt16 a, RwUInt16 b, bool sealed) {
        const RwInt32 e = numEdges++;
        edges[e] = {a, b, t, kNone, -2};  // -2: never matched (a triangle with a repeated index)
        if (sealed) return e;
        if (options->linearEdgeSearch) {
            edges[e].nextOpen = kNone;
            return e;
        }
        const RwUInt32 slot = Slot(a, b);
        // Pushes the edge onto the front of its key's chain. A head of kNone left by earlier
        // pairings becomes the chain's end.
        edges[e].nextOpen = table[slot] >= 0 ? table[slot] : kNone;
        table[slot] = e;
        keys[slot] = static_cast<RwUInt32>(a) << 16 | b;
        return e;
    }

    // Pairs each directed edge a -> b with the newest open edge b -> a from an earlier triangle;
    // an unpaired edge becomes a new open edge. E.g. for (0,1,2) then (2,1,3), the second
    // triangle's 2 -> 1 finds 1 -> 2, and both free-neighbour counts become 1.
    void Adjacency() {
        for (RwInt32 t = 0; t < n; ++t) {
            Node& node = nodes[t];
            node = {{kNone, kNone, kNone}, kNone, kNone, 0, 0, 0};
            // A triangle with a repeated index has no vertex off a shared edge: it matches nothing.
            const bool sealed = Repeats(t);
            for (RwInt32 k = 0; k < 3; ++k) {
                const RwUInt16 a = V(t, k);
                const RwUInt16 b = V(t, (k + 1) % 3);
                const RwInt32 found = sealed ? kNone : FindOpen(a, b);
                if (found != kNone) {
                    CloseOpen(found);
                    edges[found].B = t;
                    ++nodes[edges[found].A].freeNeighbours;
                    ++node.freeNeighbours;
                    node.edges[k] = found;
                } else {
                    node.edges[k] = NewEdge(t, a, b, sealed);
                }
            }
        }
        // Bucketing waits until every count is final.
        for (RwInt32 t = 0; t < n; ++t) PushBucket(t);
    }

    // Pushes the node onto the head of the bucket for its current count. Callers must change
    // freeNeighbours only while the node is out of its bucket.
    void PushBucket(RwInt32 t) {
        Node& node = nodes[t];
        const RwInt32 b = std::min<RwInt32>(node.freeNeighbours, 3);
        node.prev = kNone;
        node.next = buckets[b];
        if (node.next != kNone) nodes[node.next].prev = t;
        buckets[b] = t;
    }

    // Finds the bucket head from the current count, so it must run before freeNeighbours changes.
    void RemoveBucket(RwInt32 t) {
        Node& node = nodes[t];
        if (node.prev != kNone) {
            nodes[node.prev].next = node.next;
        } else {
            buckets[std::min<RwInt32>(node.freeNeighbours, 3)] = node.next;
        }
        if (node.next != kNone) nodes[node.next].prev = node.prev;
        node.prev = node.next = kNone;
    }

    void MarkUsed(RwInt32 t) {
        if (trial) {
            nodes[t].trialUsed = 1;
            return;
        }
        // A real placement takes t out of the buckets. It then lowers the count of each unused
        // neighbour and rebuckets it, so BuildStrips always picks from current counts.
        nodes[t].used = 1;
        RemoveBucket(t);
        for (RwInt32 e : nodes[t].edges) {
            const Edge& edge = edges[e];
            RwInt32 other = kNone;
            // The neighbour is A, unless A is t itself or already used. When t is B, the test on B
            // fails because t was just marked used.
            if (edge.A != kNone && edge.A != t && nodes[edge.A].used == 0) {
                other = edge.A;
            } else if (edge.B != kNone && nodes[edge.B].used == 0) {
                other = edge.B;
            }
            if (other == kNone) continue;
            RemoveBucket(other);
            if (nodes[other].freeNeighbours > 0) --nodes[other].freeNeighbours;
            PushBucket(other);
        }
    }

    // Extends strip (forward or backward) across edge e; the number of triangles added.
    RwInt32 Extend(RwUInt16* strip, RwUInt32& length, RwInt32 e) {
        // Each step takes the free triangle across e and finds w, its vertex off e. w is the end
        // of t's next edge in t's own winding, read from a or b depending on whether t made that
        // edge.
        RwInt32 added = 0;
        for (;;) {
            const RwInt32 t = FreeOn(e);
            if (t == kNone) return added;
            ++added;
            MarkUsed(t);
            const Node& node = nodes[t];
            RwInt32 j = 0;
            while (j < 3 && node.edges[j] != e) ++j;
            const Edge& nextEdge = edges[node.edges[(j + 1) % 3]];
            const RwUInt16 w = nextEdge.A != t ? nextEdge.a : nextEdge.b;
            const RwUInt16 last = strip[length - 1];
            RwInt32 exit = kNone;
            for (RwInt32 k = 0; k < 3 && exit == kNone; ++k) {
                const Edge& candidate = edges[node.edges[k]];
                if ((candidate.a == last && candidate.b == w) || (candidate.a == w && candidate.b == last)) {
                    exit = node.edges[k];
                }
            }
            // The exit edge joins the strip's last index and w. Crossing it is a plain strip step
            // that only appends w.
            if (exit != kNone && CountFree(exit) > 0) {
                strip[length++] = w;
                e = exit;
                continue;
            }
            RwInt32 turn = kNone;
            for (RwInt32 k = 0; k < 3 && turn == kNone; ++k) {
                if (node.edges[k] != e && node.edges[k] != exit) turn = node.edges[k];
            }
            // Otherwise the strip turns across the third edge, from w to the second-last index, by
            // repeating the second-last index. This adds a degenerate triangle, and the length
            // must be even to keep the winding. E.g. for ..., x, y, appending x, w gives (x, y,
            // x), then (y, x, w).
            if (turn != kNone && CountFree(turn) > 0 && length % 2 == 0) {
                const RwUInt16 secondLast = strip[length - 2];
                strip[length++] = secondLast;
                strip[length++] = w;
                e = turn;
                continue;
            }
            // No free triangle lies on either way out, so w closes t and the strip ends.
            strip[length++] = w;
            return added;
        }
    }

    // One pass from T with rotation r; the score.
    RwInt32 Pass(RwInt32 T, RwInt32 r, RwInt32 placed) {
        // Each trial pass starts from the real flags, so every rotation is scored on the same
        // state.
        if (options->trials) {  // only trial passes read the trial flags
            for (RwInt32 t = 0; t < n; ++t) nodes[t].trialUsed = nodes[t].used;
        }
        // forward holds T rotated by r. forwardEdge joins forward[1] and forward[2]; backwardEdge
        // joins forward[0] and forward[1].
        forwardLength = 3;
        for (RwInt32 k = 0; k < 3; ++k) forward[k] = V(T, (r + k) % 3);
        const RwInt32 forwardEdge = nodes[T].edges[(r + 1) % 3];
        const RwInt32 backwardEdge = nodes[T].edges[r];
        MarkUsed(T);
        // The score is the placed count after this pass, so the final real Pass returns the new
        // placed total directly.
        RwInt32 score = placed + 1 + Extend(forward, forwardLength, forwardEdge);
        backwardLength = 0;
        if (FreeOn(backwardEdge) != kNone) {
            backward[0] = forward[1];
            backward[1] = forward[0];
            backwardLength = 2;
            score += Extend(backward, backwardLength, backwardEdge);
            // Padding to an even length makes AddStrip's reversed prefix even, so T stays at an
            // even position. E.g. a length of 3 becomes 4 by repeating backward[1], which becomes
            // a leading degenerate.
            if (backwardLength % 2 == 1) {
                backward[backwardLength] = backward[backwardLength - 2];
                ++backwardLength;
            }
        }
        return score;
    }

    // A new strip at the head of the list: backward[length - 1] down to backward[2] (none when
    // backLength < 3), then the forward strip.
    bool AddStrip(const RwUInt16* back, RwUInt32 backLength, const RwUInt16* front, RwUInt32 frontLength) {
        // backward[0] and backward[1] are already forward[1] and forward[0], so only entries from
        // index 2 go in front.
        const RwUInt32 reversed = backLength > 2 ? backLength - 2 : 0;
        Strip* strip = static_cast<Strip*>(RwEngineFreeListAlloc(stripList, kBuildHint));
        if (strip == nullptr) {
            RwErrorSetCommon(E_RW_NOMEM);
            return false;
        }
        const RwUInt32 length = reversed + frontLength;
        *strip = {static_cast<RwUInt16*>(Alloc(sizeof(RwUInt16) * length)), length, length, strips};
        strips = strip;
        if (strip->indices == nullptr) return false;
        for (RwUInt32 i = 0; i < reversed; ++i) strip->indices[i] = back[backLength - 1 - i];
        std::memcpy(strip->indices + reversed, front, sizeof(RwUInt16) * frontLength);
        return true;
    }

    bool BuildStrips() {
        RwInt32 placed = 0;
        while (placed < n) {
            // A triangle with no free neighbour goes out alone. No free triangle counts it as a
            // neighbour, so MarkUsed's updates are skipped.
            if (buckets[0] != kNone) {
                const RwInt32 t = buckets[0];
                nodes[t].used = nodes[t].trialUsed = 1;
                RemoveBucket(t);
                const RwUInt16 single[3] = {V(t, 0), V(t, 1), V(t, 2)};
                if (!AddStrip(nullptr, 0, single, 3)) return false;
                ++placed;
                continue;
            }
            RwInt32 T = kNone;
            // The lowest non-empty bucket gives a triangle with the fewest free neighbours.
            for (RwInt32 b = 1; b <= 3 && T == kNone; ++b) T = buckets[b];
            if (T == kNone) return false;  // every node is in a bucket until placed
            trial = false;
            const RwInt32 f1 = CountFree(nodes[T].edges[0]);
            const RwInt32 f2 = CountFree(nodes[T].edges[1]);
            const RwInt32 f3 = CountFree(nodes[T].edges[2]);
            RwInt32 s;
            // f1..f3 count the free triangles on edges 0-1, 1-2 and 2-0, including T, so 2 means a
            // free neighbour. Rotation r goes forward across edge r+1 and backward across edge r.
            // s = 1 thus needs neighbours on 1-2 and 2-0. Otherwise the larger counts decide.
            if (f3 > 1 && f2 > 1) s = 1;
            else if (f1 > 1 && f3 > 1) s = 2;
            else if (f2 > 1 && f1 > 1) s = 0;
            else if (f1 > f2) s = f3 < f1 ? 2 : 1;
            else s = f2 <= f3 ? 1 : 0;
            RwInt32 best = s;
            // Tries all three rotations starting at s. The strict comparison keeps the earliest
            // rotation on ties.
            if (options->trials) {
                RwInt32 bestScore = -1;
                trial = true;
                for (RwInt32 k = 0; k < 3; ++k) {
                    const RwInt32 r = (s + k) % 3;
                    const RwInt32 score = Pass(T, r, placed);
                    if (score > bestScore) {
                        bestScore = score;
                        best = r;
                    }
                }
                trial = false;
            }
            // Repeats the chosen rotation with real flags, updating the buckets as triangles are
            // taken.
            placed = Pass(T, best, placed);
            if (!AddStrip(backward, backwardLength, forward, forwardLength)) return false;
        }
        return true;
    }

    // Joins the group's strips into one, newest first; out holds sum(length + 6) entries.
    RwUInt32 Join(RwUInt16* out) {
        // For each remaining strip, first looks for one starting with the last output index.
        // Failing that, it looks for one starting with the second-last index (one bridging entry).
        // Otherwise it takes the newest remaining strip with two bridging entries. With
        // preserveWinding, an extra first index moves an odd start to even.
        const bool keep = options->preserveWinding != 0;
        Strip* first = strips;
        RwUInt32 length = first->length;
        std::memcpy(out, first->indices, sizeof(RwUInt16) * length);
        Strip* remaining = first->next;
        // Strips are unlinked here and released one at a time, so the destructor must not see
        // them.
        strips = nullptr;  // each strip goes as it is joined
        Release(first);
        while (remaining != nullptr) {
            const RwUInt16 last = out[length - 1];
            Strip** link = &remaining;
            while (*link != nullptr && (*link)->indices[0] != last) link = &(*link)->next;
            Strip* chosen = *link;
            if (chosen != nullptr) {
                // E.g. with length 5 ending in 7 and a strip 7, 8, 9, writing 7 once more starts
                // the strip at 6.
                if (keep && length % 2 == 1) out[length++] = chosen->indices[0];
            } else {
                link = &remaining;
                while (length >= 2 && *link != nullptr && (*link)->indices[0] != out[length - 2]) link = &(*link)->next;
                chosen = length >= 2 ? *link : nullptr;
                if (chosen != nullptr) {
                    out[length++] = chosen->indices[0];
                    if (keep && length % 2 == 1) out[length++] = chosen->indices[0];  // L was even
                } else {
                    link = &remaining;
                    chosen = remaining;
                    out[length++] = last;
                    out[length++] = chosen->indices[0];
                    if (keep && length % 2 == 1) out[length++] = chosen->indices[0];  // L was odd
                }
            }
            // At most 3 bridging entries come before each strip, within the 6 spare entries per
            // strip that the caller reserves.
            std::memcpy(out + length, chosen->indices, sizeof(RwUInt16) * chosen->length);
            length += chosen->length;
            *link = chosen->next;
            Release(chosen);
        }
        return length;
    }
};

// Holds one material group's joined strip until every group is built, so the header can be sized
// once.
struct JoinedGroup {
    RpMaterial* material;
    RwUInt16* indices;
    RwUInt32 length;
};

}  // namespace

RpMeshHeader* RpMeshStripBuild(RpMeshBuilder* builder, const RpMeshStripOptions* options) {
    const RwUInt32 n = builder->count;
    const RpBuildMeshTriangle** sorted =
        static_cast<const RpBuildMeshTriangle**>(Alloc(sizeof(RpBuildMeshTriangle*) * n));
    if (sorted == nullptr) return nullptr;
    for (RwUInt32 i = 0; i < n; ++i) sorted[i] = &builder->triangles[i];
    // Sorting pointers leaves the builder's triangles untouched. Groups are runs of equal material
    // in the sorted order.
    std::sort(sorted, sorted + n, RpMeshTriangleBefore);
    RwUInt32 groups = 0;
    for (RwUInt32 i = 0; i < n; ++i) groups += (i == 0 || sorted[i]->material != sorted[i - 1]->material) ? 1 : 0;
    // numMeshes is 16 bits, so more than 0xFFFF groups fail with a bad-parameter error.
    JoinedGroup* joined = groups <= 0xFFFF ? static_cast<JoinedGroup*>(Alloc(sizeof(JoinedGroup) * groups)) : nullptr;
    // The strip-node free list occupies the module's slot only during this call. It is destroyed
    // before returning, on success or failure.
    RwFreeList** slot = RpMeshStripNodeList();
    *slot = joined != nullptr ? RwFreeListCreate(static_cast<RwInt32>(sizeof(Strip)), static_cast<RwInt32>(n / 10 + 5),
                                                 sizeof(void*), kBuildHint)
                              : nullptr;
    bool ok = *slot != nullptr;
    if (groups > 0xFFFF) RwErrorSetCommon(E_RW_BADPARAM);
    RwUInt32 built = 0;
    // Kept in 64 bits so the total can be checked against the 32-bit totalIndicesInMesh.
    RwUInt64 total = 0;
    for (RwUInt32 start = 0; ok && start < n;) {
        RwUInt32 end = start + 1;
        while (end < n && sorted[end]->material == sorted[start]->material) ++end;
        // Destroyed at the end of each iteration, freeing its buffers and any strips it still
        // holds.
        Group group;
        group.tris = sorted + start;
        group.n = static_cast<RwInt32>(end - start);
        group.options = options;
        group.stripList = *slot;
        ok = group.Allocate();
        if (ok) {
            group.Adjacency();
            ok = group.BuildStrips();
        }
        if (ok) {
            RwUInt64 capacity = 0;
            // Reserves 6 spare entries per strip for Join's bridging indices.
            for (const Strip* s = group.strips; s != nullptr; s = s->next) capacity += s->length + 6;
            RwUInt16* out = static_cast<RwUInt16*>(Alloc(sizeof(RwUInt16) * capacity));
            ok = out != nullptr;
            if (ok) {
                joined[built++] = {sorted[start]->material, out, group.Join(out)};
                total += joined[built - 1].length;
            }
        }
        start = end;
    }
    if (*slot != nullptr) RwFreeListDestroy(*slot);
    *slot = nullptr;
    RpMeshHeader* header = nullptr;
    if (ok && total <= 0xFFFFFFFFu) {
        // One block holds the header, then the meshes, then all indices, as RpMeshHeaderGetMeshes
        // expects.
        const size_t bytes = sizeof(RpMeshHeader) + sizeof(RpMesh) * groups + sizeof(RwUInt16) * total;
        header = static_cast<RpMeshHeader*>(RwMalloc(bytes, kHeaderHint));
        if (header == nullptr) RwErrorSetCommon(E_RW_NOMEM);
    }
    if (header != nullptr) {
        header->flags = rpMESHHEADERTRISTRIP;
        header->numMeshes = static_cast<RwUInt16>(groups);
        header->serialNum = RpMeshNextSerial();
        header->totalIndicesInMesh = static_cast<RwUInt32>(total);
        header->firstMeshOffset = 0;
        RpMesh* meshes = RpMeshHeaderGetMeshes(header);
        RwUInt16* place = reinterpret_cast<RwUInt16*>(meshes + groups);
        for (RwUInt32 g = 0; g < groups; ++g) {
            meshes[g] = {place, joined[g].length, joined[g].material};
            std::memcpy(place, joined[g].indices, sizeof(RwUInt16) * joined[g].length);
            place += joined[g].length;
        }
    }
    // Only the first `built` groups own index arrays.
    for (RwUInt32 g = 0; g < built; ++g) RwFree(joined[g].indices);
    if (joined != nullptr) RwFree(joined);
    RwFree(sorted);
    return header;
}

// The default strip method uses fixed options on each call and ignores data.
RpMeshHeader* RpMeshHeaderBuildStrips(RpMeshBuilder* builder, void*) {
    const RpMeshStripOptions options = {FALSE, TRUE, FALSE};
    return RpMeshStripBuild(builder, &options);
}
