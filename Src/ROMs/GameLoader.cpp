/*
 * Turns the XML game definitions into Game records, ROM regions and patches, all keyed by game
 * name. The constructor does the whole job: it reads each game into the maps first, and only then
 * checks the parents and merges their regions, since a child may stand before its parent in the
 * file. Faulty entries are reported and mostly skipped one by one, so one bad element does not
 * cost the rest of the file. When the file cannot be read, the maps stay empty. The merged regions
 * go into a map of their own, and the regions as read stay unmerged.
 */
#include "ROMs/GameLoader.h"

#include "Util/ConfigBuilders.h"
#include "Util/NewConfig.h"
#include "Util/Format.h"
#include "Util/Logger.h"

#include <cstring>
#include <initializer_list>

namespace
{
  using Util::Config::Node;

  const struct { const char *word; GameAudioType type; } kAudioTypes[] = {
    { "Mono", GameAudioType::Mono },
    { "Stereo", GameAudioType::Stereo },
    { "StereoReversed", GameAudioType::StereoReversed },
    { "QuadFrontRear", GameAudioType::QuadFrontRear },
    { "QuadFrontRearReversed", GameAudioType::QuadFrontRearReversed },
    { "QuadRearFront", GameAudioType::QuadRearFront },
    { "QuadRearFrontReversed", GameAudioType::QuadRearFrontReversed },
    { "QuadMix", GameAudioType::QuadMix },
  };

  const struct { const char *word; DriveBoardType type; } kDriveBoardTypes[] = {
    { "Wheel", DriveBoardType::Wheel },
    { "Joystick", DriveBoardType::Joystick },
    { "Ski", DriveBoardType::Ski },
    { "Billboard", DriveBoardType::Billboard },
  };

  const struct { const char *word; uint32_t bit; } kInputTypes[] = {
    { "common", INPUT_COMMON },
    { "vehicle", INPUT_VEHICLE },
    { "joystick1", INPUT_JOYSTICK1 },
    { "joystick2", INPUT_JOYSTICK2 },
    { "fighting", INPUT_FIGHTING },
    { "vr4", INPUT_VR4 },
    { "viewchange", INPUT_VIEWCHANGE },
    { "shift4", INPUT_SHIFT4 },
    { "shiftupdown", INPUT_SHIFTUPDOWN },
    { "handbrake", INPUT_HANDBRAKE },
    { "harley", INPUT_HARLEY },
    { "gun1", INPUT_GUN1 },
    { "gun2", INPUT_GUN2 },
    { "analog_joystick", INPUT_ANALOG_JOYSTICK },
    { "twin_joysticks", INPUT_TWIN_JOYSTICKS },
    { "soccer", INPUT_SOCCER },
    { "spikeout", INPUT_SPIKEOUT },
    { "analog_gun1", INPUT_ANALOG_GUN1 },
    { "analog_gun2", INPUT_ANALOG_GUN2 },
    { "ski", INPUT_SKI },
    { "magtruck", INPUT_MAGTRUCK },
    { "fishing", INPUT_FISHING },
  };

  // The node at `path` below `node` when it holds a value, else null.
  const Node *Find(const Node &node, const char *path)
  {
    const Node *found = node.FindPath(path);
    return found && found->HasValue() ? found : nullptr;
  }

  // True when `node` holds every key; each missing one is reported.
  bool HasAttributes(const Node &node, const char *path, const char *tag, std::initializer_list<const char *> keys)
  {
    bool complete = true;
    for (const char *key : keys)
    {
      if (!Find(node, key))
      {
        ErrorLog("%s: <%s> tag is missing required attribute '%s'.", path, tag, key);
        complete = false;
      }
    }
    return complete;
  }

  // A key that is absent and a key that is present without a value both give the default.
  template <typename T>
  T Read(const Node &node, const char *path, const T &defaultValue)
  {
    const Node *found = Find(node, path);
    return found ? found->ValueAs<T>() : defaultValue;
  }

  // A missing word and an unknown one differ: empty gives Stereo, while a word that is not in the
  // table, such as "stereo" in lower case, gives Mono.
  GameAudioType AudioType(const std::string &word)
  {
    if (word.empty())
      return GameAudioType::Stereo;
    for (const auto &entry : kAudioTypes)
    {
      if (word == entry.word)
        return entry.type;
    }
    return GameAudioType::Mono;
  }

