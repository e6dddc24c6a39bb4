/*
 * Reduces the colours of one or more images to a palette of at most 256 entries and maps images
 * onto it. Each added pixel walks a 16-way tree, one level per top bit of red, green, blue and
 * alpha, to a leaf that gathers its weight, weighted channel sums and sum of squares. The first
 * palette build finalises the tree into per-node means and squared errors. Then either each leaf
 * gets its own entry, or boxes over the 64-cell channel ranges are split, largest error first,
 * until the count is reached. Leaves record their palette index, which the map step reads back by
 * walking the same path.
 */
#include "engine/core/RwColourQuantiser.h"

#include <array>
#include <cstring>

#include "engine/core/RwEngine.h"
#include "engine/core/RwError.h"
#include "engine/core/RwFreeList.h"
#include "engine/core/RwImage.h"
#include "engine/core/RwMemory.h"

namespace {

// Six levels of one bit per channel, so each leaf stands for one 64 × 64 × 64 × 64 cell, and the
// two low bits of every byte are kept in the leaf's statistics instead.
constexpr int kDepth = 6;               // tree levels: the top 6 bits of each channel
constexpr RwUInt32 kCells = 1u << kDepth;  // cells per channel
constexpr int kChildren = 16;
// Nodes live until the quantiser is terminated; boxes live only within one palette build and are
// freed before it returns.
enum : RwUInt32 {
    kNodeHint = rwMEMHINTDUR_EVENT | 0x411,
    kBoxHint = rwMEMHINTDUR_FUNCTION | 0x411,
};

// Channel weights: errors in green count most. The inverses bring a mean back to bytes.
constexpr RwReal kWeight[4] = {0.5093697f, 1.0f, 0.19420783f, 1.0f};
// Each is the reciprocal of the weight above, so multiplying a weighted mean by it gives back the
// channel value between 0 and 1.
constexpr RwReal kInverseWeight[4] = {1.9632107f, 1.0f, 5.1491227f, 1.0f};

// Bit i of a 6-bit value moves to bit 4 x (5 - i): the most significant bit lands in bit 0.
constexpr std::array<RwUInt32, kCells> MakeSpread() {
    std::array<RwUInt32, kCells> table{};
    for (RwUInt32 v = 0; v < kCells; ++v) {
        RwUInt32 spread = 0;
        for (int i = 0; i < kDepth; ++i) {
            // Example: v = 1 (only bit 0) gives 1 << 20, and v = 32 (only bit 5) gives 1 << 0.
            if (v & (1u << i)) spread |= 1u << (4 * (kDepth - 1 - i));
        }
        table[v] = spread;
    }
    return table;
}
constexpr std::array<RwUInt32, kCells> kSpread = MakeSpread();

// Nibble of each level, most significant first: red bit 3, green bit 2, blue bit 1, alpha bit 0.
RwUInt32 Key(const RwRGBA& c) {
    // Example: red 0xFF, the rest 0, gives kSpread[63] = 0x111111, times 8 = 0x888888, so the
    // child taken at every level is 8. The key is consumed four bits at a time from the bottom.
    return ((kSpread[c.red >> 2] * 2 + kSpread[c.green >> 2]) * 2 + kSpread[c.blue >> 2]) * 2 + kSpread[c.alpha >> 2];
}

// Statistics of a set of weighted colours, with channels scaled by kWeight so that distances
// follow the channel weights.
struct Stats {
    RwReal weight;
    RwReal sums[4];  // weighted channels x weight
    RwReal error;    // sum of squares while adding; squared error about the mean once finalised
};

}  // namespace

// One tree node. Only leaves at depth kDepth get stats from pixels; inner nodes get theirs from
// Finalise, and the palette index is meaningful only at leaves.
struct RwColourQuantiserNode {
    Stats stats;
    RwUInt8 paletteIndex;
    RwColourQuantiserNode* children[kChildren];
};

