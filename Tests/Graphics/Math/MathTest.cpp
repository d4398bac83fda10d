/*
 * Checks how CMatrix4 stores, multiplies, projects and saves its matrix, and how CNodeAttribStack
 * saves and restores its entries. Matrices are judged in two ways: ExpectMatrix compares the
 * sixteen stored floats, while Apply sends a point through the row and column accessor, which
 * shows the order of multiplication. Both stacks are held to the same contract: a push past the
 * limit or a pop with nothing saved returns false and leaves the current entry alone.
 */
#include "Graphics/Math/Matrix4.h"
#include "Graphics/Math/NodeAttribStack.h"

#include <gtest/gtest.h>

namespace
{
  // C x (x, y, z, 1).
  std::array<float, 4> Apply(const CMatrix4 &m, float x, float y, float z)
  {
    // The fourth component of 1 lets the translation column take part in the sum.
    const float v[4] = { x, y, z, 1.0f };
    std::array<float, 4> out{};
    for (unsigned r = 0; r < 4; r++)
      for (unsigned c = 0; c < 4; c++)
        out[r] += m(r, c) * v[c];
    return out;
  }

  // The comparison follows storage order, so expected arrays are written column by column, with
  // the translation in elements 12 to 14.
  void ExpectMatrix(const CMatrix4 &m, const float (&expected)[16])
  {
    for (unsigned i = 0; i < 16; i++)
      EXPECT_FLOAT_EQ(m.Data()[i], expected[i]) << "element " << i;
  }

  const float kIdentity[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
}

TEST(Matrix4, StartsAsIdentityAndIsColumnMajor)
{
  CMatrix4 m;
  ExpectMatrix(m, kIdentity);
  EXPECT_EQ(m.SavedCount(), 0u);
  m.Translate(1, 2, 3);
  EXPECT_EQ(m.Data()[12], 1.0f);
  EXPECT_EQ(m.Data()[13], 2.0f);
  EXPECT_EQ(m.Data()[14], 3.0f);
  // Row 0 of column 3 is element 3 * 4 + 0 = 12, the same float as Data()[12].
  EXPECT_EQ(m(0, 3), 1.0f);
}

TEST(Matrix4, NewMatricesApplyFirstToAVector)
{
  CMatrix4 m;
  m.Translate(10, 0, 0);
  m.Scale(2, 3, 4);
  // C = T x S: the point is scaled, then translated.
  auto p = Apply(m, 1, 1, 1);
  // Scaling first gives 1 * 2 + 10 = 12; the reversed order below gives (1 + 10) * 2 = 22.
  EXPECT_FLOAT_EQ(p[0], 12.0f);
  EXPECT_FLOAT_EQ(p[1], 3.0f);
  EXPECT_FLOAT_EQ(p[2], 4.0f);
  EXPECT_FLOAT_EQ(p[3], 1.0f);

  CMatrix4 n;
  n.Scale(2, 3, 4);
  n.Translate(10, 0, 0);
  p = Apply(n, 1, 1, 1);
  EXPECT_FLOAT_EQ(p[0], 22.0f);

  // MultMatrix and the static product agree on the order.
  const float a[16] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 };
  const float b[16] = { 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };  // swaps x and y
  float ab[16];
  CMatrix4::MultiplyMatrix(a, b, ab);
  // a x b swaps a's first two columns.
  const float expected[16] = { 5, 6, 7, 8, 1, 2, 3, 4, 9, 10, 11, 12, 13, 14, 15, 16 };
  CMatrix4 c;
  c.LoadMatrix(a);
  c.MultMatrix(b);
  ExpectMatrix(c, expected);
  for (unsigned i = 0; i < 16; i++)
    EXPECT_EQ(ab[i], expected[i]);
  // The output may be the left operand. Column 0 of the result is a's column 1, and column 1 needs
  // the old column 0, so writing results straight into the shared array would spoil the product.
  float inPlace[16];
  CMatrix4::CopyMatrix(a, inPlace);
  CMatrix4::MultiplyMatrix(inPlace, b, inPlace);
  for (unsigned i = 0; i < 16; i++)
    EXPECT_EQ(inPlace[i], expected[i]);
}

TEST(Matrix4, NullMatricesDoNothing)
{
  CMatrix4 m;
  m.Translate(1, 2, 3);
  const float before = m.Data()[12];
  m.LoadMatrix(nullptr);
  m.MultMatrix(nullptr);
  EXPECT_EQ(m.Data()[12], before);
  m.LoadIdentity();
  ExpectMatrix(m, kIdentity);
}

TEST(Matrix4, FrustumAndOrthoMatchTheGLMatrices)
{
  const float l = -1, r = 3, b = -2, t = 2, n = 1, f = 101;
  CMatrix4 p;
  ASSERT_TRUE(p.Frustum(l, r, b, t, n, f));
  // Each row of this initialiser is one column of the matrix. The asymmetric l and r make the x
  // offset nonzero: (3 - 1) / 4 = 0.5.
  const float frustum[16] = {
    2 * n / (r - l), 0, 0, 0,
    0, 2 * n / (t - b), 0, 0,
    (r + l) / (r - l), (t + b) / (t - b), -(f + n) / (f - n), -1,
    0, 0, -2 * f * n / (f - n), 0,
  };
  ExpectMatrix(p, frustum);

  CMatrix4 o;
  // Bottom 384 and top 0 put the origin at the upper left, hence the negative y scale and a y
  // translation of +1.
  ASSERT_TRUE(o.Ortho(0, 496, 384, 0, -1, 1));
  const float ortho[16] = {
    2.0f / 496, 0, 0, 0,
    0, -2.0f / 384, 0, 0,
    0, 0, -1, 0,
    -1, 1, 0, 1,
  };
  ExpectMatrix(o, ortho);

  // The projection multiplies into what is already there.
  CMatrix4 s;
  s.Scale(2, 2, 2);
  s.Ortho(-1, 1, -1, 1, -1, 1);
  // This Ortho alone is diag(1, 1, -1, 1), so the doubled scale must survive as 2 and -2.
  EXPECT_FLOAT_EQ(s.Data()[0], 2.0f);
  EXPECT_FLOAT_EQ(s.Data()[10], -2.0f);
}

