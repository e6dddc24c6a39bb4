// 2D objects: a matrix and a colour transform around a shape's nodes, each node one path
// painted with one brush, filled or stroked. The matrix a draw uses is fixed by the first draw
// after it changed, so a sprite stays put whatever the stack holds at later draws.
#include "engine/core/RwFreeList.h"
#include "engine/core/RwMemory.h"
#include "engine/core/RwString.h"
#include "engine/toolkit2d/Rt2dBrush.h"
#include "engine/toolkit2d/Rt2dDevice.h"
#include "engine/toolkit2d/Rt2dObject.h"

#include <cstring>

namespace {

// Free list that every object and shape record comes from. Rt2dObjectOpen sets it and
// Rt2dObjectClose clears it, and while it is null Rt2dObjectAlloc returns null.
RwFreeList* g_objects = nullptr;

}  // namespace

// Returns FALSE when the free list could not be created, which leaves g_objects null.
RwBool Rt2dObjectOpen(void) {
    g_objects = RwFreeListCreate(sizeof(Rt2dObject), 32, 16, rt2dHINTGLOBAL | rt2dHINTOBJECT);
    return g_objects != nullptr;
}

// Resetting the pointer to null makes a second close do nothing, and later allocations fail
// instead of using a destroyed list.
void Rt2dObjectClose(void) {
    if (g_objects != nullptr) {
        RwFreeListDestroy(g_objects);
        g_objects = nullptr;
    }
}

Rt2dObject* Rt2dObjectAlloc(void) {
    if (g_objects == nullptr) {
        return nullptr;
    }
    return static_cast<Rt2dObject*>(RwFreeListAlloc(g_objects, rt2dHINTEVENT | rt2dHINTOBJECT));
}

// The object starts visible and dirty, so the first draw captures the matrix. A multiplier of 1
// and an offset of 0 on every channel leave colours unchanged until they are set.
Rt2dObject* Rt2dObjectInit(Rt2dObject* object, RwInt32 type) {
    object->type = type;
    object->flags = rt2dOBJECTVISIBLE | rt2dOBJECTDIRTY;
    RwMatrixSetIdentity(&object->matrix);
    RwMatrixSetIdentity(&object->drawnMatrix);
    for (int c = 0; c < 4; ++c) {
        object->multiplier[c] = 1.0f;
        object->offset[c] = 0.0f;
    }
    object->nodeList = nullptr;
    return object;
}

Rt2dObject* Rt2dObjectMatrixIdentity(Rt2dObject* object) {
    RwMatrixSetIdentity(&object->matrix);
    object->flags |= rt2dOBJECTDIRTY;
    return object;
}

// Preconcatenation applies the scale to points before the transforms already in the matrix. After
// translate(10,0) then scale(2,2), a point at x 1 lands at x 12, not 22.
Rt2dObject* Rt2dObjectMatrixScale(Rt2dObject* object, RwReal sx, RwReal sy) {
    const RwV3d scale = {sx, sy, 1.0f};
    RwMatrixScale(&object->matrix, &scale, rwCOMBINEPRECONCAT);
    object->flags |= rt2dOBJECTDIRTY;
    return object;
}

Rt2dObject* Rt2dObjectMatrixTranslate(Rt2dObject* object, RwReal tx, RwReal ty) {
    const RwV3d translation = {tx, ty, 0.0f};
    RwMatrixTranslate(&object->matrix, &translation, rwCOMBINEPRECONCAT);
    object->flags |= rt2dOBJECTDIRTY;
    return object;
}

Rt2dShape* Rt2dShapeCreate(void) {
    // Shapes need an open toolkit. The node list is kept apart from the object and is reference
    // counted, starting at one for this shape.
    if (!rt2dState.open) {
        return nullptr;
    }
    Rt2dObject* object = Rt2dObjectAlloc();
    if (object == nullptr) {
        return nullptr;
    }
    Rt2dObjectInit(object, rt2DOBJECTTYPESHAPE);
    auto* list = static_cast<Rt2dShapeNodeList*>(RwMalloc(sizeof(Rt2dShapeNodeList), rt2dHINTEVENT | rt2dHINTGENERAL));
    // When the list allocation failed, the node array is not attempted, so one null check covers
    // both failures.
    RwGrowableArray* nodes =
        list != nullptr ? RwGrowableArrayCreate(sizeof(Rt2dShapeNode), rt2dHINTEVENT | rt2dHINTNODELIST) : nullptr;
    if (nodes == nullptr) {
        // Out of memory: give back what was taken.
        RwFree(list);
        RwFreeListFree(g_objects, object);
        return nullptr;
    }
    list->nodes = nodes;
    list->refCount = 1;
    object->nodeList = list;
    return object;
}

