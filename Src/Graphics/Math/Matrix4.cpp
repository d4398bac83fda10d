/*
 * Keeps a current matrix and a bounded stack of saved copies of it. Translate, Scale, Frustum and
 * Ortho each build a 16-float matrix and hand it to MultMatrix, so their products all go through
 * MultiplyMatrix.
 */
#include "Graphics/Math/Matrix4.h"

#include <algorithm>

namespace
{
  constexpr float kIdentity[16] = {
    1.0f, 0.0f, 0.0f, 0.0f,
    0.0f, 1.0f, 0.0f, 0.0f,
    0.0f, 0.0f, 1.0f, 0.0f,
    0.0f, 0.0f, 0.0f, 1.0f
  };
}

CMatrix4::CMatrix4()
{
  LoadIdentity();
  // Room for all permitted saves is taken up front, so pushes need not grow the vector.
  m_stack.reserve(kMaxSaved);
}

void CMatrix4::LoadIdentity()
{
  CopyMatrix(kIdentity, m_current);
}

void CMatrix4::LoadMatrix(const float *m)
{
  if (m != nullptr)
    CopyMatrix(m, m_current);
}

void CMatrix4::MultMatrix(const float *m)
{
  if (m != nullptr)
    MultiplyMatrix(m_current, m, m_current);
}

void CMatrix4::Translate(float x, float y, float z)
{
  float t[16];
  CopyMatrix(kIdentity, t);
  // Indices 12 to 14 lie in the fourth column, which a point with w = 1 adds to its x, y and z.
  t[12] = x;
  t[13] = y;
  t[14] = z;
  MultMatrix(t);
}

void CMatrix4::Scale(float x, float y, float z)
{
  float s[16];
  CopyMatrix(kIdentity, s);
  s[0] = x;
  s[5] = y;
  s[10] = z;
  MultMatrix(s);
}

bool CMatrix4::Frustum(float l, float r, float b, float t, float n, float f)
{
  // Each of these differences is a divisor below.
  if (r == l || t == b || f == n)
    return false;
  float m[16] = {};
  m[0] = 2.0f * n / (r - l);
  m[5] = 2.0f * n / (t - b);
  m[8] = (r + l) / (r - l);
  m[9] = (t + b) / (t - b);
  m[10] = -(f + n) / (f - n);
  // Makes w equal to -z, so that dividing by w gives perspective; a point at z = -n ends at depth
  // -1, one at z = -f at 1.
  m[11] = -1.0f;
  m[14] = -2.0f * f * n / (f - n);
  MultMatrix(m);
  return true;
}

bool CMatrix4::Ortho(float l, float r, float b, float t, float n, float f)
{
  if (r == l || t == b || f == n)
    return false;
  float m[16] = {};
  m[0] = 2.0f / (r - l);
  m[5] = 2.0f / (t - b);
  m[10] = -2.0f / (f - n);
  // With l = 0 and r = 496, x is scaled by 2/496 and shifted by -1, so 0 maps to -1 and 496 to 1.
  m[12] = -(r + l) / (r - l);
  m[13] = -(t + b) / (t - b);
  m[14] = -(f + n) / (f - n);
  m[15] = 1.0f;
  MultMatrix(m);
  return true;
}

bool CMatrix4::PushMatrix()
{
  if (m_stack.size() >= kMaxSaved)
    return false;
  std::array<float, 16> saved;
  CopyMatrix(m_current, saved.data());
  m_stack.push_back(saved);
  return true;
}

bool CMatrix4::PopMatrix()
{
  if (m_stack.empty())
    return false;
  CopyMatrix(m_stack.back().data(), m_current);
  m_stack.pop_back();
  return true;
}

void CMatrix4::ReleaseStack()
{
  m_stack.clear();
}

void CMatrix4::MultiplyMatrix(const float *a, const float *b, float *out)
{
  // MultMatrix passes m_current as both a and out, so writing straight to out would spoil elements
  // still to be read.
  float result[16];
  for (unsigned c = 0; c < 4; c++)
  {
    for (unsigned r = 0; r < 4; r++)
    {
      float sum = 0.0f;
      for (unsigned k = 0; k < 4; k++)
        sum += a[4 * k + r] * b[4 * c + k];
      result[4 * c + r] = sum;
    }
  }
  CopyMatrix(result, out);
}

void CMatrix4::CopyMatrix(const float *src, float *dst)
{
  std::copy(src, src + 16, dst);
}
