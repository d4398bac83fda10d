#ifndef INCLUDED_ROMS_GAMELOADER_H
#define INCLUDED_ROMS_GAMELOADER_H

// The game-definitions file and ROM-set loading.
//
// GameLoader reads the definitions file ("Games.xml") once, in its
// constructor: every game's record, its ROM regions with their files, its
// patches, and for games that name a parent the parent's regions merged with
// the child's. GameLoader::Load then identifies which game a ZIP archive
// holds, opens the parent's archive beside it when needed, builds the game's
// regions from the archives' files and attaches the patches.
//
// Files:
//   GameLoader.cpp        reading the definitions file, merging parents
//   GameLoaderLoad.cpp    identifying the game in an archive, building regions
//   ZipArchive.h/.cpp     the open archives: directory walk, lookup, reading
//   ROMSet.h/.cpp         loaded regions, copying them out with patches

#include "ROMs/Game.h"
#include "ROMs/ROMSet.h"
#include "Util/Result.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Util { namespace Config { class Node; } }

struct ZipArchive;
struct ZippedFile;

class GameLoader
{
public:
  // One file of a region.
  struct File
  {
    using Ptr_t = std::shared_ptr<File>;

    uint32_t offset = 0;   // where the file's first chunk goes in the region
    std::string filename;  // lower-cased
    uint32_t crc32 = 0;    // 0 when not given
    bool has_crc32 = false;

    // True when this file and `other` name the same chip: the same CRC-32
    // when this one has one, else the same (lower-cased) name.
    bool Matches(const File &other) const;
  };

  // One ROM region of a game.
  struct Region
  {
    using Ptr_t = std::shared_ptr<Region>;

    std::string region_name;
    uint64_t stride = 0;      // distance between consecutive chunks of a file
    uint64_t chunk_size = 0;  // consecutive bytes of a file placed together
    bool byte_swap = false;
    bool required = true;
    std::vector<File::Ptr_t> files;
  };

  using RegionsByName_t = std::map<std::string, Region::Ptr_t>;
  using RegionsByGame_t = std::map<std::string, RegionsByName_t>;
  using PatchesByRegion_t = std::map<std::string, std::vector<ROM::Patch>>;
  using PatchesByGame_t = std::map<std::string, PatchesByRegion_t>;

  // The largest region the board holds; larger definitions or archive
  // entries fail their region instead of being allocated.
  static constexpr uint64_t kMaxRegionSize = 64 * 1024 * 1024;

  // Reads the definitions file. Problems are reported through ErrorLog and
  // whatever could be read stays available (possibly no game at all).
  explicit GameLoader(const std::string &xmlFile);
  ~GameLoader();

  GameLoader(const GameLoader &) = delete;
  GameLoader &operator=(const GameLoader &) = delete;

  // The defined games by name, in name order.
  const std::map<std::string, Game> &GetGames() const { return m_games; }

  // The regions each game defines itself, the merged regions of the games
  // that name a parent, and each game's patches by region in file order.
  const RegionsByGame_t &GetRegionsByGame() const { return m_regionsByGame; }
  const RegionsByGame_t &GetMergedRegionsByGame() const { return m_mergedRegionsByGame; }
  const PatchesByGame_t &GetPatchesByGame() const { return m_patchesByGame; }

  // Identifies the game in the archive and loads its regions (opening the
  // parent's archive from the same folder when needed). On OK `game` is the
  // identified game's record and `romSet` holds its regions; on FAIL `game`
  // is a fresh record and neither is to be used.
  Result Load(Game &game, ROMSet &romSet, const std::string &zipFile) const;

  // Game and parent names become file names (archives, NVRAM, save states):
  // only letters, digits, '_' and '-' are accepted.
  static bool IsValidGameName(const std::string &name);

private:
  struct CompleteGames
  {
    std::set<std::string> complete;
    std::map<std::string, std::vector<File::Ptr_t>> missing;
  };

  // Definitions file.
  void ReadGame(const Util::Config::Node &gameNode);
  void ReadRegions(const std::string &gameName, const Util::Config::Node &romsNode);
  void ReadPatches(const std::string &gameName, const Util::Config::Node &patchesNode);
  void CheckParents() const;
  void MergeParentRegions();

  // ROM sets.
  CompleteGames FindCompleteGames(const RegionsByGame_t &table, const ZipArchive &zip) const;
  bool IdentifyGameInZipArchive(std::string &chosen, bool &needsParent, const ZipArchive &zip,
                                const std::string &zipPath) const;
  Result LoadROMs(ROMSet &romSet, const std::string &gameName, const ZipArchive &zip) const;
  bool ComputeRegionSize(uint32_t &size, const Region &region, const std::string &gameName,
                         const ZipArchive &zip) const;
  bool LoadRegion(ROM &rom, const Region &region, const ZipArchive &zip) const;

  std::string m_xmlFile;
  std::map<std::string, Game> m_games;
  RegionsByGame_t m_regionsByGame;
  RegionsByGame_t m_mergedRegionsByGame;
  PatchesByGame_t m_patchesByGame;
};

#endif
