// MapCompare.h — field-by-field comparison of maps for the round-trip tests of the numerics
// (binary files and mapping keys).
#pragma once
#include <gtest/gtest.h>

#include "LinMap.h"
#include "LinMap2D.h"

namespace numtest {

// endKnown false: the copy came from mapping keys, which do not carry the end of an explicit
// vector map (its x values are the segment starts).
inline void expectSameMap(const tLinMap *a, const tLinMap *b, bool endKnown = true)
{
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->Kind, b->Kind);
    EXPECT_EQ(a->xMin, b->xMin);
    if (endKnown || a->InvDx != 0 || a->nVec == 1) {
        EXPECT_EQ(a->xMax, b->xMax);
    }
    EXPECT_EQ(a->InvDx, b->InvDx);
    ASSERT_EQ(a->nRows, b->nRows);
    ASSERT_EQ(a->nVec, b->nVec);
    ASSERT_EQ(a->nCoeff, b->nCoeff);
    ASSERT_EQ(a->x == nullptr, b->x == nullptr);
    for (int i = 0; a->x && i < a->nRows; ++i)
        EXPECT_EQ(a->x[i], b->x[i]);
    for (int i = 0; i < a->nCoeff; ++i) {
        EXPECT_EQ(a->Coeff[i].Val, b->Coeff[i].Val) << i;
        EXPECT_EQ(a->Coeff[i].Slope, b->Coeff[i].Slope) << i;
    }
}

inline void expectSameMap(const tLinMap2D *a, const tLinMap2D *b)
{
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->x1Min, b->x1Min);
    EXPECT_EQ(a->x1Max, b->x1Max);
    EXPECT_EQ(a->x2Min, b->x2Min);
    EXPECT_EQ(a->x2Max, b->x2Max);
    EXPECT_EQ(a->x1InvDx, b->x1InvDx);
    EXPECT_EQ(a->x2InvDx, b->x2InvDx);
    ASSERT_EQ(a->nx1, b->nx1);
    ASSERT_EQ(a->nx2, b->nx2);
    ASSERT_EQ(a->nVec, b->nVec);
    ASSERT_EQ(a->LayerSize, b->LayerSize);
    ASSERT_EQ(a->x1 == nullptr, b->x1 == nullptr);
    ASSERT_EQ(a->x2 == nullptr, b->x2 == nullptr);
    for (int i = 0; a->x1 && i < a->nx1; ++i)
        EXPECT_EQ(a->x1[i], b->x1[i]);
    for (int j = 0; a->x2 && j < a->nx2; ++j)
        EXPECT_EQ(a->x2[j], b->x2[j]);
    const float *ta = a->Layers ? a->Layers : a->z, *tb = b->Layers ? b->Layers : b->z;
    ASSERT_NE(tb, nullptr);
    EXPECT_EQ(a->Layers == nullptr, b->Layers == nullptr);
    for (int i = 0; i < a->LayerSize * a->nVec; ++i)
        EXPECT_EQ(ta[i], tb[i]);
}

} // namespace numtest