namespace {

typedef RwColourQuantiserNode Node;

// Zeroing gives empty stats and no children, which AddImage and Finalise rely on.
Node* NewNode(RwFreeList* list) {
    Node* node = static_cast<Node*>(RwEngineFreeListAlloc(list, kNodeHint));
    if (node != nullptr) {
        std::memset(node, 0, sizeof(Node));
    }
    return node;
}

void FreeTree(RwFreeList* list, Node* node) {
    for (Node* child : node->children) {
        if (child != nullptr) FreeTree(list, child);
    }
    RwEngineFreeListFree(list, node);
}

// Both sets must have positive weight, since each mean divides by it.
RwReal SquaredDistanceOfMeans(const Stats& a, const Stats& b) {
    RwReal sum = 0.0f;
    for (int c = 0; c < 4; ++c) {
        RwReal d = a.sums[c] / a.weight - b.sums[c] / b.weight;
        sum += d * d;
    }
    return sum;
}

void Merge(Stats* into, const Stats& from) {
    if (into->weight > 0.0f && from.weight > 0.0f) {
        // Merged error is each part's error plus w1·w2/(w1+w2) times the squared distance of the
        // means. Example: weights 1 and 1, means 0 and 1 in one channel: 0 + 0 + 1/(1 + 1) = 0.5,
        // which equals 0.5² + 0.5² about the merged mean 0.5.
        into->error += from.error + SquaredDistanceOfMeans(*into, from) / (1.0f / into->weight + 1.0f / from.weight);
    } else {
        into->error += from.error;
    }
    for (int c = 0; c < 4; ++c) into->sums[c] += from.sums[c];
    into->weight += from.weight;
}

RwRGBA MeanColour(const Stats& s) {
    if (s.weight <= 0.0f) {
        return RwRGBA{0, 0, 0, 0};
    }
    RwUInt8 bytes[4];
    for (int c = 0; c < 4; ++c) {
        // Example: a full red has a weighted mean of 0.5093697; times 1.9632107 that is about 1.0,
        // and times 255.99 it clamps to 255.
        RwReal value = s.sums[c] / s.weight * kInverseWeight[c] * 255.99f;
        bytes[c] = value >= 255.0f ? 255 : value <= 0.0f ? 0 : static_cast<RwUInt8>(value);
    }
    return RwRGBA{bytes[0], bytes[1], bytes[2], bytes[3]};
}

// Leaves turn their sums of low bits into the error about their mean and then take the colour
// of their path; inner nodes become the merge of their children.
void Finalise(Node* node, int level, const RwUInt32 base[4]) {
    Stats& s = node->stats;
    if (level == kDepth) {
        if (s.weight > 0.0f) {
            RwReal squared = 0.0f;
            for (int c = 0; c < 4; ++c) squared += s.sums[c] * s.sums[c];
            // Sum of squares minus squared sum over weight gives the squared error about the mean.
            // Example: two pixels of weight 1, low green 0 and 3/255: 9/255² − (3/255)²/2 =
            // 4.5/255², the same as 2 × (1.5/255)².
            s.error -= squared / s.weight;
            if (s.error < 0.0f) s.error = 0.0f;
        }
        for (int c = 0; c < 4; ++c) {
            // The low-bit sums gain the path's high bits, so sums now hold the full weighted
            // channel value times weight.
            s.sums[c] += static_cast<RwReal>(base[c]) / 255.0f * kWeight[c] * s.weight;
        }
        return;
    }
    std::memset(&s, 0, sizeof(s));
    for (int i = 0; i < kChildren; ++i) {
        Node* child = node->children[i];
        if (child == nullptr) continue;
        RwUInt32 childBase[4];
        for (int c = 0; c < 4; ++c) {
            // Child bit c of the index, red at bit 3, sets bit 7 − level of that channel: level 0
            // sets bit 7 and level 5 sets bit 2, so at a leaf base is the channel byte with its
            // two low bits clear.
            childBase[c] = base[c] | (((static_cast<RwUInt32>(i) >> (3 - c)) & 1u) << (7 - level));
        }
        Finalise(child, level + 1, childBase);
        Merge(&s, child->stats);
    }
}

RwInt32 CountLeaves(const Node* node, int level) {
    if (level == kDepth) return 1;
    RwInt32 count = 0;
    for (const Node* child : node->children) {
        if (child != nullptr) count += CountLeaves(child, level + 1);
    }
    return count;
}

// Depth-first in child index order, handing out indices from *next upward; the caller makes sure
// the leaf count fits in the palette.
void NumberLeaves(Node* node, int level, RwRGBA* palette, RwInt32* next) {
    if (level == kDepth) {
        node->paletteIndex = static_cast<RwUInt8>(*next);
        palette[*next] = MeanColour(node->stats);
        ++*next;
        return;
    }
    for (Node* child : node->children) {
        if (child != nullptr) NumberLeaves(child, level + 1, palette, next);
    }
}

// A range of cells per channel, out of 0 to 64, with its error and stats taken from the tree.
struct Box {
    RwUInt32 lo[4];
    RwUInt32 hi[4];  // exclusive
    RwReal error;
    Stats stats;
};

// Calls visit for each node that lies wholly inside the box; nodes that straddle it are entered.
template <typename Visit>
void ForNodesInside(Node* node, int level, const RwUInt32 prefix[4], const Box& box, Visit visit) {
    const RwUInt32 shift = static_cast<RwUInt32>(kDepth - level);
    bool inside = true;
    for (int c = 0; c < 4; ++c) {
        // A node at this level with this prefix covers the cells from prefix << shift up to, not
        // including, (prefix + 1) << shift. At level 6 that is one cell, so a leaf is always
        // wholly inside or disjoint.
        RwUInt32 start = prefix[c] << shift, end = (prefix[c] + 1) << shift;
        if (end <= box.lo[c] || start >= box.hi[c]) return;  // disjoint
        if (start < box.lo[c] || end > box.hi[c]) inside = false;
    }
    if (inside) {
        visit(node, level);
        return;
    }
    for (int i = 0; i < kChildren; ++i) {
        Node* child = node->children[i];
        if (child == nullptr) continue;
        RwUInt32 childPrefix[4];
        for (int c = 0; c < 4; ++c) childPrefix[c] = prefix[c] * 2 + ((static_cast<RwUInt32>(i) >> (3 - c)) & 1u);
        ForNodesInside(child, level + 1, childPrefix, box, visit);
    }
}

// The stats of every leaf in the box, merged. Because nodes wholly inside are merged whole, a box
// covering all space merges just the root.
Stats BoxStats(Node* root, const Box& box) {
    Stats s = {};
    const RwUInt32 origin[4] = {0, 0, 0, 0};
    ForNodesInside(root, 0, origin, box, [&s](Node* node, int) { Merge(&s, node->stats); });
    return s;
}

void Measure(Node* root, Box* box) {
    box->stats = BoxStats(root, *box);
    box->error = box->stats.error;
}

// Gives every leaf below this node the same palette index.
void LabelLeaves(Node* node, int level, RwUInt8 index) {
    if (level == kDepth) {
        node->paletteIndex = index;
        return;
    }
    for (Node* child : node->children) {
        if (child != nullptr) LabelLeaves(child, level + 1, index);
    }
}

// One box split, or its error set to 0 when no cut lowers it. Returns true when split.
bool SplitBox(Node* root, Box* box, Box* fresh) {
    // A cut must beat the box's own error to be taken.
    RwReal bestOfAll = box->error;
    int bestChannel = -1;
    RwUInt32 bestCut = 0;
    for (int c = 0; c < 4; ++c) {
        RwUInt32 lo = box->lo[c], hi = box->hi[c];
        RwReal best = box->error;
        RwUInt32 cut = 0;
        bool found = false;
        // A binary search, not a scan of every cut: from 0 to 64 it probes at most six cuts per
        // channel, starting at 32.
        while (hi - lo > 1) {
            RwUInt32 mid = lo + (hi - lo) / 2;
            Box lower = *box, upper = *box;
            lower.hi[c] = mid;
            upper.lo[c] = mid;
            Stats l = BoxStats(root, lower), u = BoxStats(root, upper);
            // A side with no weight means the cut is past the colours, so the search moves toward
            // the other side.
            if (l.weight <= 0.0f) {
                lo = mid;
            } else if (u.weight <= 0.0f) {
                hi = mid;
            } else {
                if (l.error + u.error < best) {
                    best = l.error + u.error;
                    cut = mid;
                    found = true;
                }
                // The search moves the cut into the half with the larger error, so that half is
                // shrunk.
                if (l.error < u.error) lo = mid;
                else hi = mid;
            }
        }
        if (found && best < bestOfAll) {
            bestOfAll = best;
            bestChannel = c;
            bestCut = cut;
        }
    }
    if (bestChannel < 0) {
        // A zero error keeps the palette loop from choosing this box again.
        box->error = 0.0f;
        return false;
    }
    *fresh = *box;
    fresh->lo[bestChannel] = bestCut;
    box->hi[bestChannel] = bestCut;
    Measure(root, box);
    Measure(root, fresh);
    return true;
}

}  // namespace

