#ifndef INCLUDED_GRAPHICS_NEW3D_MODELCONVERTER_H
#define INCLUDED_GRAPHICS_NEW3D_MODELCONVERTER_H

// CModelConverter: turns one Real3D model (a run of polygon headers and
// vertices) into meshes, one per render state, whose GL vertices are appended
// to a vertex store. It keeps the last polygon converted, since shared-vertex
// flags on a model's first polygon take vertices of the polygon converted
// before it, in whatever model that was.

#include "Graphics/New3D/Model.h"
#include "Graphics/New3D/PolyHeader.h"
#include "Graphics/Real3DFormat/SceneMemory.h"
#include "Graphics/Real3DFormat/WalkBudget.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace New3D
{
  struct ConversionSettings
  {
    float vertexFactor = 1.0f / 2048.0f; // position scale of the board's step
    bool signedShading = true;           // fixed-shading bytes are signed
    int verticesPerPrimitive = 3;        // 3 (triangles) or 4 (quads)
    uint32_t colourTableAddress = 1024;  // polygon RAM word of the colour table
  };

  class CModelConverter
  {
  public:
    // Converts the model at `model` (nothing when the reference is invalid,
    // that is, the memory is not attached). Each mesh's vertex offset is its
    // index in `store` plus `storeBase`; the meshes are appended to `meshes`.
    // The colour table is read from the polygon RAM of `memory`. With a
    // budget, each polygon costs its words and only the polygons it allows
    // are converted.
    void CacheModel(Real3DFormat::WordRef model, const Real3DFormat::SceneMemory &memory,
                    const ConversionSettings &settings, std::vector<Vertex> &store, int storeBase,
                    MeshList &meshes, Real3DFormat::CWalkBudget *budget = nullptr);

    // Emits one polygon into a vertex list: as triangles (0 1 2, and 0 2 3
    // for a quad) or, with four vertices per primitive, as one quad (a
    // triangle gets a fourth vertex halfway between its first and third, and
    // the first pair of coinciding quad corners is separated).
    static void EmitPolygon(const Polygon &p, int verticesPerPrimitive, std::vector<Vertex> &out);

    // The mesh state of a polygon header.
    static Mesh MeshState(const CPolygonHeader &ph);

    const Polygon &PreviousPolygon() const { return m_prev; }

  private:
    struct Group
    {
      Mesh mesh;
      std::vector<Vertex> verts;
    };

    Group &FindGroup(uint64_t key, const CPolygonHeader &ph, size_t reserve);

    Polygon m_prev{};
    uint32_t m_prevTexCoords[4] = {};

    // Groups of the model being converted; the vectors are kept between
    // models so that converting does not allocate once they have grown.
    std::vector<Group> m_groups;
    size_t m_groupCount = 0;
    std::unordered_map<uint64_t, size_t> m_groupIndex;
  };
}

#endif
