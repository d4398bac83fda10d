#ifndef INCLUDED_GRAPHICS_MATH_VEC3_H
#define INCLUDED_GRAPHICS_MATH_VEC3_H

// Helpers on vectors of three floats (x, y, z).

namespace Vec3
{
  inline void Negate(float *v)
  {
    v[0] = -v[0];
    v[1] = -v[1];
    v[2] = -v[2];
  }
}

#endif
