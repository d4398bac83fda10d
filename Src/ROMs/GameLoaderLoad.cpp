/*
 * Works out which game's files an archive holds and turns them into region buffers. Load
 * identifies the game first, opens the parent's archive into the same ZipArchive when the game
 * needs it, and only then builds regions, so that file lookups cover both archives. Identification
 * compares both region tables with the archive by required files alone. Each region is sized from
 * the archive's directory before its buffer is allocated and filled, and both steps use FileEnd so
 * that they agree on where a file ends. Patches are attached here but not applied to the bytes.
 */
#include "ROMs/GameLoader.h"
#include "ROMs/ZipArchive.h"

#include "Util/Format.h"
#include "Util/Logger.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
  // Where a file of `size` bytes placed from `offset` in chunks of
  // `chunkSize` every `stride` bytes ends; false when that lies beyond 4 GB.
  bool FileEnd(uint64_t &end, uint64_t size, uint64_t offset, uint64_t stride, uint64_t chunkSize)
  {
    constexpr uint64_t kLimit = 0xFFFFFFFFull;
    if (size == 0)
    {
      end = offset;
      return true;
    }
    // Needs a non-zero chunkSize that divides size: with less than one chunk the subtraction would
    // wrap round. The limit is tested by division and subtraction before anything is multiplied or
    // added, so nothing can overflow on the way. For size 8, offset 2, stride 8 and chunkSize 2,
    // lastChunk is 3, the last chunk starts at 26 and end is 28.
    uint64_t lastChunk = size / chunkSize - 1;
    if (stride != 0 && lastChunk > (kLimit - offset) / stride)
      return false;
    uint64_t lastStart = offset + lastChunk * stride;
    if (chunkSize > kLimit - lastStart)
      return false;
    end = lastStart + chunkSize;
    return true;
  }

  std::string JoinNames(const std::set<std::string> &names)
  {
    return Util::TextBuilder(", ").Join(std::vector<std::string>(names.begin(), names.end())).str();
  }
}

Result GameLoader::Load(Game &game, ROMSet &romSet, const std::string &zipFile) const
{
  // Reset before anything can fail, so that a FAIL return leaves a fresh record; the identified
  // one is copied in only after LoadROMs has succeeded.
  game = Game();

  ZipArchive zip;  // closes every archive it opened when it goes
  if (zip.Open(zipFile) != OK)
    return FAIL;

  std::string chosen;
  bool needsParent = false;
  if (!IdentifyGameInZipArchive(chosen, needsParent, zip, zipFile))
    return FAIL;

  const Game &identified = m_games.at(chosen);
  if (needsParent)
  {
    // Either kind of separator counts, and it stays part of the folder: "roms/a.zip" gives
    // "roms/", while a bare file name gives an empty folder and so a relative parent path.
    size_t slash = zipFile.find_last_of("/\\");
    std::string folder = slash == std::string::npos ? "" : zipFile.substr(0, slash + 1);
    std::string parentPath = folder + identified.parent + ".zip";
    if (zip.Open(parentPath) != OK)
      return ErrorLog("Expected to find parent ROM set of '%s' at '%s'.", chosen.c_str(), parentPath.c_str());
  }

  if (LoadROMs(romSet, chosen, zip) != OK)
    return FAIL;
  game = identified;
  return OK;
}

