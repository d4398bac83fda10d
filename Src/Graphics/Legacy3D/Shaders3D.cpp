/*
 * Holds the GLSL sources of the renderer's program and joins the fragment source from two pieces.
 * The vertex shader works out light, specular and fog at each vertex; the fragment shader samples
 * and wraps the texture by hand, then applies spotlight, translucency and fog. A head that defines
 * FetchTexel goes in front of one shared body, so the single-map and multi-sheet variants differ
 * only in how a texel is fetched.
 */
#include "Graphics/Legacy3D/Shaders3D.h"

#include <string>

namespace Legacy3D
{
  // The #version line must come first, so the text starts right after the delimiter. Light is
  // diffuse times the sun's cosine plus ambient, capped at 1: 0.8 * 0.5 + 0.2 = 0.6. A negative
  // shininess, or a face turned from the sun, gets no specular term. fsViewZ is negated because
  // eye space looks down negative z, which makes depths in front of the eye positive for the
  // spotlight range.
  const char kVertexShaderSource[] = R"glsl(#version 120

uniform mat4 modelViewMatrix;
uniform mat4 projectionMatrix;
uniform vec3 lighting[2]; // sun direction; (diffuse, ambient, 0)

attribute vec4 subTexture;
attribute vec4 texParams;
attribute float texFormat;
attribute float texMap;
attribute float transLevel;
attribute float lightEnable;
attribute float specular;
attribute float shininess;
attribute float fogIntensity;

varying vec4 fsSubTexture;
varying vec4 fsTexParams;
varying float fsTexFormat;
varying float fsTexMap;
varying float fsTransLevel;
varying vec3 fsLightIntensity;
varying float fsSpecularTerm;
varying float fsFogFactor;
varying float fsViewZ;

void main()
{
  vec4 viewPosition = modelViewMatrix * gl_Vertex;
  gl_Position = projectionMatrix * viewPosition;
  gl_FrontColor = vec4(gl_Color.rgb, 1.0);

  // A textured polygon's colour modulates the light; the texel replaces it.
  vec3 intensity = vec3(1.0);
  if (texParams.x > 0.5)
    intensity *= gl_Color.rgb;

  float specularTerm = 0.0;
  if (lightEnable > 0.5)
  {
    vec3 n = normalize(mat3(modelViewMatrix) * gl_Normal);
    vec3 sun = lighting[0] * vec3(1.0, -1.0, -1.0);
    float diffuse = max(dot(sun, n), 0.0);
    intensity *= min(1.0, diffuse * lighting[1].x + lighting[1].y);
    if (shininess >= 0.0 && diffuse > 0.0)
    {
      vec3 v = normalize(-viewPosition.xyz);
      vec3 h = normalize(sun + v);
      specularTerm = specular * pow(max(dot(n, h), 0.0), shininess);
    }
  }

  fsFogFactor = fogIntensity * clamp(gl_Fog.start + length(viewPosition.xyz) * gl_Fog.density, 0.0, 1.0);
  fsViewZ = -viewPosition.z;
  gl_TexCoord[0] = gl_MultiTexCoord0;
  fsSubTexture = subTexture;
  fsTexParams = texParams;
  fsTexFormat = texFormat;
  fsTexMap = texMap;
  fsTransLevel = transLevel;
  fsLightIntensity = intensity;
  fsSpecularTerm = specularTerm;
}
)glsl";

