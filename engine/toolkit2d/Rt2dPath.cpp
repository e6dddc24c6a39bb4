// Paths: chains of sub-paths whose points carry the join normal and the distance along the
// sub-path as they are added, so stroking and filling read everything from the point list.
// Curves are flattened on demand by midpoint subdivision to the toolkit's pixel tolerance.
#include "engine/core/RwFreeList.h"
#include "engine/core/RwMemory.h"
#include "engine/core/RwString.h"
#include "engine/core/RwVector.h"
#include "engine/toolkit2d/Rt2dDevice.h"
#include "engine/toolkit2d/Rt2dPath.h"

#include <cstring>

namespace {

// Free list for every sub-path record, including the scratch path.
RwFreeList* g_paths = nullptr;
// Reusable path made by Rt2dPathOpen; Rt2dPathScratchReset hands it out emptied.
Rt2dPath* g_scratch = nullptr;

// A count of -1 marks the locked state, where points live in the growable segments array and
// Append accepts them. A fresh sub-path is flat until a curve is added, and it is its own current
// sub-path.
Rt2dPath* NewSubPath() {
    auto* path = static_cast<Rt2dPath*>(RwFreeListAlloc(g_paths, rt2dHINTEVENT | rt2dHINTPATH));
    if (path == nullptr) {
        return nullptr;
    }
    path->segments = RwGrowableArrayCreate(sizeof(Rt2dPathNode), rt2dHINTEVENT | rt2dHINTPATH);
    if (path->segments == nullptr) {
        RwFreeListFree(g_paths, path);
        return nullptr;
    }
    path->packed = nullptr;
    path->count = -1;
    path->closed = 0;
    path->flat = 1;
    path->next = nullptr;
    path->current = path;
    return path;
}

// Releases the storage of whichever state the sub-path is in, then the record itself; the next
// link is not followed.
void FreeOne(Rt2dPath* path) {
    if (path->count < 0) {
        RwGrowableArrayDestroy(path->segments);
    } else {
        RwFree(path->packed);
    }
    RwFreeListFree(g_paths, path);
}

// Appends to a locked sub-path; null when memory ran out (the point is lost).
Rt2dPathNode* Append(Rt2dPath* sub) {
    if (sub->count >= 0) {
        return nullptr;  // points go only into locked paths
    }
    return static_cast<Rt2dPathNode*>(RwGrowableArrayAppend(sub->segments, rt2dHINTEVENT | rt2dHINTPATH));
}

// Count and At read either state, so the readers below work on locked and unlocked paths alike.
RwInt32 Count(Rt2dPath* sub) { return sub->count < 0 ? RwGrowableArrayGetCount(sub->segments) : sub->count; }
Rt2dPathNode* At(Rt2dPath* sub, RwInt32 i) {
    return sub->count < 0 ? static_cast<Rt2dPathNode*>(RwGrowableArrayGetEntry(sub->segments, i)) : sub->packed + i;
}

// The miter vector of a join between unit normals p (incoming) and q (outgoing). A U-turn
// (p + q = 0) or a zero normal has no miter: the outgoing normal stands in.
RwV2d Join(RwV2d p, RwV2d q) {
    // For unit normals, dot equals 1 + p·q, and s/dot is the corner where the two lines, pushed
    // out by one unit, meet. Example: p = (0,1) and q = (1,0) give s = (1,1), dot = 1 and miter
    // (1,1), whose length √2 reaches that corner.
    const RwV2d s = {p.x + q.x, p.y + q.y};
    const RwReal dot = p.x * s.x + p.y * s.y;
    if (dot == 0.0f) {
        return q;
    }
    return {s.x / dot, s.y / dot};
}

// Appends a point reached by a straight leg from the sub-path's last point: its unit normal
// and distance, and the previous point's join when `join` is set.
void AddLeg(Rt2dPath* sub, RwInt32 kind, RwReal x, RwReal y, bool join) {
    // Counted before appending, so n - 1 is the index of the previous point.
    const RwInt32 n = Count(sub);
    Rt2dPathNode* entry = Append(sub);
    if (entry == nullptr) {
        return;
    }
    Rt2dPathNode* prev = At(sub, n - 1);  // the array may have moved
    const RwReal dx = x - prev->x, dy = y - prev->y;
    const RwReal length2 = dx * dx + dy * dy;
    RwV2d normal;
    RwReal length;
    if (length2 > 0.0f) {
        const RwReal inverse = RwFastInvSqrt(length2);
        // The normal is the leg direction turned clockwise. A leg with dx 3 and dy 0 gets normal
        // (0,-1) and length 3, and its distance is the previous distance plus 3.
        normal = {dy * inverse, -dx * inverse};
        length = RwFastSqrt(length2);
    } else {
        normal = {prev->nx, prev->ny};  // a zero-length leg has no direction of its own
        length = 0.0f;
    }
    *entry = {kind, x, y, normal.x, normal.y, prev->dist + length};
    // Zero-length legs leave the previous normal alone. After a lone first point (the moveto,
    // whose normal is zero) the leg normal is copied. Later points take the miter of their
    // incoming and outgoing normals.
    if (join && length2 > 0.0f) {
        if (n == 1) {
            prev->nx = normal.x;
            prev->ny = normal.y;
        } else {
            const RwV2d j = Join({prev->nx, prev->ny}, normal);
            prev->nx = j.x;
            prev->ny = j.y;
        }
    }
}

// A moveto carries a zero normal and restarts the distance at zero.
void MoveTo(Rt2dPath* sub, RwReal x, RwReal y) {
    Rt2dPathNode* entry = Append(sub);
    if (entry != nullptr) {
        *entry = {rt2dMOVETO, x, y, 0.0f, 0.0f, 0.0f};
    }
}

struct Point {
    RwReal x, y;
};
Point Mid(Point a, Point b) { return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f}; }