// Sorts the games of one table into complete ones and ones with missing files, looking only at
// required regions. A game with no required file in the archive, or one dropped as contained in
// another, appears in neither result.
GameLoader::CompleteGames GameLoader::FindCompleteGames(const RegionsByGame_t &table, const ZipArchive &zip) const
{
  struct Files
  {
    std::vector<File::Ptr_t> required;
    std::vector<File::Ptr_t> found;
  };
  std::map<std::string, Files> filesByGame;

  for (const auto &[name, regions] : table)
  {
    Files files;
    for (const auto &[regionName, region] : regions)
    {
      if (!region->required)
        continue;
      for (const File::Ptr_t &file : region->files)
      {
        files.required.push_back(file);
        if (zip.Find(*file))
          files.found.push_back(file);
      }
    }
    if (!files.found.empty())
      filesByGame[name] = std::move(files);
  }

  // A game whose found files all belong to another game with more found files
  // (a smaller game sharing chips with a larger one) is dropped.
  std::set<std::string> contained;
  for (const auto &[nameA, a] : filesByGame)
  {
    for (const auto &[nameB, b] : filesByGame)
    {
      if (nameA == nameB)
        continue;
      size_t matches = 0;
      for (const File::Ptr_t &fileA : a.found)
      {
        bool match = std::any_of(b.found.begin(), b.found.end(),
                                 [&](const File::Ptr_t &fileB) { return fileA->Matches(*fileB); });
        matches += match ? 1 : 0;
      }
      // matches cannot exceed a.found.size(), so reaching B's count while the sizes differ means B
      // is the smaller one. If A has 20 found files and 16 of them match B's 16, B is dropped;
      // games with equally many found files both stay.
      if (matches == b.found.size() && b.found.size() != a.found.size())
        contained.insert(nameB);
    }
  }

  CompleteGames result;
  for (const auto &[name, files] : filesByGame)
  {
    if (contained.count(name))
      continue;
    if (files.found.size() == files.required.size())
      result.complete.insert(name);
    else
    {
      std::vector<File::Ptr_t> &missing = result.missing[name];
      for (const File::Ptr_t &file : files.required)
      {
        if (!zip.Find(*file))
          missing.push_back(file);
      }
    }
  }
  return result;
}

bool GameLoader::IdentifyGameInZipArchive(std::string &chosen, bool &needsParent, const ZipArchive &zip,
                                          const std::string &zipPath) const
{
  // The first table holds what each game defines itself, the second the children together with
  // their parent's regions. A child complete in the second therefore needs no other archive.
  CompleteGames own = FindCompleteGames(m_regionsByGame, zip);
  CompleteGames merged = FindCompleteGames(m_mergedRegionsByGame, zip);

  std::set<std::string> childrenFound;
  for (const auto &[name, game] : m_games)
  {
    if (game.parent.empty())
      continue;
    // Even a partial match counts as finding the child. It leaves the own results here, so its
    // gaps are not reported below; files still absent once the parent's archive is open are
    // reported by ComputeRegionSize.
    if (own.complete.count(name) || own.missing.count(name))
    {
      childrenFound.insert(name);
      own.complete.erase(name);
      own.missing.erase(name);
    }
  }
  // With the merged set complete, the child needs no parent archive, and the parent's files are
  // there only as part of it. Dropping the parent keeps it from being reported as incomplete or
  // listed as another candidate.
  for (const std::string &name : merged.complete)
  {
    childrenFound.erase(name);
    const std::string &parent = m_games.at(name).parent;
    own.complete.erase(parent);
    own.missing.erase(parent);
  }

  for (const auto &[name, missing] : own.missing)
  {
    for (const File::Ptr_t &file : missing)
    {
      ErrorLog("'%s' (CRC32 0x%08x) not found in '%s' for game '%s'.", file->filename.c_str(), file->crc32,
               zipPath.c_str(), name.c_str());
    }
    ErrorLog("Ignoring game '%s' in '%s' because it is missing files.", name.c_str(), zipPath.c_str());
  }

  // Preference runs from a child with its parent's files present, to a child needing the parent's
  // archive, to a game without a parent. Within a group the first in name order wins, since the
  // sets are sorted.
  if (!merged.complete.empty())
  {
    chosen = *merged.complete.begin();
    needsParent = false;
  }
  else if (!childrenFound.empty())
  {
    chosen = *childrenFound.begin();
    needsParent = true;
  }
  else if (!own.complete.empty())
  {
    chosen = *own.complete.begin();
    needsParent = false;
  }
  else
  {
    ErrorLog("No complete Model 3 games found in '%s'.", zipPath.c_str());
    return false;
  }

  std::set<std::string> candidates(merged.complete);
  candidates.insert(childrenFound.begin(), childrenFound.end());
  candidates.insert(own.complete.begin(), own.complete.end());
  if (candidates.size() > 1)
  {
    ErrorLog("Multiple games found in '%s' (%s). Loading '%s'.", zipPath.c_str(), JoinNames(candidates).c_str(),
             chosen.c_str());
  }
  return true;
}

