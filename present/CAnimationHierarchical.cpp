/*
 * Keeps the given keyframe clip; a null clip reports failure.
 */
#include "present/CAnimationHierarchical.h"

bool CAnimationHierarchical::Initialise(RtAnimAnimation* animation) {
    m_pAnimation = animation;
    return animation != nullptr;
}