// True when pi lies within the tolerance of the line through p0 along c. Here ca²/|c|² is the
// squared projection of pi - p0, so the test is squared perpendicular distance below tol2,
// multiplied out to avoid a division. It measures against the infinite line, not the chord
// segment.
bool NearChord(Point p0, Point c, Point pi, RwReal tol2) {
    const RwReal ax = pi.x - p0.x, ay = pi.y - p0.y;
    const RwReal ca = c.x * ax + c.y * ay;
    return ca * ca > (ax * ax + ay * ay - tol2) * (c.x * c.x + c.y * c.y);
}

// Splits the cubic at its midpoint by repeatedly halving the control polygon. It stops when both
// control points are near the chord or limit reaches zero, then emits one joined line to p3. A
// depth limit of L yields at most 2^L lines, and a chord of zero length always splits while depth
// remains.
void Subdivide(Rt2dPath* sub, Point p0, Point p1, Point p2, Point p3, RwReal tol2, RwInt32 limit) {
    if (limit > 0) {
        const Point c = {p3.x - p0.x, p3.y - p0.y};
        const bool chord = c.x != 0.0f || c.y != 0.0f;
        if (!chord || !NearChord(p0, c, p1, tol2) || !NearChord(p0, c, p2, tol2)) {
            const Point p01 = Mid(p0, p1), p12 = Mid(p1, p2), p23 = Mid(p2, p3);
            const Point p012 = Mid(p01, p12), p123 = Mid(p12, p23);
            const Point m = Mid(p012, p123);
            Subdivide(sub, p0, p01, p012, m, tol2, limit - 1);
            Subdivide(sub, m, p123, p23, p3, tol2, limit - 1);
            return;
        }
    }
    AddLeg(sub, rt2dLINETO, p3.x, p3.y, true);
}

}  // namespace

// Open fails when either the free list or the scratch path cannot be made.
RwBool Rt2dPathOpen(void) {
    g_paths = RwFreeListCreate(sizeof(Rt2dPath), 32, 4, rt2dHINTGLOBAL | rt2dHINTPATH);
    if (g_paths == nullptr) {
        return FALSE;
    }
    g_scratch = NewSubPath();
    return g_scratch != nullptr;
}

void Rt2dPathClose(void) {
    // The scratch path is freed before the free list is destroyed, because freeing it returns its
    // records to that list.
    if (g_scratch != nullptr) {
        Rt2dPathFree(g_scratch);
        g_scratch = nullptr;
    }
    if (g_paths != nullptr) {
        RwFreeListDestroy(g_paths);
        g_paths = nullptr;
    }
}

// Gives the nodes of the first sub-path only, in either state, and null when it has none.
Rt2dPathNode* Rt2dPathNodes(Rt2dPath* path, RwInt32* count) {
    *count = Count(path);
    return *count == 0 ? nullptr : At(path, 0);
}

Rt2dPath* Rt2dPathCreate(void) {
    if (!rt2dState.open || g_paths == nullptr) {
        return nullptr;
    }
    return NewSubPath();
}

// Walks the whole next chain, so it must be given the head. Returns FALSE only for null.
RwBool Rt2dPathFree(Rt2dPath* path) {
    if (path == nullptr) {
        return FALSE;
    }
    while (path != nullptr) {
        Rt2dPath* next = path->next;
        FreeOne(path);
        path = next;
    }
    return TRUE;
}

