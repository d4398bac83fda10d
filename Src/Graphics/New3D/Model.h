#ifndef INCLUDED_GRAPHICS_NEW3D_MODEL_H
#define INCLUDED_GRAPHICS_NEW3D_MODEL_H

// The records that the new renderer builds from the Real3D scene each frame:
// GL vertices, meshes (one render state and its run of vertices), model
// references with their transforms, and viewports with their lighting, fog
// and projection.

#include <cstdint>
#include <memory>
#include <vector>

namespace New3D
{
  // One GL vertex, 56 bytes, in the layout of the shader attributes.
  struct Vertex
  {
    float pos[4];        // "inVertex", offset 0
    float normal[3];     // "inNormal", offset 16
    float texcoords[2];  // "inTexCoord", offset 28
    float fixedShade;    // "inFixedShade", offset 36
    float faceNormal[3]; // "inFaceNormal", offset 40
    uint8_t colour[4];   // "inColour" (normalised), offset 52
  };

  static_assert(sizeof(Vertex) == 56, "the vertex layout is fixed by the shader attributes");

  // One vertex of the polygon being converted.
  struct PolyVertex
  {
    float pos[4];
    float normal[3];
    float texcoords[2];
    float fixedShade;
  };

  // The conversion's working record.
  struct Polygon
  {
    PolyVertex v[4];
    float faceNormal[3];
    uint8_t faceColour[4];
    int number = 3; // 3 or 4 vertices
  };

  // One render state with its run of vertices in the GL vertex buffer.
  struct Mesh
  {
    // Texture fields: set only for textured polygons, else 0.
    int format = 0;      // 0 to 7; 1 to 4 become 8 to 11 with alpha test
    int x = 0, y = 0;    // place in the texture sheet
    int width = 0, height = 0;
    int wrapModeU = 0, wrapModeV = 0;
    bool inverted = false;
    bool microTexture = false;
    int microTextureID = 0;
    float microTextureScale = 0.0f;

    bool textured = false;
    bool translucent = false;
    bool textureAlpha = false;
    bool alphaTest = false;
    bool stencilMasked = false;
    bool layered = false;
    bool secondLayer = false;
    bool colourTranslator = false;
    bool fixedShading = false;
    bool lighting = false;
    bool specular = false;
    float shininess = 0.0f;
    float specularValue = 0.0f;
    float fogIntensity = 0.0f;

    int vboOffset = 0; // first vertex in the GL vertex buffer
    int vboCount = 0;  // number of vertices
  };

  using MeshList = std::vector<Mesh>;

  // One model reference met in the scene walk.
  struct Model
  {
    std::shared_ptr<MeshList> meshes;
    bool dynamic = true;     // vertices in the dynamic store
    int textureOffsetX = 0;
    int textureOffsetY = 0;
    int page = 0;
    float modelMat[16] = {};
    float scale = 1.0f;
  };

  // One enabled viewport node.
  struct Viewport
  {
    // Rectangle in screen units of the 496 x 384 picture, y from the top.
    int x = 0, y = 0, width = 0, height = 0;
    // Frustum tangents at unit distance.
    float angleLeft = 0.0f, angleRight = 0.0f, angleTop = 0.0f, angleBottom = 0.0f;
    float projectionMatrix[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };

    // Sun direction, then (diffuse, ambient, 0).
    float lightingParams[6] = {};
    bool sunClamp = false;
    bool intensityClamp = false;

    float spotEllipse[4] = {};  // centre x, y and half sizes, window pixels, y up
    float spotRange[2] = {};    // start, extent
    float spotColor[3] = {};
    float spotFogColor[3] = {};

    float fogParams[3] = {};    // colour
    float fogDensity = 0.0f;
    float fogStart = 0.0f;
    float fogAttenuation = 0.0f;
    float fogAmbient = 0.0f;
    float scrollFog = 0.0f;     // scroll-fog density
    float scrollAtt = 0.0f;     // scroll-fog attenuation

    int losPosX = 0, losPosY = 0; // line-of-sight point, screen units

    // GL viewport in window pixels.
    int viewportX = 0, viewportY = 0, viewportWidth = 0, viewportHeight = 0;

    int priority = 0;
    int hardwareStep = 0;

    std::vector<Model> models;
  };

  // The GL vertex buffer: the cached store from vertex 0, the dynamic store
  // from vertex 1,500,000.
  constexpr int kMaxCachedVertices = 1500000;
  constexpr int kMaxDynamicVertices = 300000;
  constexpr int kDynamicVertexBase = kMaxCachedVertices;
  constexpr uint32_t kVertexBufferBytes = uint32_t(kMaxCachedVertices + kMaxDynamicVertices) * sizeof(Vertex);
  constexpr uint32_t kDynamicBufferOffset = uint32_t(kDynamicVertexBase) * sizeof(Vertex);
}

#endif