RwBool Rt2dShapeFree(Rt2dShape* shape) {
    if (shape == nullptr) {
        return FALSE;
    }
    Rt2dShapeNodeList* list = shape->nodeList;
    // Only the holder that drops the count to zero releases the nodes' paths, their brush
    // references and the list. The object record itself is returned to the free list either way.
    if (list != nullptr && --list->refCount <= 0) {
        const RwInt32 n = RwGrowableArrayGetCount(list->nodes);
        for (RwInt32 i = 0; i < n; ++i) {
            auto* node = static_cast<Rt2dShapeNode*>(RwGrowableArrayGetEntry(list->nodes, i));
            if (node->path != nullptr) {
                Rt2dPathFree(node->path);
            }
            // A node without a path still holds its brush reference.
            Rt2dBrushFree(node->brush);
        }
        RwGrowableArrayDestroy(list->nodes);
        RwFree(list);
    }
    RwFreeListFree(g_objects, shape);
    return TRUE;
}

// Appends a node that keeps the path, which the last Rt2dShapeFree releases, and takes a brush
// reference. Bit 1 of flags later picks fill over stroke. Returns null when the node could not be
// appended.
Rt2dShape* Rt2dShapeAddNode(Rt2dShape* shape, RwUInt32 flags, Rt2dPath* path, Rt2dBrush* brush) {
    auto* node =
        static_cast<Rt2dShapeNode*>(RwGrowableArrayAppend(shape->nodeList->nodes, rt2dHINTEVENT | rt2dHINTNODELIST));
    if (node == nullptr) {
        return nullptr;
    }
    *node = {flags, path, brush};
    if (brush != nullptr) {
        brush->refCount += 1;
    }
    return shape;
}

Rt2dShape* Rt2dShapeRender(Rt2dShape* shape) {
    static const RwReal one[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    static const RwReal zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    return Rt2dShapeDraw(shape, one, zero);
}

Rt2dShape* Rt2dShapeDraw(Rt2dShape* shape, const RwReal multiplier[4], const RwReal offset[4]) {
    if (!(shape->flags & rt2dOBJECTVISIBLE)) {
        return shape;
    }
    RwReal mult[4], add[4];
    for (int c = 0; c < 4; ++c) {
        // Colour transforms compose: the shape's own offset is scaled by the parent multiplier,
        // and the parent offset is scaled by 255. Example: own offset 10, parent multiplier 0.5
        // and parent offset 0.1 give 10*0.5 + 0.1*255 = 30.5.
        mult[c] = shape->multiplier[c] * multiplier[c];
        add[c] = shape->offset[c] * multiplier[c] + offset[c] * 255.0f;
    }
    RwBool pushed;
    // A dirty shape pushes its matrix onto the current stack and stores the composed result. The
    // flag is cleared only after a successful push, so a failed draw retries the capture. A clean
    // shape pushes the stored result as it is.
    if (shape->flags & rt2dOBJECTDIRTY) {
        pushed = Rt2dMatrixStackPushMatrix(&shape->matrix);
        if (pushed) {
            RwMatrixCopy(&shape->drawnMatrix, Rt2dMatrixStackGetCurrent());
            shape->flags &= ~rt2dOBJECTDIRTY;
        }
    } else {
        pushed = Rt2dMatrixStackPushSet(&shape->drawnMatrix);
    }
    if (!pushed) {
        return shape;  // a full stack (or a closed toolkit) has nowhere to put the matrix
    }
    const RwInt32 n = RwGrowableArrayGetCount(shape->nodeList->nodes);
    for (RwInt32 i = 0; i < n; ++i) {
        auto* node = static_cast<Rt2dShapeNode*>(RwGrowableArrayGetEntry(shape->nodeList->nodes, i));
        Rt2dBrush* brush = node->brush;
        if (brush == nullptr) {
            continue;
        }
        // The brush is changed in place and may be shared by other nodes or shapes, so its colours
        // are restored after each node.
        const Rt2dColourEdge savedA = brush->colourA, savedB = brush->colourB;
        Rt2dBrushTransformColours(brush, mult, add);
        if (node->flags & 1) {
            Rt2dPathDrawFill(node->path, brush);
        } else {
            Rt2dPathDrawStroke(node->path, brush);
        }
        brush->colourA = savedA;
        brush->colourB = savedB;
    }
    Rt2dMatrixStackPop();
    return shape;
}