// Only the head's state is checked, and a locked head returns the path untouched. Each unlocked
// sub-path gets a new array sized to its count, holding a copy of its packed nodes; an empty one
// gets an empty array.
Rt2dPath* Rt2dPathLock(Rt2dPath* path) {
    if (path == nullptr || path->count < 0) {
        return path;
    }
    for (Rt2dPath* sub = path; sub != nullptr; sub = sub->next) {
        if (sub->count < 0) {
            continue;
        }
        RwGrowableArray* array = RwGrowableArrayCreate(sizeof(Rt2dPathNode), rt2dHINTEVENT | rt2dHINTPATH);
        void* room = array != nullptr && sub->count > 0
                         ? RwGrowableArrayAppendN(array, sub->count, rt2dHINTEVENT | rt2dHINTPATH)
                         : array;
        if (room == nullptr) {
            if (array != nullptr) {
                RwGrowableArrayDestroy(array);
            }
            return nullptr;  // the sub-paths locked so far stay locked: every state draws
        }
        if (sub->count > 0) {
            std::memcpy(room, sub->packed, sizeof(Rt2dPathNode) * static_cast<size_t>(sub->count));
        }
        RwFree(sub->packed);
        sub->packed = nullptr;
        sub->segments = array;
        sub->count = -1;
    }
    return path;
}

// Each locked sub-path takes over its array's data as a packed buffer of count nodes. Afterwards
// Append refuses new points until the path is locked again.
Rt2dPath* Rt2dPathUnlock(Rt2dPath* path) {
    if (path == nullptr || path->count >= 0) {
        return path;
    }
    for (Rt2dPath* sub = path; sub != nullptr; sub = sub->next) {
        if (sub->count >= 0) {
            continue;
        }
        const RwInt32 count = RwGrowableArrayGetCount(sub->segments);
        sub->packed = static_cast<Rt2dPathNode*>(RwGrowableArrayTakeData(sub->segments));
        sub->segments = nullptr;
        sub->count = count;
    }
    return path;
}

Rt2dPath* Rt2dPathAddMoveto(Rt2dPath* path, RwReal x, RwReal y) {
    Rt2dPath* sub = path->current;
    // An empty current sub-path takes the moveto; otherwise a new sub-path is chained after it and
    // made current, and if that fails the point is dropped. Two movetos in a row thus leave a
    // one-point sub-path, which Rt2dPathCloseGlyph removes.
    if (Count(sub) == 0) {
        MoveTo(sub, x, y);
        return path;
    }
    Rt2dPath* fresh = NewSubPath();
    if (fresh == nullptr) {
        return path;
    }
    sub->next = fresh;
    path->current = fresh;
    MoveTo(fresh, x, y);
    return path;
}

Rt2dPath* Rt2dPathAddLineto(Rt2dPath* path, RwReal x, RwReal y) {
    Rt2dPath* sub = path->current;
    if (Count(sub) == 0) {
        MoveTo(sub, x, y);  // nothing to draw from: the point starts the sub-path
        return path;
    }
    AddLeg(sub, rt2dLINETO, x, y, true);
    return path;
}

Rt2dPath* Rt2dPathAddCurveto(Rt2dPath* path, RwReal x1, RwReal y1, RwReal x2, RwReal y2, RwReal x3, RwReal y3) {
    Rt2dPath* sub = path->current;
    if (Count(sub) == 0) {
        MoveTo(sub, x3, y3);
        return path;
    }
    // The two control points and the end point are stored as curve nodes. Only the first leg
    // joins, so the start point's normal bends toward the first control point. The sub-path is
    // then marked not flat.
    AddLeg(sub, rt2dCURVETO, x1, y1, true);
    AddLeg(sub, rt2dCURVETO, x2, y2, false);
    AddLeg(sub, rt2dCURVETO, x3, y3, false);
    sub->flat = 0;
    return path;
}

Rt2dPath* Rt2dPathAddClosepath(Rt2dPath* path) {
    Rt2dPath* sub = path->current;
    RwInt32 n = Count(sub);
    if (n == 0) {
        return path;
    }
    const Rt2dPathNode first = *At(sub, 0);
    const Rt2dPathNode* last = At(sub, n - 1);
    // A closing leg is added only when the last point is not already on the first.
    if (last->x != first.x || last->y != first.y) {
        AddLeg(sub, rt2dLINETO, first.x, first.y, true);
        n = Count(sub);
    }
    Rt2dPathNode* head = At(sub, 0);
    Rt2dPathNode* tail = At(sub, n - 1);
    // Both ends get the miter of the closing leg's normal and the first leg's normal. For a
    // rectangle from (x,y), the first leg rightward gives (0,-1), the closing leg with dy = -h
    // gives (-1,0), and the shared corner normal is (-1,-1).
    const RwV2d j = Join({tail->nx, tail->ny}, {head->nx, head->ny});
    head->nx = tail->nx = j.x;
    head->ny = tail->ny = j.y;
    sub->closed = 1;
    return path;
}

