#ifndef INCLUDED_GRAPHICS_MATH_MATRIX4_H
#define INCLUDED_GRAPHICS_MATH_MATRIX4_H

// CMatrix4: a 4 x 4 float matrix with the operations of the classic GL matrix
// stack. Elements are column-major (row r, column c at index 4c + r). Every
// operation that combines with a new matrix N replaces the current matrix C
// by C x N, so N applies first to a column vector.

#include <array>
#include <cstddef>
#include <vector>

class CMatrix4
{
public:
  // Matrices that PushMatrix can save; a push beyond this is refused.
  static constexpr size_t kMaxSaved = 129;

  CMatrix4();

  void LoadIdentity();
  void LoadMatrix(const float *m);   // null does nothing
  void MultMatrix(const float *m);   // null does nothing
  void Translate(float x, float y, float z);
  void Scale(float x, float y, float z);

  // Perspective and orthographic projections as glFrustum and glOrtho make
  // them. A volume with equal left and right, bottom and top, or near and far
  // planes has no such matrix: the call is refused (false) and C is unchanged.
  bool Frustum(float left, float right, float bottom, float top, float nearVal, float farVal);
  bool Ortho(float left, float right, float bottom, float top, float nearVal, float farVal);

  // Saves a copy of C; refused (false) when kMaxSaved matrices are saved.
  bool PushMatrix();
  // Restores and removes the last saved matrix; false when none is saved.
  bool PopMatrix();
  // Forgets every saved matrix; C is unchanged.
  void ReleaseStack();

  size_t SavedCount() const { return m_stack.size(); }

  const float *Data() const { return m_current; }
  float operator()(unsigned row, unsigned column) const { return m_current[4 * column + row]; }

  // out = a x b (out may be a or b).
  static void MultiplyMatrix(const float *a, const float *b, float *out);
  static void CopyMatrix(const float *src, float *dst);

private:
  float m_current[16];
  std::vector<std::array<float, 16>> m_stack;
};

#endif
