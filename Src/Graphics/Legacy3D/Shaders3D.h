#ifndef INCLUDED_GRAPHICS_LEGACY3D_SHADERS3D_H
#define INCLUDED_GRAPHICS_LEGACY3D_SHADERS3D_H

// Built-in GLSL 1.20 sources of the legacy renderer's one program. They read
// the compatibility profile's built-in vertex inputs (position, normal,
// colour, texture coordinate set 0) and fog parameters, and the interface
// below; a replacement source named by "VertexShader" or "FragmentShader"
// must offer the same names.
//
// Uniforms: modelViewMatrix, projectionMatrix (mat4); lighting (vec3[2]: sun
// direction; diffuse, ambient, 0); spotEllipse (vec4: centre x, y in window
// pixels, half-width, half-height); spotRange (vec2: start, end in view
// depth); spotColor (vec3); mapSize (float: side of a texture map in texels);
// textureMap (single-map source) or textureMap0 to textureMap7 (multi-sheet
// source).
// Attributes: subTexture (vec4: x, y in the map, width, height), texParams
// (vec4: textured, contour +1/-1, mirror u, mirror v), texFormat, texMap,
// transLevel, lightEnable, specular, shininess (negative: no specular),
// fogIntensity (floats).

namespace Legacy3D
{
  extern const char kVertexShaderSource[];

  // The single-map source reads one texture map bound to unit 0 as
  // `textureMap`; the multi-sheet source up to eight, `textureMap0` to
  // `textureMap7`, chosen by the texMap attribute.
  const char *FragmentShaderSource(bool multiSheet);
}

#endif
