// The triangle variant of the new renderer's program (GLSL 4.10).

#include "Graphics/New3D/R3DShaderSources.h"

namespace New3D
{
  namespace ShaderSources
  {
    // Moves vertices into view space and hands the interpolated values to the shared shading
    // through the fs* globals. The facing test is computed per vertex but acted on per fragment,
    // so back faces are rasterised and then discarded.
    const char *const kVertexTriangles = R"glsl(#version 410 core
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

out vec3 vViewVertex;
out vec3 vViewNormal;
out vec2 vTexCoord;
out vec4 vColor;
out float vDiscard;     // above 0: the face points away from the eye
out float vFixedShade;

void main()
{
  mat3 m3 = mat3(modelMat);
  vec4 view = modelMat * inVertex;
  vViewVertex = view.xyz;
  vViewNormal = (m3 * inNormal) / modelScale;
  vDiscard = dot(vViewVertex, m3 * inFaceNormal);
  vColor = inColour;
  if (translatorMap)
    vColor.rgb *= 16.0;
  vTexCoord = inTexCoord;
  vFixedShade = inFixedShade;
  gl_Position = projMat * view;
}
)glsl";

    // GLSL wants the version directive ahead of any other code, so this string must come first.
    const char *const kFragmentTrianglesHeader = "#version 410 core\n";

    // Goes after the shared text, which declares the fs* globals, outColor and ShadeFragment used
    // here.
    const char *const kFragmentTrianglesMain = R"glsl(
in vec3 vViewVertex;
in vec3 vViewNormal;
in vec2 vTexCoord;
in vec4 vColor;
in float vDiscard;
in float vFixedShade;

void main()
{
  if (vDiscard > 0.0)
    discard;
  fsViewVertex = vViewVertex;
  fsViewNormal = vViewNormal;
  fsTexCoord = vTexCoord;
  fsColor = vColor;
  fsFixedShade = vFixedShade;
  outColor = ShadeFragment();
}
)glsl";
  }
}
