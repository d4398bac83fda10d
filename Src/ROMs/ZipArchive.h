#ifndef INCLUDED_ROMS_ZIPARCHIVE_H
#define INCLUDED_ROMS_ZIPARCHIVE_H

// The ZIP archives open while a ROM set loads (the given archive first, the
// parent's second), with every entry indexed by CRC-32. Entries are read by
// the directory position remembered during the walk, so names that differ
// only in case, or repeat, never lead to the wrong entry.

#include "ROMs/GameLoader.h"
#include "Util/Result.h"

#include <minizip/unzip.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct ZippedFile
{
  size_t archive = 0;         // index into ZipArchive::paths / handles
  std::string zipPath;
  std::string filename;       // as stored in the archive, folders included
  uint64_t uncompressedSize = 0;
  uint32_t crc32 = 0;
  unz64_file_pos position{};  // the entry's place in the directory
};

struct ZipArchive
{
  std::vector<std::string> paths;
  std::vector<unzFile> handles;
  std::map<uint32_t, ZippedFile> filesByCrc;  // a later entry replaces one of the same CRC

  ZipArchive() = default;
  ~ZipArchive();
  ZipArchive(const ZipArchive &) = delete;
  ZipArchive &operator=(const ZipArchive &) = delete;

  // Opens the archive, appends it and indexes its entries ("Opened %s.").
  Result Open(const std::string &path);

  // The entry that provides a defined file (by CRC-32 when the definition has
  // one, else by name without case, in increasing CRC-32 order), or null.
  const ZippedFile *Find(const GameLoader::File &file) const;

  // The open archives' paths for messages: one path, or all joined by "', '".
  std::string PathsForMessage() const;

  // Reads an entry whole into `data`; failures are reported. A CRC mismatch
  // is reported but the data is kept (and the read succeeds).
  bool Read(std::vector<uint8_t> &data, const ZippedFile &entry) const;
};

#endif