TEST(Matrix4, DegenerateProjectionsAreRefused)
{
  struct Case { float l, r, b, t, n, f; };
  // Each case makes one pair of planes coincide (l = r, b = t, n = f), which would divide by zero
  // in both projections.
  const Case cases[] = {
    { 1, 1, -1, 1, 1, 10 }, { -1, 1, 2, 2, 1, 10 }, { -1, 1, -1, 1, 5, 5 },
  };
  for (const Case &c : cases)
  {
    CMatrix4 m;
    m.Translate(1, 2, 3);
    const CMatrix4 before = m;
    EXPECT_FALSE(m.Frustum(c.l, c.r, c.b, c.t, c.n, c.f));
    EXPECT_FALSE(m.Ortho(c.l, c.r, c.b, c.t, c.n, c.f));
    for (unsigned i = 0; i < 16; i++)
      EXPECT_EQ(m.Data()[i], before.Data()[i]);
  }
}

TEST(Matrix4, PushLimitAndPopOrder)
{
  CMatrix4 m;
  m.Scale(2, 3, 4);
  m.Translate(5, 6, 7);
  // The translation is scaled on its way in: 2 * 5 = 10, 3 * 6 = 18, 4 * 7 = 28.
  const float scaledAndMoved[16] = { 2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 10, 18, 28, 1 };
  EXPECT_FALSE(m.PopMatrix());   // nothing saved: the matrix stays as it is
  ExpectMatrix(m, scaledAndMoved);

  // Each saved matrix carries its own index as x translation, so the pops below can prove that the
  // last one saved comes back first.
  for (unsigned i = 0; i < CMatrix4::kMaxSaved; i++)
  {
    m.LoadIdentity();
    m.Translate(float(i), 0, 0);
    ASSERT_TRUE(m.PushMatrix()) << i;
  }
  EXPECT_EQ(m.SavedCount(), 129u);
  m.LoadIdentity();
  m.Translate(999, 0, 0);
  EXPECT_FALSE(m.PushMatrix());  // the 130th push is refused
  EXPECT_EQ(m.SavedCount(), 129u);
  EXPECT_EQ(m.Data()[12], 999.0f);

  for (int i = 128; i >= 0; i--)
  {
    ASSERT_TRUE(m.PopMatrix());
    EXPECT_EQ(m.Data()[12], float(i));
  }
  EXPECT_FALSE(m.PopMatrix());
  EXPECT_EQ(m.Data()[12], 0.0f);

  m.PushMatrix();
  m.PushMatrix();
  m.Translate(5, 0, 0);
  // Releasing drops the saved matrices without restoring one, unlike two pops, which would bring x
  // back to 0.
  m.ReleaseStack();
  EXPECT_EQ(m.SavedCount(), 0u);
  EXPECT_EQ(m.Data()[12], 5.0f);  // unchanged by the release
}

TEST(NodeAttribStack, InitialEntryLimitAndReset)
{
  CNodeAttribStack s;
  EXPECT_EQ(s.Top().texOffsetX, 0);
  EXPECT_EQ(s.Top().texOffsetY, 0);
  EXPECT_EQ(s.Top().page, 0);
  EXPECT_EQ(s.Top().boxState, 2);
  EXPECT_EQ(s.Top().modelScale, 1.0f);
  EXPECT_FALSE(s.Pop());
  EXPECT_FALSE(s.StackLimit());

  // StackLimit must turn true only once 128 entries are saved, so it is checked before each push
  // that should succeed.
  for (int i = 0; i < 128; i++)
  {
    s.Top().texOffsetX = i;
    ASSERT_FALSE(s.StackLimit()) << i;
    ASSERT_TRUE(s.Push()) << i;
  }
  EXPECT_TRUE(s.StackLimit());
  s.Top().texOffsetX = 500;
  EXPECT_FALSE(s.Push());          // refused: nothing saved
  EXPECT_EQ(s.SavedCount(), 128u);
  EXPECT_EQ(s.Top().texOffsetX, 500);

  for (int i = 127; i >= 0; i--)
  {
    ASSERT_TRUE(s.Pop());
    EXPECT_EQ(s.Top().texOffsetX, i);
  }
  EXPECT_FALSE(s.Pop());

  // Pushing after the assignment leaves altered values in both the saved and the current entry, so
  // Reset has to drop the one and restore the defaults in the other.
  s.Top() = NodeAttribs{ 64, 32, 1, 0, 3.0f };
  s.Push();
  s.Reset();
  EXPECT_EQ(s.SavedCount(), 0u);
  EXPECT_EQ(s.Top().texOffsetX, 0);
  EXPECT_EQ(s.Top().boxState, 2);
  EXPECT_EQ(s.Top().modelScale, 1.0f);
}