RwBool RwColourQuantiserInit(RwColourQuantiser* quantiser) {
    quantiser->root = nullptr;
    quantiser->finalised = FALSE;
    // A free list of node-sized entries; every node, the root included, comes from it.
    quantiser->nodeList = RwFreeListCreate(sizeof(Node), 1024, sizeof(void*), kNodeHint);
    if (quantiser->nodeList == nullptr) {
        return FALSE;
    }
    quantiser->root = NewNode(quantiser->nodeList);
    if (quantiser->root == nullptr) {
        RwFreeListDestroy(quantiser->nodeList);
        quantiser->nodeList = nullptr;
        RwErrorSetCommon(E_RW_NOMEM);
        return FALSE;
    }
    return TRUE;
}

RwBool RwColourQuantiserAddImage(RwColourQuantiser* quantiser, const RwImage* image, RwReal weight) {
    // Images of any other depth are skipped and still count as success.
    const bool indexed = image->depth == 4 || image->depth == 8;
    if (!indexed && image->depth != 32) {
        return TRUE;
    }
    for (RwInt32 y = 0; y < image->height; ++y) {
        const RwUInt8* row = image->cpPixels + static_cast<size_t>(y) * image->stride;
        for (RwInt32 x = 0; x < image->width; ++x) {
            const RwRGBA& c = indexed ? image->palette[image->depth == 4 ? (row[x] & 0x0F) : row[x]]
                                      : reinterpret_cast<const RwRGBA*>(row)[x];
            RwUInt32 key = Key(c);
            Node* node = quantiser->root;
            // Each level takes the next nibble of the key, creating missing nodes on the way. A
            // memory failure returns FALSE with the pixels already added still in the tree.
            for (int level = 0; level < kDepth; ++level, key >>= 4) {
                Node*& child = node->children[key & 15u];
                if (child == nullptr) {
                    child = NewNode(quantiser->nodeList);
                    if (child == nullptr) {
                        RwErrorSetCommon(E_RW_NOMEM);
                        return FALSE;
                    }
                }
                node = child;
            }
            // Red and blue are scaled by their channel weights; green and alpha have weight 1.
            const RwReal low[4] = {(c.red & 3) / 255.0f * kWeight[0], (c.green & 3) / 255.0f,
                                   (c.blue & 3) / 255.0f * kWeight[2], (c.alpha & 3) / 255.0f};
            Stats& s = node->stats;
            // The weight is counted once per pixel, so an image's weight acts as a per-pixel
            // multiplier.
            s.weight += weight;
            for (int k = 0; k < 4; ++k) {
                s.sums[k] += low[k] * weight;
                s.error += low[k] * low[k] * weight;
            }
        }
    }
    return TRUE;
}