  DriveBoardType DriveBoard(const std::string &word)
  {
    for (const auto &entry : kDriveBoardTypes)
    {
      if (word == entry.word)
        return entry.type;
    }
    return DriveBoardType::NoBoard;
  }

  // An unknown word gives 0, which adds nothing when it is OR-ed into the game's inputs; no
  // message is written.
  uint32_t InputBit(const std::string &word)
  {
    for (const auto &entry : kInputTypes)
    {
      if (word == entry.word)
        return entry.bit;
    }
    return 0;
  }
}

// A checksum on this side decides alone and the names are ignored; without one, only the names
// count. The test is therefore not symmetric: if A has just the name "x" and B has the same name
// and a checksum, A matches B but B does not match A.
bool GameLoader::File::Matches(const File &other) const
{
  if (has_crc32)
    return other.has_crc32 && other.crc32 == crc32;
  return other.filename == filename;
}

// Compares against literal ranges, so the result does not depend on the locale; dots, slashes and
// spaces are refused. An empty name is invalid too, which is why ReadGame tests for an empty
// parent before it calls this.
bool GameLoader::IsValidGameName(const std::string &name)
{
  if (name.empty())
    return false;
  for (char c : name)
  {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok)
      return false;
  }
  return true;
}

GameLoader::GameLoader(const std::string &xmlFile)
  : m_xmlFile(xmlFile)
{
  Node xml("xml");
  if (Util::Config::ReadXMLFile(&xml, xmlFile) != OK)
  {
    ErrorLog("Game and ROM set definitions could not be loaded! ROMs will not be detected.");
    return;
  }

  for (const Node &games : xml)
  {
    if (games.Key() != "games")
      continue;
    for (const Node &game : games)
    {
      if (game.Key() == "game")
        ReadGame(game);
    }
  }

  if (m_games.empty())
  {
    ErrorLog("%s: No games defined.", m_xmlFile.c_str());
    return;
  }

  // Both steps need the complete set of games, so they cannot move into the reading loop.
  CheckParents();
  MergeParentRegions();
}

GameLoader::~GameLoader() = default;

// All checks of the name and the parent come before the first write to a map, so a rejected game
// leaves no trace. Of two games with the same name the first one wins. A game without a name is
// skipped without a message.
void GameLoader::ReadGame(const Node &gameNode)
{
  const char *path = m_xmlFile.c_str();
  std::string name = Read<std::string>(gameNode, "name", "");
  if (name.empty())
    return;
  if (!IsValidGameName(name))
  {
    ErrorLog("%s: Ignoring game '%s' because its name holds characters other than letters, digits, '_' and '-'.",
             path, name.c_str());
    return;
  }
  if (m_games.count(name))
  {
    ErrorLog("%s: Ignoring redefinition of game '%s'.", path, name.c_str());
    return;
  }
  std::string parent = Read<std::string>(gameNode, "parent", "");
  if (!parent.empty() && !IsValidGameName(parent))
  {
    ErrorLog("%s: Ignoring game '%s' because its parent's name '%s' holds characters other than letters, digits, '_' and '-'.",
             path, name.c_str(), parent.c_str());
    return;
  }

  // Creates empty entries, so every game in m_games also has one in both of these maps, even
  // without any <roms> or <patches> element.
  m_regionsByGame[name];
  m_patchesByGame[name];

  Game &game = m_games[name];
  game.name = name;
  game.parent = parent;
  game.title = Read<std::string>(gameNode, "identity/title", "Unknown");
  game.version = Read<std::string>(gameNode, "identity/version", "");
  game.manufacturer = Read<std::string>(gameNode, "identity/manufacturer", "Unknown");
  game.year = Read<uint32_t>(gameNode, "identity/year", 0);
  game.stepping = Read<std::string>(gameNode, "hardware/stepping", "");
  game.mpeg_board = Read<std::string>(gameNode, "hardware/mpeg_board", "");
  game.audio = AudioType(Read<std::string>(gameNode, "hardware/audio", ""));
  game.pci_bridge = Read<std::string>(gameNode, "hardware/pci_bridge", "");
  game.real3d_pci_id = Read<uint32_t>(gameNode, "hardware/real3d_pci_id", 0);
  game.real3d_status_bit_set_percent_of_frame =
    Read<float>(gameNode, "hardware/real3d_status_bit_set_percent_of_frame", 0.0f);
  game.netboard = Read<bool>(gameNode, "hardware/netboard", false);
  game.drive_board = DriveBoard(Read<std::string>(gameNode, "hardware/drive_board", ""));
  // Uses FindPath instead of Find because this element matters for its children and need not hold
  // a value itself.
  if (const Node *inputs = gameNode.FindPath("hardware/inputs"))
  {
    for (const Node &input : *inputs)
    {
      if (input.Key() == "input")
        game.inputs |= InputBit(Read<std::string>(input, "type", ""));
    }
  }

  for (const Node &child : gameNode)
  {
    if (child.Key() == "roms")
      ReadRegions(name, child);
  }
  for (const Node &child : gameNode)
  {
    if (child.Key() == "patches")
      ReadPatches(name, child);
  }

  // Only a report: the game stays defined, and a child may still receive its parent's regions in
  // the merge.
  if (m_regionsByGame[name].empty())
    ErrorLog("%s: No ROM regions defined for '%s'.", path, name.c_str());
}

