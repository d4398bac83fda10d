#ifndef INCLUDED_GRAPHICS_REAL3DFORMAT_REAL3DFORMAT_H
#define INCLUDED_GRAPHICS_REAL3DFORMAT_REAL3DFORMAT_H

// Decoding of the Real3D scene data shared by both 3D renderers and the
// texture dumps. Pure data and arithmetic: nothing here touches OpenGL.
//
//   SceneMemory.h/.cpp  bounded views of culling RAM, polygon RAM and VROM,
//                       address resolution, step-dependent constants
//   SceneFormat.h/.cpp  pointer words and lists, viewport nodes, matrix
//                       tables, culling nodes, Real3D 16-bit float, colours
//   ModelFormat.h/.cpp  polygon headers, vertices, wrap modes, polygon alpha,
//                       colour table, the bounded model reader
//   TexelFormat.h/.cpp  the texture sheet and the eight texel formats
//   WalkBudget.h/.cpp   the work one frame's scene walk may do

#include "Graphics/Real3DFormat/ModelFormat.h"
#include "Graphics/Real3DFormat/SceneFormat.h"
#include "Graphics/Real3DFormat/SceneMemory.h"
#include "Graphics/Real3DFormat/TexelFormat.h"
#include "Graphics/Real3DFormat/WalkBudget.h"

#endif
