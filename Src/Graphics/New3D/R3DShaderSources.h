#ifndef INCLUDED_GRAPHICS_NEW3D_R3DSHADERSOURCES_H
#define INCLUDED_GRAPHICS_NEW3D_R3DSHADERSOURCES_H

// Built-in GLSL sources of the new renderer's one program. Two variants:
// triangles (GLSL 4.10, vertex and fragment stages) and quads (GLSL 4.50,
// vertex, geometry and fragment stages, each quad drawn as lines-adjacency
// and interpolated across the whole quad). The fragment stage of either is
// its version line, the shared fragment text (uniforms, texture decoding and
// sampling, lighting and fog) and the variant's entry point.

namespace New3D
{
  namespace ShaderSources
  {
    extern const char *const kVertexTriangles;    // complete, GLSL 4.10
    extern const char *const kFragmentTrianglesHeader; // version line
    extern const char *const kFragmentTrianglesMain;   // entry point

    extern const char *const kVertexQuads;        // complete, GLSL 4.50
    extern const char *const kGeometryQuads;      // complete, GLSL 4.50
    extern const char *const kFragmentQuadsHeader;     // version line
    extern const char *const kFragmentQuadsMain;       // entry point

    // Everything of the fragment stage but the version line and the entry.
    extern const char *const kFragmentShared;
  }
}

#endif