void GameLoader::ReadRegions(const std::string &gameName, const Node &romsNode)
{
  const char *path = m_xmlFile.c_str();
  RegionsByName_t &regions = m_regionsByGame[gameName];

  for (const Node &regionNode : romsNode)
  {
    if (regionNode.Key() != "region")
      continue;
    if (!HasAttributes(regionNode, path, "region", { "name" }))
      continue;
    std::string regionName = regionNode["name"].ValueAs<std::string>();

    // A second element of the same name adds its files to the first.
    Region::Ptr_t region;
    bool isNew = false;
    // For a region that already exists, stride, chunk_size and the flags of the later element are
    // not read, so the first element's values hold. Its files go straight into the stored region
    // through the shared pointer.
    auto existing = regions.find(regionName);
    if (existing != regions.end())
      region = existing->second;
    else
    {
      if (!HasAttributes(regionNode, path, "region", { "stride", "chunk_size" }))
        continue;
      region = std::make_shared<Region>();
      region->region_name = regionName;
      region->stride = regionNode["stride"].ValueAs<uint64_t>();
      region->chunk_size = regionNode["chunk_size"].ValueAs<uint64_t>();
      region->byte_swap = Read<bool>(regionNode, "byte_swap", false);
      region->required = Read<bool>(regionNode, "required", true);
      isNew = true;
    }

    for (const Node &fileNode : regionNode)
    {
      if (fileNode.Key() != "file")
        continue;
      if (!HasAttributes(fileNode, path, "file", { "name", "offset" }))
        continue;
      auto file = std::make_shared<File>();
      // Matches compares names exactly, so the definitions keep them in lower case.
      file->filename = Util::ToLower(fileNode["name"].ValueAs<std::string>());
      file->offset = fileNode["offset"].ValueAs<uint32_t>();
      if (const Node *crc = Find(fileNode, "crc32"))
      {
        file->crc32 = crc->ValueAs<uint32_t>();
        file->has_crc32 = true;
      }
      region->files.push_back(file);
    }

    // A new region is stored only once its files are known, so an empty one never enters the map.
    // A region that was already stored needs no second insertion.
    if (isNew)
    {
      if (region->files.empty())
        ErrorLog("%s: No files defined in region '%s' of '%s'.", path, regionName.c_str(), gameName.c_str());
      else
        regions[regionName] = region;
    }
  }
}