Result GameLoader::LoadROMs(ROMSet &romSet, const std::string &gameName, const ZipArchive &zip) const
{
  auto gameIt = m_games.find(gameName);
  if (gameIt == m_games.end())
  {
    return ErrorLog("Cannot load unknown game '%s'. Is it defined in '%s'?", gameName.c_str(), m_xmlFile.c_str());
  }
  bool hasParent = !gameIt->second.parent.empty();
  // A child is built from the merged table, as its own entry lacks the regions and files it takes
  // from the parent.
  const RegionsByGame_t &table = hasParent ? m_mergedRegionsByGame : m_regionsByGame;
  static const RegionsByName_t kNoRegions;
  auto regionsIt = table.find(gameName);
  const RegionsByName_t &regions = regionsIt == table.end() ? kNoRegions : regionsIt->second;

  InfoLog("%s:", gameName.c_str());
  for (const auto &[regionName, region] : regions)
  {
    InfoLog("  %s: stride=%llu, chunk size=%llu, byte swap=%d", regionName.c_str(),
            static_cast<unsigned long long>(region->stride), static_cast<unsigned long long>(region->chunk_size),
            region->byte_swap ? 1 : 0);
    for (const File::Ptr_t &file : region->files)
      InfoLog("    %s, crc32=0x%08x, offset=0x%08x", file->filename.c_str(), file->crc32, file->offset);
  }

  // A failed region does not end the loop, so the problems of the remaining regions are reported
  // in the same run.
  Result result = OK;
  for (const auto &[regionName, region] : regions)
  {
    bool loaded = false;
    uint32_t size = 0;
    if (ComputeRegionSize(size, *region, gameName, zip))
    {
      ROM rom;
      try
      {
        rom.data = std::make_shared<uint8_t[]>(size);  // zeroed: bytes no file covers read as 0
        rom.size = size;
      }
      catch (const std::bad_alloc &)
      {
        ErrorLog("Insufficient memory for ROM region '%s' of '%s' (needs %1.1f MB).", regionName.c_str(),
                 gameName.c_str(), double(size) / (1024.0 * 1024.0));
      }
      if (rom.data)
      {
        // The entry shares rom's buffer, so LoadRegion fills the bytes that the set will hand out.
        ROM &entry = romSet.rois[regionName];
        entry = rom;
        loaded = LoadRegion(entry, *region, zip);
      }
    }
    if (!loaded)
    {
      // A required region that fails may leave a partly filled entry behind, but the whole load
      // then returns FAIL. A failed optional region is erased instead, so that ROMSet::Get gives
      // an empty ROM for it.
      if (region->required)
        result = FAIL;
      else
      {
        romSet.rois.erase(regionName);
        ErrorLog("Optional ROM region '%s' in '%s' could not be loaded.", regionName.c_str(), gameName.c_str());
      }
    }
  }

  auto patchesIt = m_patchesByGame.find(gameName);
  if (patchesIt != m_patchesByGame.end())
  {
    for (const auto &[regionName, patches] : patchesIt->second)
    {
      if (!regions.count(regionName))
      {
        ErrorLog("%s: Ignoring ROM patch for undefined region '%s' in '%s'.", m_xmlFile.c_str(), regionName.c_str(),
                 gameName.c_str());
        continue;
      }
      // A region that was not loaded takes its patches with it: no entry
      // without data is left behind.
      auto rom = romSet.rois.find(regionName);
      if (rom != romSet.rois.end())
        rom->second.patches = patches;
    }
  }
  return result;
}

