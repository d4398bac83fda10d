// The fragment text shared by both variants of the new renderer's program:
// texel decoding and sampling straight from the raw 16-bit texture sheet
// (mip layout, wrap modes, filtering, micro-textures), sun and spotlight
// lighting with specular highlights, and fog. The entry point of each variant
// fills the fs* globals and calls ShadeFragment.

#include "Graphics/New3D/R3DShaderSources.h"

namespace New3D
{
  namespace ShaderSources
  {
    // Turns one fragment's position, normal, texture coordinate and colour into its final colour.
    // ShadeFragment drives it: TextureValue fetches and may discard the texel, the vertex colour
    // multiplies it, then the spotlight, sun and specular terms are applied, and fog is mixed in
    // last. The text has no version line and no main, so it must sit between a version line and an
    // entry point. That entry point has to set the fs* globals before it calls ShadeFragment,
    // because plain GLSL globals have no defined value until they are written.
    const char *const kFragmentShared = R"glsl(
uniform usampler2D tex1;          // the texture sheet, raw texels
uniform bool textureEnabled;
uniform bool microTexture;
uniform float microTextureScale;
uniform int microTextureID;
uniform ivec4 baseTexInfo;        // x, y, width, height in the sheet
uniform int baseTexType;          // texel format 0 to 11
uniform bool textureInverted;
uniform bool textureAlpha;
uniform bool alphaTest;
uniform bool discardAlpha;        // set in the opaque pass
uniform ivec2 textureWrapMode;    // 0 repeat, 1 clamp, 2 mirror, 3 mirror and clamp

uniform float fogIntensity;
uniform float fogDensity;
uniform float fogStart;
uniform vec3 fogColour;
uniform float fogAttenuation;
uniform float fogAmbient;

uniform vec3 lighting[2];         // sun direction; diffuse, ambient, 0
uniform bool lightEnabled;
uniform bool sunClamp;
uniform bool intensityClamp;
uniform float shininess;
uniform float specularValue;
uniform bool specularEnabled;
uniform bool fixedShading;

uniform vec4 spotEllipse;         // centre x, y, half-width, half-height (window pixels)
uniform vec2 spotRange;           // start, extent
uniform vec3 spotColor;
uniform vec3 spotFogColor;

uniform int hardwareStep;

out vec4 outColor;

// Interpolated inputs, set by the entry point.
vec3 fsViewVertex;
vec3 fsViewNormal;
vec2 fsTexCoord;
vec4 fsColor;
float fsFixedShade;

float Nibble(uint t, uint shift)
{
  return float((t >> shift) & 15u) / 15.0;
}

vec4 DecodeTexel(uint t, int type)
{
  float grey = 1.0;
  float alpha = 1.0;
  switch (type)
  {
  case 0:
    return vec4(float((t >> 10u) & 31u) / 31.0, float((t >> 5u) & 31u) / 31.0, float(t & 31u) / 31.0,
                1.0 - float((t >> 15u) & 1u));
  case 1: grey = Nibble(t, 0u); alpha = Nibble(t, 4u); break;
  case 2: grey = Nibble(t, 4u); alpha = Nibble(t, 0u); break;
  case 3: grey = Nibble(t, 8u); alpha = Nibble(t, 12u); break;
  case 4: grey = Nibble(t, 12u); alpha = Nibble(t, 8u); break;
  case 5:
    grey = float(t & 255u) / 255.0;
    alpha = (t & 255u) == 255u ? 0.0 : 1.0;
    break;
  case 6:
    grey = float((t >> 8u) & 255u) / 255.0;
    alpha = ((t >> 8u) & 255u) == 255u ? 0.0 : 1.0;
    break;
  case 7:
    return vec4(Nibble(t, 12u), Nibble(t, 8u), Nibble(t, 4u), Nibble(t, 0u));
  case 8:
  case 9:
  case 10:
  case 11:
  {
    uint shift = uint(type - 8) * 4u;
    grey = Nibble(t, shift);
    alpha = ((t >> shift) & 15u) == 15u ? 0.0 : 1.0;
    break;
  }
  default:
    break;
  }
  return vec4(grey, grey, grey, alpha);
}

// One texel at a sheet position: x wraps round the sheet, y within the page.
vec4 FetchTexel(ivec2 p, int page)
{
  p.x &= 2047;
  p.y = ((p.y - page) & 1023) + page;
  return DecodeTexel(texelFetch(tex1, p, 0).r, baseTexType);
}

float MipLevel(vec2 q)
{
  vec2 dx = dFdx(q);
  vec2 dy = dFdy(q);
  return max(0.0, 0.5 * log2(max(dot(dx, dx), dot(dy, dy))));
}

// Texel positions (normalised) and weight along one axis.
void AxisSample(float c, float size, int mode, out float c0, out float c1, out float weight)
{
  if (mode == 0)
  {
    float cs = c * size - 0.5;
    c0 = fract((floor(cs) + 0.5) / size);
    c1 = fract(c0 + 1.0 / size);
    weight = fract(cs);
    return;
  }
  if (mode >= 2 && (int(floor(mod(c, 2.0))) & 1) == 1)
    c = 1.0 - fract(c);
  else
    c = fract(c);
  float cs = c * size - 0.5;
  c0 = (floor(cs) + 0.5) / size;
  c1 = c0 + 1.0 / size;
  c0 = max(c0, 0.0);
  if (c1 >= 1.0)
    c1 = 1.0 - 0.5 / size;
  weight = fract(cs);
}

// Bilinear sample of mip level `level` of the texture at pos.
vec4 SampleLevel(ivec2 pos, ivec2 size, int level, vec2 uv, ivec2 wrap)
{
  int page = pos.y & 1024;
  int div = 1 << level;
  ivec2 levelPos = ivec2((2048 - 2048 / div) + pos.x / div, page + (1024 - 1024 / div) + (pos.y - page) / div);
  vec2 levelSize = vec2(max(size / div, ivec2(1)));

  float u0, u1, wu, v0, v1, wv;
  AxisSample(uv.x, levelSize.x, wrap.x, u0, u1, wu);
  AxisSample(uv.y, levelSize.y, wrap.y, v0, v1, wv);
  int x0 = int(u0 * levelSize.x) + levelPos.x;
  int x1 = int(u1 * levelSize.x) + levelPos.x;
  int y0 = int(v0 * levelSize.y) + levelPos.y;
  int y1 = int(v1 * levelSize.y) + levelPos.y;

  vec4 p00 = FetchTexel(ivec2(x0, y0), page);
  vec4 p10 = FetchTexel(ivec2(x1, y0), page);
  vec4 p01 = FetchTexel(ivec2(x0, y1), page);
  vec4 p11 = FetchTexel(ivec2(x1, y1), page);

  if (alphaTest)
  {
    // Colour bleeds from more opaque neighbours, so that filtering does not
    // darken the edges of contour textures.
    if (p00.a > p10.a) p10.rgb = p00.rgb;
    if (p00.a > p01.a) p01.rgb = p00.rgb;
    if (p10.a > p00.a) p00.rgb = p10.rgb;
    if (p10.a > p11.a) p11.rgb = p10.rgb;
    if (p01.a > p00.a) p00.rgb = p01.rgb;
    if (p01.a > p11.a) p11.rgb = p01.rgb;
    if (p11.a > p01.a) p01.rgb = p11.rgb;
    if (p11.a > p10.a) p10.rgb = p11.rgb;
  }
  return mix(mix(p00, p10, wu), mix(p01, p11, wu), wv);
}

// Trilinear sample over the texture's mip levels.
vec4 SampleTexture(ivec2 pos, ivec2 size, ivec2 wrap, vec2 uv)
{
  float levels = floor(log2(float(min(size.x, size.y))));
  float f = min(MipLevel(uv * vec2(size)), levels) * (alphaTest ? 0.5 : 0.8);
  int level = int(floor(f));
  vec4 a = SampleLevel(pos, size, level, uv, wrap);
  vec4 b = SampleLevel(pos, size, level + 1, uv, wrap);
  return mix(a, b, fract(f));
}

vec4 TextureValue()
{
  ivec2 pos = baseTexInfo.xy;
  ivec2 size = baseTexInfo.zw;
  vec4 tex = SampleTexture(pos, size, textureWrapMode, fsTexCoord);
  if (textureInverted)
    tex.rgb = vec3(1.0) - tex.rgb;

  if (microTexture)
  {
    // The 128 x 128 micro-texture lies in the other page.
    vec2 scale = vec2(size) / 128.0 * microTextureScale;
    ivec2 microPos = ivec2(((microTextureID >> 1) & 1) * 128, (microTextureID & 1) * 128 + (microTextureID >> 2) * 256);
    microPos.y += (pos.y & 1024) ^ 1024;
    vec2 microUV = fsTexCoord * scale;
    vec4 m = SampleTexture(microPos, ivec2(128), ivec2(0), microUV);
    float lod = MipLevel(microUV * 128.0);
    float blend = (clamp(lod - 1.5, 0.0, 1.0) + 1.0) / 2.0;
    tex = mix(m, tex, blend);
  }

  if (alphaTest && tex.a < 32.0 / 255.0)
    discard;

  if (textureAlpha)
  {
    if (discardAlpha)
    {
      if (tex.a < 1.0)
        discard;
    }
    else if (tex.a * fsColor.a >= 1.0)
      discard;
  }
  else
    tex.a = 1.0;
  return tex;
}

vec4 ShadeFragment()
{
  float viewZ = fsViewVertex.z;
  vec3 fogCol = fogColour * fogAmbient;
  float fogFactor = fogIntensity * clamp(fogStart + (-viewZ) * fogDensity, 0.0, 1.0);

  vec4 tex = vec4(1.0);
  if (textureEnabled)
    tex = TextureValue();

  vec4 c = fsColor;
  if (hardwareStep == 0x15 && textureEnabled && !lightEnabled)
  {
    if (fixedShading)
      c.rgb *= 1.0 + fsFixedShade + lighting[1].y;
    else
      c.rgb *= 1.5;
  }

  vec4 colour = tex * c;
  if (colour.a < 1.0 / 16.0)
    discard;

  // Spotlight: an ellipse on the screen and a range in depth.
  vec2 d = (gl_FragCoord.xy - spotEllipse.xy) / spotEllipse.zw;
  float e = max(0.0, 1.0 - dot(d, d));
  float enable = -viewZ >= spotRange.x ? 1.0 : 0.0;
  float range = 0.0;
  if (spotRange.y != 0.0)
  {
    float x = abs(spotRange.y);
    float dist = min(spotRange.x + x + viewZ, 0.0);
    float q = dist / (1.0 + x) - 1.0;
    range = enable / (q * q);
  }
  float lobe = range * e;
  float fogLobe = enable * e;

  if (lightEnabled)
  {
    float sunFactor = fixedShading ? fsFixedShade : dot(lighting[0], fsViewNormal);
    sunFactor = clamp(sunFactor, -1.0, 1.0);
    if (sunClamp)
      sunFactor = max(sunFactor, 0.0);

    vec3 intensity = vec3(sunFactor * lighting[1].x + lighting[1].y) + spotColor * lobe;
    if (intensityClamp)
      intensity = min(intensity, vec3(1.0));
    colour.rgb *= intensity;

    if (specularEnabled)
    {
      const float exponents[4] = float[4](8.0, 16.0, 32.0, 64.0);
      const float multipliers[4] = float[4](2.0, 2.0, 3.0, 4.0);
      const float adjust[4] = float[4](0.95, 0.95, 1.05, 1.0);
      int k = clamp(int(shininess), 0, 3);
      float exponent = exponents[k] / adjust[k];
      float s = pow(max(0.0, sunFactor), exponent) * multipliers[k] * adjust[k] * specularValue * lighting[1].x;
      if (c.a < 1.0)
        colour.a = max(colour.a, s);
      colour.rgb += vec3(s);
    }
  }

  colour.rgb = min(colour.rgb, vec3(1.0));

  vec3 spotFog = spotFogColor * fogAttenuation * fogColour * fogLobe;
  colour.rgb = mix(colour.rgb, fogCol + spotFog, fogFactor);
  return colour;
}
)glsl";
  }
}
