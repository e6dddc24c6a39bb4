/*
 * Checks the D3DX vector and matrix helpers against hand-worked numbers under the row-vector
 * convention, where the vector multiplies from the left and translation sits in the fourth row.
 * The tests include calls whose output aliases an input. A last test checks that the buffer from
 * plat::D3dxCreateBuffer holds its own copy of the data and counts references.
 */
#include <d3dx9.h>
#include <gtest/gtest.h>

#include <cstring>

#include "d3dx/Buffer.h"

namespace {

// Copies 16 floats row by row, so v[4r + c] becomes m[r][c].
D3DXMATRIX Rows(const float (&v)[16]) {
    D3DXMATRIX m;
    std::memcpy(m.m, v, sizeof(v));
    return m;
}

D3DXMATRIX Translation(float x, float y, float z) {
    return Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1});
}

void ExpectMatrix(const D3DXMATRIX& got, const float (&want)[16]) {
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(got.m[i / 4][i % 4], want[i]) << "element " << i;
}

// Two matrices with distinct entries and their products, worked by hand.
const float kA[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
const float kB[16] = {2, 0, 1, 0, 0, 1, 0, 3, 1, 0, 2, 0, 0, 4, 0, 1};
// Each product is row times column. Element 0 of AB is (1, 2, 3, 4) dot (2, 0, 1, 0) = 2 + 3 = 5,
// and element 0 of BA is (2, 0, 1, 0) dot (1, 5, 9, 13) = 2 + 9 = 11.
const float kAB[16] = {5, 18, 7, 10, 17, 38, 19, 26, 29, 58, 31, 42, 41, 78, 43, 58};
const float kBA[16] = {11, 14, 17, 20, 44, 48, 52, 56, 19, 22, 25, 28, 33, 38, 43, 48};

TEST(D3dxMath, TransformsPointsAndDirectionsThroughATranslation) {
    const D3DXMATRIX t = Translation(10, 20, 30);
    const D3DXVECTOR3 v{1, 2, 3};
    D3DXVECTOR3 out{};
    // Every helper returns its output pointer, so calls can be nested.
    EXPECT_EQ(D3DXVec3TransformCoord(&out, &v, &t), &out);
    EXPECT_FLOAT_EQ(out.x, 11);
    EXPECT_FLOAT_EQ(out.y, 22);
    EXPECT_FLOAT_EQ(out.z, 33);
    // TransformNormal drops the fourth row, so the translation leaves the direction (1, 2, 3)
    // unchanged.
    EXPECT_EQ(D3DXVec3TransformNormal(&out, &v, &t), &out);
    EXPECT_FLOAT_EQ(out.x, 1);
    EXPECT_FLOAT_EQ(out.y, 2);
    EXPECT_FLOAT_EQ(out.z, 3);
    D3DXVECTOR4 four{};
    EXPECT_EQ(D3DXVec3Transform(&four, &v, &t), &four);
    EXPECT_FLOAT_EQ(four.x, 11);
    EXPECT_FLOAT_EQ(four.w, 1);
}

TEST(D3dxMath, TransformsARowVectorThroughEveryColumn) {
    const D3DXMATRIX a = Rows(kA);
    const D3DXVECTOR3 v{1, -1, 2};
    D3DXVECTOR4 four{};
    D3DXVec3Transform(&four, &v, &a);
    // (1, -1, 2, 1) x A
    EXPECT_FLOAT_EQ(four.x, 1 - 5 + 18 + 13);
    EXPECT_FLOAT_EQ(four.y, 2 - 6 + 20 + 14);
    EXPECT_FLOAT_EQ(four.z, 3 - 7 + 22 + 15);
    EXPECT_FLOAT_EQ(four.w, 4 - 8 + 24 + 16);
    // TransformCoord keeps the division by w.
    D3DXVECTOR3 coord{};
    D3DXVec3TransformCoord(&coord, &v, &a);
    // w is 4 - 8 + 24 + 16 = 36 and x is 1 - 5 + 18 + 13 = 27, so x becomes 27 / 36.
    EXPECT_FLOAT_EQ(coord.x, 27.0f / 36.0f);
    EXPECT_FLOAT_EQ(coord.z, 33.0f / 36.0f);
    // In place.
    D3DXVECTOR3 same = v;
    D3DXVec3TransformNormal(&same, &same, &a);
    EXPECT_FLOAT_EQ(same.x, 1 - 5 + 18);
    EXPECT_FLOAT_EQ(same.y, 2 - 6 + 20);
    EXPECT_FLOAT_EQ(same.z, 3 - 7 + 22);
}

TEST(D3dxMath, MultipliesWithOutAliasingEitherOperand) {
    const D3DXMATRIX a = Rows(kA), b = Rows(kB);
    D3DXMATRIX out;
    EXPECT_EQ(D3DXMatrixMultiply(&out, &a, &b), &out);
    ExpectMatrix(out, kAB);
    D3DXMatrixMultiply(&out, &b, &a);
    ExpectMatrix(out, kBA);

    D3DXMATRIX left = a;
    D3DXMatrixMultiply(&left, &left, &b);
    ExpectMatrix(left, kAB);
    D3DXMATRIX right = b;
    D3DXMatrixMultiply(&right, &a, &right);
    ExpectMatrix(right, kAB);
    D3DXMATRIX both = b;
    D3DXMatrixMultiply(&both, &both, &both);  // B x B
    // Element 0 is row (2, 0, 1, 0) dot column (2, 0, 1, 0) = 4 + 1 = 5.
    const float kBB[16] = {5, 0, 4, 0, 0, 13, 0, 6, 4, 0, 5, 0, 0, 8, 0, 13};
    ExpectMatrix(both, kBB);
}

TEST(D3dxMath, MultiplyTransposeIsTheTransposedProduct) {
    const D3DXMATRIX a = Rows(kA), b = Rows(kB);
    D3DXMATRIX product, transposed, direct;
    D3DXMatrixTranspose(&transposed, D3DXMatrixMultiply(&product, &a, &b));
    EXPECT_EQ(D3DXMatrixMultiplyTranspose(&direct, &a, &b), &direct);
    EXPECT_EQ(std::memcmp(direct.m, transposed.m, sizeof(direct.m)), 0);
    // Indexing [i % 4][i / 4] reads the result transposed, so each entry must equal kAB's element
    // i.
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(direct.m[i % 4][i / 4], kAB[i]);

    D3DXMATRIX alias = a;
    D3DXMatrixMultiplyTranspose(&alias, &alias, &b);
    EXPECT_EQ(std::memcmp(alias.m, transposed.m, sizeof(alias.m)), 0);
    D3DXMatrixTranspose(&alias, &alias);
    ExpectMatrix(alias, kAB);
}

TEST(D3dxBuffer, HoldsACopyUntilTheLastRelease) {
    const char text[] = "tokens";
    // The size counts the terminating NUL, so it is 7 bytes.
    ID3DXBuffer* buffer = plat::D3dxCreateBuffer(text, sizeof(text));
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->GetBufferSize(), sizeof(text));
    EXPECT_NE(buffer->GetBufferPointer(), static_cast<const void*>(text));
    EXPECT_STREQ(static_cast<const char*>(buffer->GetBufferPointer()), "tokens");
    EXPECT_EQ(buffer->AddRef(), 2u);
    EXPECT_EQ(buffer->Release(), 1u);
    EXPECT_EQ(buffer->Release(), 0u);  // freed: the sanitizer run sees a leak or a double free

    // A zero-size buffer still gives a non-null data pointer.
    ID3DXBuffer* empty = plat::D3dxCreateBuffer(nullptr, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetBufferSize(), 0u);
    EXPECT_NE(empty->GetBufferPointer(), nullptr);
    empty->Release();
}

}  // namespace