bool GameLoader::ComputeRegionSize(uint32_t &size, const Region &region, const std::string &gameName,
                                   const ZipArchive &zip) const
{
  size = 0;
  if (region.chunk_size == 0)
  {
    ErrorLog("%s: Region '%s' of '%s' has a chunk size of 0 and cannot be loaded.", m_xmlFile.c_str(),
             region.region_name.c_str(), gameName.c_str());
    return false;
  }

  // Errors are collected rather than returned at once, so one pass names each unusable file of the
  // region.
  bool ok = true;
  uint64_t regionSize = 0;
  for (const File::Ptr_t &file : region.files)
  {
    const ZippedFile *entry = zip.Find(*file);
    if (!entry)
    {
      if (file->has_crc32)
      {
        ErrorLog("'%s' with CRC32 0x%08x not found in '%s'.", file->filename.c_str(), file->crc32,
                 zip.PathsForMessage().c_str());
      }
      else
        ErrorLog("'%s' not found in '%s'.", file->filename.c_str(), zip.PathsForMessage().c_str());
      ok = false;
      continue;
    }

    uint64_t n = entry->uncompressedSize;
    // Has to come before FileEnd, which relies on whole chunks.
    if (n % region.chunk_size != 0)
    {
      ErrorLog("File '%s' in '%s' is not sized in %llu-byte chunks.", entry->filename.c_str(),
               entry->zipPath.c_str(), static_cast<unsigned long long>(region.chunk_size));
      ok = false;
      continue;
    }
    if (n > kMaxRegionSize)
    {
      ErrorLog("File '%s' in '%s' is %llu bytes long, more than the largest ROM region (%llu bytes).",
               entry->filename.c_str(), entry->zipPath.c_str(), static_cast<unsigned long long>(n),
               static_cast<unsigned long long>(kMaxRegionSize));
      ok = false;
      continue;
    }
    uint64_t end = 0;
    if (!FileEnd(end, n, file->offset, region.stride, region.chunk_size))
    {
      ErrorLog("File '%s' in '%s' would end beyond 4 GB in ROM region '%s' of '%s'.", entry->filename.c_str(),
               entry->zipPath.c_str(), region.region_name.c_str(), gameName.c_str());
      ok = false;
      continue;
    }
    // Interleaved files overlap in range, so the size is the furthest end, not the sum. Two 4-byte
    // files with chunk size 2, stride 4 and offsets 0 and 2 end at 6 and 8, giving 8 bytes.
    regionSize = std::max(regionSize, end);
  }
  if (!ok)
    return false;

  // Swapping while interleaving moves the last byte of a chunk that ends at
  // an odd position one place on: keep room for it.
  if (region.byte_swap && region.stride != region.chunk_size && (regionSize & 1))
    regionSize++;

  if (regionSize > kMaxRegionSize)
  {
    ErrorLog("ROM region '%s' of '%s' would be %llu bytes long, more than the largest the board holds (%llu bytes).",
             region.region_name.c_str(), gameName.c_str(), static_cast<unsigned long long>(regionSize),
             static_cast<unsigned long long>(kMaxRegionSize));
    return false;
  }
  size = uint32_t(regionSize);
  return true;
}

bool GameLoader::LoadRegion(ROM &rom, const Region &region, const ZipArchive &zip) const
{
  const uint64_t stride = region.stride;
  const uint64_t chunkSize = region.chunk_size;
  // Used as an XOR mask on the destination index: 1 exchanges the even and odd positions of each
  // byte pair, 0 changes nothing.
  const uint32_t swap = region.byte_swap ? 1 : 0;
  uint8_t *dest = rom.data.get();

  bool ok = true;
  std::vector<uint8_t> data;
  for (const File::Ptr_t &file : region.files)
  {
    const ZippedFile *entry = zip.Find(*file);
    if (!entry || !zip.Read(data, *entry))
    {
      ok = false;
      continue;
    }
    if (!ok)
      continue;  // keep reading, and reporting, but copy nothing more

    // The region was sized from the same entries; check anyway so that no
    // write can leave the buffer.
    uint64_t n = data.size();
    uint64_t end = 0;
    if (chunkSize == 0 || n % chunkSize != 0 || !FileEnd(end, n, file->offset, stride, chunkSize) ||
        end + ((swap && stride != chunkSize) ? (end & 1) : 0) > rom.size)
    {
      ErrorLog("File '%s' in '%s' does not fit ROM region '%s'.", entry->filename.c_str(), entry->zipPath.c_str(),
               region.region_name.c_str());
      ok = false;
      continue;
    }

    if (n == 0)
      continue;
    // Chunks that follow each other without gaps form one block, so the file is copied whole and
    // swapped in place afterwards.
    if (stride == chunkSize)
    {
      memcpy(dest + file->offset, data.data(), n);
      if (swap)
        Util::FlipEndian16(dest + file->offset, n);
    }
    else
    {
      const uint64_t chunks = n / chunkSize;
      const uint8_t *src = data.data();
      // Chunk i starts at offset + i * stride, and the swap acts on the position in the region.
      // With chunk size 2, stride 8, offset 2 and swapping on, source bytes 0 to 3 land at 3, 2,
      // 11 and 10.
      for (uint64_t i = 0; i < chunks; i++)
      {
        uint32_t base = uint32_t(file->offset + i * stride);
        for (uint64_t k = 0; k < chunkSize; k++)
          dest[(base + uint32_t(k)) ^ swap] = *src++;
      }
    }
  }
  return ok;
}