RwInt32 RwColourQuantiserBuildPalette(RwRGBA* palette, RwInt32 n, RwColourQuantiser* quantiser) {
    if (n <= 0) {
        return 0;
    }
    // Example: n = 300 builds at most 256 entries.
    if (n > 256) {
        n = 256;  // indices are bytes
    }
    // Finalise runs only on the first build; later builds reuse the finalised stats.
    if (!quantiser->finalised) {
        const RwUInt32 base[4] = {0, 0, 0, 0};
        Finalise(quantiser->root, 0, base);
        quantiser->finalised = TRUE;
    }
    // Entries beyond the count returned stay zero.
    std::memset(palette, 0, sizeof(RwRGBA) * static_cast<size_t>(n));
    RwInt32 leaves = CountLeaves(quantiser->root, 0);
    if (leaves <= n) {
        RwInt32 next = 0;
        NumberLeaves(quantiser->root, 0, palette, &next);
        return leaves;
    }
    // At most n boxes are ever made, since a new box is written at index count only while count <
    // n.
    Box* boxes = static_cast<Box*>(RwMalloc(sizeof(Box) * static_cast<size_t>(n), kBoxHint));
    if (boxes == nullptr) {
        RwErrorSetCommon(E_RW_NOMEM);
        return 0;
    }
    for (int c = 0; c < 4; ++c) {
        boxes[0].lo[c] = 0;
        boxes[0].hi[c] = kCells;
    }
    Measure(quantiser->root, &boxes[0]);
    RwInt32 count = 1;
    // Each pass either adds a box or zeroes one box's error, so the loop ends.
    while (count < n) {
        RwInt32 chosen = -1;
        RwReal largest = 0.0f;
        for (RwInt32 i = 0; i < count; ++i) {
            if (boxes[i].error > largest) {
                largest = boxes[i].error;
                chosen = i;
            }
        }
        if (chosen < 0) {
            break;  // no box can be improved
        }
        // The box with the largest positive error is split; on a tie the lower index wins.
        if (SplitBox(quantiser->root, &boxes[chosen], &boxes[count])) {
            ++count;
        }
    }
    // Only the boxes made take leaves: the boxes partition colour space, so every leaf has one.
    for (RwInt32 i = 0; i < count; ++i) {
        const RwUInt32 origin[4] = {0, 0, 0, 0};
        RwUInt8 index = static_cast<RwUInt8>(i);
        ForNodesInside(quantiser->root, 0, origin, boxes[i], [index](Node* node, int level) { LabelLeaves(node, level, index); });
        // The entry is the mean of every colour in the box.
        palette[i] = MeanColour(boxes[i].stats);
    }
    RwFree(boxes);
    return count;
}

