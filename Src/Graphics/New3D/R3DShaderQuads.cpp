// The quad variant of the new renderer's program (GLSL 4.50). Each quad comes
// as four vertices of a lines-adjacency primitive; the geometry stage emits it
// as a two-triangle strip carrying all four corners' values, and the fragment
// stage interpolates them across the whole quad with mean-value weights, so
// that a quad is not split visibly into two triangles.
//
// The fragment's place is found from its clip position, interpolated with
// perspective, so that it stays right where the near plane clips the strip
// (values interpolated linearly on the screen do not survive that clipping).
// Which quad owns a pixel whose centre lies on an edge is the rasteriser's
// decision by its top-left rule; the fragment stage takes the weights along
// that edge (or of that corner) instead of discarding the pixel, so that a
// shared edge is drawn exactly once.

#include "Graphics/New3D/R3DShaderSources.h"

namespace New3D
{
  namespace ShaderSources
  {
    const char *const kVertexQuads = R"glsl(#version 450 core
uniform mat4 modelMat;
uniform mat4 projMat;
uniform bool translatorMap;
uniform float modelScale;

in vec4 inVertex;
in vec3 inNormal;
in vec2 inTexCoord;
in vec4 inColour;
in vec3 inFaceNormal;
in float inFixedShade;

out VertexData
{
  vec3 viewVertex;
  vec3 viewNormal;
  vec2 texCoord;
  vec4 colour;
  float discardValue;   // above 0: the face points away from the eye
  float fixedShade;
} vs_out;

void main()
{
  mat3 m3 = mat3(modelMat);
  vec4 view = modelMat * inVertex;
  vs_out.viewVertex = view.xyz;
  vs_out.viewNormal = (m3 * inNormal) / modelScale;
  vs_out.discardValue = dot(view.xyz, m3 * inFaceNormal);
  vs_out.colour = inColour;
  if (translatorMap)
    vs_out.colour.rgb *= 16.0;
  vs_out.texCoord = inTexCoord;
  vs_out.fixedShade = inFixedShade;
  gl_Position = projMat * view;
}
)glsl";

    const char *const kGeometryQuads = R"glsl(#version 450 core
layout(lines_adjacency) in;
layout(triangle_strip, max_vertices = 4) out;

in VertexData
{
  vec3 viewVertex;
  vec3 viewNormal;
  vec2 texCoord;
  vec4 colour;
  float discardValue;
  float fixedShade;
} gs_in[4];

// The fragment's clip x, y and w, interpolated with perspective.
out vec3 gClipXYW;
// The four corners' projected positions (packed two per vec4), their values
// divided by w, and the quad's colour.
flat out vec4 gCorner[2];
flat out vec4 gOneOverW;
flat out vec3 gViewVertex[4];
flat out vec3 gViewNormal[4];
flat out vec4 gTexCoord[2];
flat out vec4 gFixedShade;
flat out vec4 gColour;

void main()
{
  if (gs_in[0].discardValue > 0.0)
    return;

  vec2 v[4];
  float oneOverW[4];
  vec3 viewVertex[4];
  vec3 viewNormal[4];
  vec2 texCoord[4];
  float fixedShade[4];
  for (int i = 0; i < 4; i++)
  {
    oneOverW[i] = 1.0 / gl_in[i].gl_Position.w;
    v[i] = gl_in[i].gl_Position.xy * oneOverW[i];
    viewVertex[i] = gs_in[i].viewVertex * oneOverW[i];
    viewNormal[i] = gs_in[i].viewNormal * oneOverW[i];
    texCoord[i] = gs_in[i].texCoord * oneOverW[i];
    fixedShade[i] = gs_in[i].fixedShade * oneOverW[i];
  }

  const int order[4] = int[4](1, 0, 2, 3);
  for (int k = 0; k < 4; k++)
  {
    int ii = order[k];
    gClipXYW = gl_in[ii].gl_Position.xyw;
    gCorner[0] = vec4(v[0], v[1]);
    gCorner[1] = vec4(v[2], v[3]);
    gOneOverW = vec4(oneOverW[0], oneOverW[1], oneOverW[2], oneOverW[3]);
    for (int j = 0; j < 4; j++)
    {
      gViewVertex[j] = viewVertex[j];
      gViewNormal[j] = viewNormal[j];
    }
    gTexCoord[0] = vec4(texCoord[0], texCoord[1]);
    gTexCoord[1] = vec4(texCoord[2], texCoord[3]);
    gFixedShade = vec4(fixedShade[0], fixedShade[1], fixedShade[2], fixedShade[3]);
    gColour = gs_in[0].colour;
    gl_Position = gl_in[ii].gl_Position;
    EmitVertex();
  }
  EndPrimitive();
}
)glsl";

    const char *const kFragmentQuadsHeader = "#version 450 core\n";

    const char *const kFragmentQuadsMain = R"glsl(
