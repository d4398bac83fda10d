#include "ROMs/ZipArchive.h"

#include "Util/Format.h"
#include "Util/Logger.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace
{
  // minizip cannot open an archive that is nothing but an end-of-directory
  // record (its search for the record skips the file's first byte), so an
  // archive without entries is recognised here: it is readable and empty.
  bool IsEmptyArchive(const std::string &path)
  {
    FILE *fp = fopen(path.c_str(), "rb");
    if (!fp)
      return false;
    unsigned char record[22];
    size_t got = fread(record, 1, sizeof(record), fp);
    fclose(fp);
    const unsigned char kSignature[4] = { 'P', 'K', 5, 6 };
    if (got != sizeof(record) || memcmp(record, kSignature, 4) != 0)
      return false;
    // Entries on this disk and in total.
    return record[8] == 0 && record[9] == 0 && record[10] == 0 && record[11] == 0;
  }
}

ZipArchive::~ZipArchive()
{
  for (unzFile handle : handles)
  {
    if (handle)
      unzClose(handle);
  }
}

Result ZipArchive::Open(const std::string &path)
{
  unzFile handle = unzOpen64(path.c_str());
  if (!handle)
  {
    if (!IsEmptyArchive(path))
      return ErrorLog("Could not open '%s'.", path.c_str());
    paths.push_back(path);
    handles.push_back(nullptr);  // nothing to read from it
    InfoLog("Opened %s.", path.c_str());
    return OK;
  }
  size_t index = handles.size();
  paths.push_back(path);
  handles.push_back(handle);

  // An archive without entries is a readable (empty) directory.
  unz_global_info64 global{};
  int err = unzGetGlobalInfo64(handle, &global);
  if (err == UNZ_OK && global.number_entry == 0)
    err = UNZ_END_OF_LIST_OF_FILE;
  else if (err == UNZ_OK)
    err = unzGoToFirstFile(handle);

  while (err == UNZ_OK)
  {
    // Ask for the name's length first, then read it whole into a buffer one
    // byte longer so that it is always terminated.
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(handle, &info, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK)
    {
      std::vector<char> name(size_t(info.size_filename) + 1, '\0');
      unz64_file_pos position{};
      if (unzGetCurrentFileInfo64(handle, &info, name.data(), uLong(name.size()), nullptr, 0, nullptr, 0) == UNZ_OK &&
          unzGetFilePos64(handle, &position) == UNZ_OK)
      {
        ZippedFile entry;
        entry.archive = index;
        entry.zipPath = path;
        entry.filename.assign(name.data(), size_t(info.size_filename));
        entry.uncompressedSize = info.uncompressed_size;
        entry.crc32 = uint32_t(info.crc);
        entry.position = position;
        filesByCrc[entry.crc32] = std::move(entry);
      }
    }
    err = unzGoToNextFile(handle);
  }

  if (err != UNZ_END_OF_LIST_OF_FILE)
    return ErrorLog("Unable to read the contents of '%s' (code 0x%x).", path.c_str(), unsigned(err));
  InfoLog("Opened %s.", path.c_str());
  return OK;
}

const ZippedFile *ZipArchive::Find(const GameLoader::File &file) const
{
  if (file.has_crc32)
  {
    auto it = filesByCrc.find(file.crc32);
    return it == filesByCrc.end() ? nullptr : &it->second;
  }
  for (const auto &[crc, entry] : filesByCrc)
  {
    if (Util::ToLower(entry.filename) == file.filename)
      return &entry;
  }
  return nullptr;
}

std::string ZipArchive::PathsForMessage() const
{
  return Util::TextBuilder("', '").Join(paths).str();
}

bool ZipArchive::Read(std::vector<uint8_t> &data, const ZippedFile &entry) const
{
  const char *name = entry.filename.c_str();
  const char *zipPath = entry.zipPath.c_str();
  unzFile handle = handles[entry.archive];

  unz64_file_pos position = entry.position;
  if (unzGoToFilePos64(handle, &position) != UNZ_OK)
  {
    ErrorLog("Unable to locate '%s' in '%s'. Is zip file corrupt?", name, zipPath);
    return false;
  }
  if (unzOpenCurrentFile(handle) != UNZ_OK)
  {
    ErrorLog("Unable to read '%s' from '%s'. Is zip file corrupt?", name, zipPath);
    return false;
  }

  // Sizes come from the archive: never ask for more than a region can hold.
  if (entry.uncompressedSize > GameLoader::kMaxRegionSize)
  {
    unzCloseCurrentFile(handle);
    ErrorLog("File '%s' in '%s' is %llu bytes long, more than the largest ROM region (%llu bytes).",
             name, zipPath, static_cast<unsigned long long>(entry.uncompressedSize),
             static_cast<unsigned long long>(GameLoader::kMaxRegionSize));
    return false;
  }
  size_t size = size_t(entry.uncompressedSize);
  try
  {
    data.assign(size, 0);
  }
  catch (const std::bad_alloc &)
  {
    unzCloseCurrentFile(handle);
    ErrorLog("Insufficient memory to read '%s' from '%s' (needs %1.1f MB).", name, zipPath,
             double(size) / (1024.0 * 1024.0));
    return false;
  }

  int bytesRead = size == 0 ? 0 : unzReadCurrentFile(handle, data.data(), unsigned(size));
  if (bytesRead < 0 || size_t(bytesRead) != size)
  {
    unzCloseCurrentFile(handle);
    ErrorLog("Unable to read '%s' from '%s'. Is zip file corrupt?", name, zipPath);
    return false;
  }
  if (unzCloseCurrentFile(handle) == UNZ_CRCERROR)
    ErrorLog("CRC error reading '%s' from '%s'. File may be corrupt.", name, zipPath);
  return true;
}