void RwColourQuantiserMapImage(RwUInt8* destination, RwInt32 destinationStride, RwInt32 destinationDepth,
                               RwInt32 pack, const RwColourQuantiser* quantiser, const RwImage* source) {
    const bool indexed = source->depth == 4 || source->depth == 8;
    // Two indices per byte only at depth 4 with pack 1; otherwise one byte per pixel.
    const bool packed = destinationDepth == 4 && pack == 1;
    for (RwInt32 y = 0; y < source->height; ++y) {
        const RwUInt8* row = source->cpPixels + static_cast<size_t>(y) * source->stride;
        RwUInt8* out = destination + static_cast<size_t>(y) * destinationStride;
        for (RwInt32 x = 0; x < source->width; ++x) {
            const RwRGBA& c = indexed ? source->palette[source->depth == 4 ? (row[x] & 0x0F) : row[x]]
                                      : reinterpret_cast<const RwRGBA*>(row)[x];
            RwUInt32 key = Key(c);
            const Node* node = quantiser->root;
            // A colour that was never added can leave the path early, and then index 0 is used.
            for (int level = 0; level < kDepth && node != nullptr; ++level, key >>= 4) {
                node = node->children[key & 15u];
            }
            RwUInt8 index = node != nullptr ? node->paletteIndex : 0;
            if (packed) {
                RwUInt8& byte = out[x >> 1];
                // Even x goes in the low nibble and odd x in the high nibble, keeping the other
                // nibble. Example: x = 3 writes the high nibble of byte 1.
                byte = (x & 1) == 0 ? static_cast<RwUInt8>((byte & 0xF0) | (index & 0x0F))
                                    : static_cast<RwUInt8>((byte & 0x0F) | (index << 4));
            } else {
                out[x] = index;
            }
        }
    }
}

void RwColourQuantiserTerm(RwColourQuantiser* quantiser) {
    // Both pointers are cleared, so a second call does nothing.
    if (quantiser->root != nullptr) {
        FreeTree(quantiser->nodeList, quantiser->root);
        quantiser->root = nullptr;
    }
    if (quantiser->nodeList != nullptr) {
        RwFreeListDestroy(quantiser->nodeList);
        quantiser->nodeList = nullptr;
    }
}