uniform mat4 projMat;

in vec3 gClipXYW;
flat in vec4 gCorner[2];
flat in vec4 gOneOverW;
flat in vec3 gViewVertex[4];
flat in vec3 gViewNormal[4];
flat in vec4 gTexCoord[2];
flat in vec4 gFixedShade;
flat in vec4 gColour;

// a*b - c*d with the rounding error of c*d corrected.
float DifferenceOfProducts(float a, float b, float c, float d)
{
  float cd = c * d;
  float err = fma(-c, d, cd);
  float dop = fma(a, b, -cd);
  return dop + err;
}

void main()
{
  // Each corner relative to the fragment, and the signed area each edge
  // makes with it.
  vec2 p = gClipXYW.xy / gClipXYW.z;
  vec2 corner[4] = vec2[4](gCorner[0].xy, gCorner[0].zw, gCorner[1].xy, gCorner[1].zw);
  vec2 s[4];
  for (int i = 0; i < 4; i++)
    s[i] = corner[i] - p;
  float area[4];
  for (int i = 0; i < 4; i++)
  {
    int i1 = (i + 1) & 3;
    area[i] = DifferenceOfProducts(s[i].x, s[i1].y, s[i1].x, s[i].y);
  }
  float oneOverW[4] = float[4](gOneOverW.x, gOneOverW.y, gOneOverW.z, gOneOverW.w);
  vec2 texCoord[4] = vec2[4](gTexCoord[0].xy, gTexCoord[0].zw, gTexCoord[1].xy, gTexCoord[1].zw);
  float fixedShade[4] = float[4](gFixedShade.x, gFixedShade.y, gFixedShade.z, gFixedShade.w);

  float r[4];
  float t[4];
  for (int i = 0; i < 4; i++)
  {
    r[i] = length(s[i]);
    if (oneOverW[i] < 0.0)
      r[i] = -r[i];
  }

  // A fragment on a corner or on an edge (the edge's angle at the fragment
  // is a straight one) takes that corner's value or the weights along the
  // edge: the general weights divide by the vanishing area there.
  int onCorner = -1;
  int onEdge = -1;
  for (int i = 0; i < 4; i++)
  {
    int i1 = (i + 1) & 3;
    float d = dot(s[i], s[i1]);
    float rr = r[i] * r[i1];
    if (abs(r[i]) <= 1e-5)
      onCorner = i;
    else if (abs(area[i]) <= 1e-3 * abs(rr) && d * rr < 0.0)
      onEdge = i;
    t[i] = area[i] == 0.0 ? 0.0 : (rr - d) / area[i];
  }

  float lambda[4] = float[4](0.0, 0.0, 0.0, 0.0);
  if (onCorner >= 0)
    lambda[onCorner] = 1.0;
  else if (onEdge >= 0)
  {
    int i1 = (onEdge + 1) & 3;
    lambda[onEdge] = r[i1] / (r[onEdge] + r[i1]);
    lambda[i1] = r[onEdge] / (r[onEdge] + r[i1]);
  }
  else
  {
    float u[4];
    float uSum = 0.0;
    for (int i = 0; i < 4; i++)
    {
      u[i] = (t[(i + 3) & 3] + t[i]) / r[i];
      uSum += u[i];
    }
    for (int i = 0; i < 4; i++)
      lambda[i] = u[i] / uSum;
  }

  if (!gl_HelperInvocation)
  {
    for (int i = 0; i < 4; i++)
    {
      if (!(lambda[i] * oneOverW[i] >= 0.0))
        discard;
    }
  }

  float wSum = 0.0;
  vec3 viewVertex = vec3(0.0);
  vec3 viewNormal = vec3(0.0);
  vec2 uv = vec2(0.0);
  float shade = 0.0;
  for (int i = 0; i < 4; i++)
  {
    wSum += lambda[i] * oneOverW[i];
    viewVertex += lambda[i] * gViewVertex[i];
    viewNormal += lambda[i] * gViewNormal[i];
    uv += lambda[i] * texCoord[i];
    shade += lambda[i] * fixedShade[i];
  }
  fsViewVertex = viewVertex / wSum;
  fsViewNormal = viewNormal / wSum;
  fsTexCoord = uv / wSum;
  fsFixedShade = shade / wSum;
  fsColor = gColour;

  float depth;
  if (oneOverW[0] == oneOverW[1] && oneOverW[0] == oneOverW[2] && oneOverW[0] == oneOverW[3])
  {
    float z = gViewVertex[0].z / oneOverW[0];
    vec4 p = projMat * vec4(fsViewVertex.xy, z, 1.0);
    depth = p.z / p.w;
  }
  else
    depth = (projMat[2][2] * fsViewVertex.z + projMat[3][2]) * wSum;
  gl_FragDepth = depth * 0.5 + 0.5;

  outColor = ShadeFragment();
}
)glsl";
  }
}