Rt2dPath* Rt2dPathRect(Rt2dPath* path, RwReal x, RwReal y, RwReal w, RwReal h) {
    // A non-empty current sub-path makes this start a new one. Rt2dPathAddClosepath adds the
    // fourth side back to (x, y).
    Rt2dPathAddMoveto(path, x, y);
    Rt2dPathAddLineto(path, x + w, y);
    Rt2dPathAddLineto(path, x + w, y + h);
    Rt2dPathAddLineto(path, x, y + h);
    return Rt2dPathAddClosepath(path);
}

// Extends a box that the caller seeds, ordered min x, min y, max x, max y. Only the points of the
// given sub-path are read, not the chained ones.
RwReal* Rt2dPathGetBounds(Rt2dPath* path, RwReal box[4]) {
    const RwInt32 n = Count(path);
    for (RwInt32 i = 0; i < n; ++i) {
        const Rt2dPathNode* e = At(path, i);
        if (e->x < box[0]) {
            box[0] = e->x;
        } else if (e->x > box[2]) {
            box[2] = e->x;
        }
        if (e->y < box[1]) {
            box[1] = e->y;
        } else if (e->y > box[3]) {
            box[3] = e->y;
        }
    }
    return box;
}

Rt2dPath* Rt2dPathCloseGlyph(Rt2dPath* path) {
    // Kept sub-paths, in order; the lone movetos go.
    Rt2dPath* head = nullptr;
    Rt2dPath* tail = nullptr;
    // Sub-paths of exactly one point are freed, while empty ones are kept. The rest are relinked
    // in order and the head's current moves to the last of them. The result may differ from path,
    // or be null when nothing is kept, so callers must use it.
    for (Rt2dPath* sub = path; sub != nullptr;) {
        Rt2dPath* next = sub->next;
        if (Count(sub) == 1) {
            FreeOne(sub);
        } else {
            sub->next = nullptr;
            (head == nullptr ? head : tail->next) = sub;
            tail = sub;
        }
        sub = next;
    }
    if (head != nullptr) {
        head->current = tail;
    }
    return head;
}

Rt2dPath* Rt2dPathFlatten(Rt2dPath* destination, Rt2dPath* source) {
    // Only the first sub-path of source is read, and it is appended to the destination through the
    // public add calls. The first node is always treated as a moveto, and a curve node needs two
    // more nodes after it or it becomes a line.
    const RwReal tol2 = Rt2dGetTolerance2();
    const RwInt32 n = Count(source);
    for (RwInt32 i = 0; i < n; ++i) {
        const Rt2dPathNode* e = At(source, i);
        if (e->kind == rt2dMOVETO || i == 0) {
            Rt2dPathAddMoveto(destination, e->x, e->y);
        } else if (e->kind == rt2dCURVETO && i + 2 < n) {
            const Rt2dPathNode* p0 = At(source, i - 1);
            const Rt2dPathNode* p1 = e;
            const Rt2dPathNode* p2 = At(source, i + 1);
            const Rt2dPathNode* p3 = At(source, i + 2);
            // The current sub-path is read here, after any moveto above, because that moveto may
            // have chained a new one.
            Subdivide(destination->current, {p0->x, p0->y}, {p1->x, p1->y}, {p2->x, p2->y}, {p3->x, p3->y}, tol2,
                      rt2dState.subdivisionLimit);
            i += 2;
        } else {
            Rt2dPathAddLineto(destination, e->x, e->y);
        }
    }
    if (source->closed) {
        Rt2dPathAddClosepath(destination);
    }
    return destination;
}

// Frees every chained sub-path, empties the head's point array and restores the fresh flags.
// Returns null before Rt2dPathOpen or after close.
Rt2dPath* Rt2dPathScratchReset(void) {
    if (g_scratch == nullptr) {
        return nullptr;
    }
    if (g_scratch->next != nullptr) {
        Rt2dPathFree(g_scratch->next);
        g_scratch->next = nullptr;
    }
    RwGrowableArrayEmpty(g_scratch->segments);
    g_scratch->closed = 0;
    g_scratch->flat = 1;
    g_scratch->current = g_scratch;
    return g_scratch;
}