// Patches are grouped by region name and keep the order of the file. The region name is not
// checked against the game's regions. In contrast to HasAttributes, only the first missing key of
// an element is reported.
void GameLoader::ReadPatches(const std::string &gameName, const Node &patchesNode)
{
  const char *path = m_xmlFile.c_str();
  PatchesByRegion_t &patches = m_patchesByGame[gameName];

  for (const Node &patchNode : patchesNode)
  {
    const char *missingKey = nullptr;
    for (const char *key : { "region", "bits", "offset", "value" })
    {
      if (!Find(patchNode, key))
      {
        missingKey = key;
        break;
      }
    }
    if (missingKey)
    {
      ErrorLog("%s: <%s> tag is missing required attribute '%s'.", path, patchNode.Key().c_str(), missingKey);
      continue;
    }

    std::string regionName = patchNode["region"].ValueAs<std::string>();
    ROM::Patch patch;
    patch.bits = patchNode["bits"].ValueAs<uint32_t>();
    patch.offset = patchNode["offset"].ValueAs<uint32_t>();
    patch.value = patchNode["value"].ValueAs<uint64_t>();
    if (patch.bits != 8 && patch.bits != 16 && patch.bits != 32 && patch.bits != 64)
    {
      ErrorLog("%s: Ignoring ROM patch in '%s' with invalid bit length. Must be 8, 16, 32, or 64!",
               path, gameName.c_str());
      continue;
    }
    patches[regionName].push_back(patch);
  }
}

// Inheritance is one level deep. If a names b as its parent and b names c, then b is reported. The
// set gives one message per such parent, however many children it has. Nothing is removed here.
void GameLoader::CheckParents() const
{
  std::set<std::string> grandparents;
  for (const auto &[name, game] : m_games)
  {
    if (game.parent.empty())
      continue;
    auto parent = m_games.find(game.parent);
    if (parent != m_games.end() && !parent->second.parent.empty())
      grandparents.insert(game.parent);
  }
  for (const std::string &parent : grandparents)
    ErrorLog("%s: Parent ROM set '%s' also has parent defined, which is not allowed.", m_xmlFile.c_str(), parent.c_str());
}

// Builds the region set of each game that has a parent; games without one get no entry in the
// merged map. The parent's regions are taken as read, not merged, so nothing comes down from a
// grandparent. Patches are not inherited here.
void GameLoader::MergeParentRegions()
{
  // Stands in for the regions of a parent that is not defined; the result is then just the child's
  // own regions.
  static const RegionsByName_t kNoRegions;

  for (const auto &[name, game] : m_games)
  {
    if (game.parent.empty())
      continue;
    auto parentIt = m_regionsByGame.find(game.parent);
    const RegionsByName_t &parentRegions = parentIt == m_regionsByGame.end() ? kNoRegions : parentIt->second;
    const RegionsByName_t &childRegions = m_regionsByGame[name];

    RegionsByName_t merged;
    for (const auto &[regionName, parentRegion] : parentRegions)
    {
      // The copy is what keeps the parent intact: replacing or adding entries below changes this
      // list only, not the one that the parent and its other children use.
      auto region = std::make_shared<Region>(*parentRegion);  // copies the file list, shares the files
      auto child = childRegions.find(regionName);
      if (child != childRegions.end())
      {
        const Region &childRegion = *child->second;
        // A mismatch is reported but does not stop the merge. The parent's attributes stay in
        // force, and so does its required flag, which is not compared.
        if (childRegion.stride != parentRegion->stride || childRegion.chunk_size != parentRegion->chunk_size ||
            childRegion.byte_swap != parentRegion->byte_swap)
        {
          ErrorLog("%s: Attributes of region '%s' in parent '%s' and child '%s' do not match.",
                   m_xmlFile.c_str(), regionName.c_str(), game.parent.c_str(), name.c_str());
        }
        // Files are matched by offset, not by name. With parent files at offsets 0 and 2 and child
        // files at 2 and 4, the result is the parent's file at 0 and the child's files at 2 and 4.
        for (const File::Ptr_t &file : childRegion.files)
        {
          bool replaced = false;
          for (File::Ptr_t &slot : region->files)
          {
            if (slot->offset == file->offset)
            {
              slot = file;
              replaced = true;
              break;
            }
          }
          if (!replaced)
            region->files.push_back(file);
        }
      }
      merged[regionName] = region;
    }
    for (const auto &[regionName, childRegion] : childRegions)
    {
      // Regions that only the child has are shared with the unmerged map, not copied.
      if (!merged.count(regionName))
        merged[regionName] = childRegion;
    }
    m_mergedRegionsByGame[name] = std::move(merged);
  }
}