namespace
{
  // What both fragment sources share; each defines FetchTexel before it.
  const char kFragmentBody[] = R"glsl(
uniform float mapSize;
uniform vec4 spotEllipse; // centre x, y (window pixels), half-width, half-height
uniform vec2 spotRange;   // start, end (view depth)
uniform vec3 spotColor;

varying vec4 fsSubTexture;
varying vec4 fsTexParams;
varying float fsTexFormat;
varying float fsTransLevel;
varying vec3 fsLightIntensity;
varying float fsSpecularTerm;
varying float fsFogFactor;
varying float fsViewZ;

// Map coordinate of texel centre t, wrapped (repeated or mirrored) inside the
// texture's rectangle.
vec2 WrapTexel(vec2 t)
{
  vec2 size = fsSubTexture.zw;
  vec2 k = mod(t, size);
  vec2 m = fsTexParams.zw * mod(floor(t / size), 2.0);
  return (m * (size - k) + (1.0 - m) * k + fsSubTexture.xy) / mapSize;
}

// Bilinear filtering over nearest-filtered maps, so that wrapping applies to
// each of the four texels.
vec4 SampleTexture(vec2 uv)
{
  vec2 p = uv - 0.5;
  vec2 r = fract(p);
  vec2 base = floor(p) + 0.5;
  vec4 c00 = FetchTexel(WrapTexel(base));
  vec4 c10 = FetchTexel(WrapTexel(base + vec2(1.0, 0.0)));
  vec4 c01 = FetchTexel(WrapTexel(base + vec2(0.0, 1.0)));
  vec4 c11 = FetchTexel(WrapTexel(base + vec2(1.0, 1.0)));
  return mix(mix(c00, c10, r.x), mix(c01, c11, r.x), r.y);
}

void main()
{
  vec4 c;
  if (fsTexParams.x < 0.5)
    c = gl_Color;
  else
    c = SampleTexture(gl_TexCoord[0].st);

  if (fsTexParams.y > 0.5 && c.a < 0.01)
    discard;
  if (fsTexFormat < 0.5)
    c.a = 1.0;

  vec3 intensity = fsLightIntensity;
  vec2 e = (gl_FragCoord.xy - spotEllipse.xy) / spotEllipse.zw;
  float q = dot(e, e);
  if (q <= 1.0 && fsViewZ >= spotRange.x && fsViewZ < spotRange.y)
    intensity += (1.0 - q) * spotColor;

  // The specular term is added to every channel: highlights show on dark
  // texels too.
  c.rgb = c.rgb * intensity + fsSpecularTerm;
  c.a *= fsTransLevel;
  c.rgb = mix(c.rgb, gl_Fog.color.rgb, fsFogFactor);
  gl_FragColor = c;
}
)glsl";

  // Leaves fsTexMap undeclared: the vertex shader may write a varying that the fragment shader
  // does not read.
  const char kSingleSheetHead[] = R"glsl(#version 120

uniform sampler2D textureMap;

vec4 FetchTexel(vec2 coord)
{
  return texture2D(textureMap, coord);
}
)glsl";

  // The map number arrives as an interpolated float, so the tests lie halfway between whole
  // numbers: 1.9999 and 2.0001 both choose textureMap2. Anything from 6.5 up takes textureMap7.
  const char kMultiSheetHead[] = R"glsl(#version 120

uniform sampler2D textureMap0;
uniform sampler2D textureMap1;
uniform sampler2D textureMap2;
uniform sampler2D textureMap3;
uniform sampler2D textureMap4;
uniform sampler2D textureMap5;
uniform sampler2D textureMap6;
uniform sampler2D textureMap7;

varying float fsTexMap;

// GLSL 1.20 cannot index samplers by a variable, so the map is chosen here.
vec4 FetchTexel(vec2 coord)
{
  if (fsTexMap < 0.5)
    return texture2D(textureMap0, coord);
  else if (fsTexMap < 1.5)
    return texture2D(textureMap1, coord);
  else if (fsTexMap < 2.5)
    return texture2D(textureMap2, coord);
  else if (fsTexMap < 3.5)
    return texture2D(textureMap3, coord);
  else if (fsTexMap < 4.5)
    return texture2D(textureMap4, coord);
  else if (fsTexMap < 5.5)
    return texture2D(textureMap5, coord);
  else if (fsTexMap < 6.5)
    return texture2D(textureMap6, coord);
  return texture2D(textureMap7, coord);
}
)glsl";
}

  // Both variants are built on the first call and kept in static strings, so the pointer stays
  // valid until the program ends and must not be freed.
  const char *FragmentShaderSource(bool multiSheet)
  {
    // The head has to come first: it carries #version and defines FetchTexel before the body calls
    // it. In the body, WrapTexel maps texel 33.5 of a 32-wide texture to 1.5 when repeated and to
    // 30.5 when mirrored. The contour test reads the texel's alpha, so it runs before format 0 has
    // its alpha forced to 1.
    static const std::string single = std::string(kSingleSheetHead) + kFragmentBody;
    static const std::string multi = std::string(kMultiSheetHead) + kFragmentBody;
    return multiSheet ? multi.c_str() : single.c_str();
  }
}
