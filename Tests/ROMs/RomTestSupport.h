#ifndef INCLUDED_TESTS_ROMS_ROMTESTSUPPORT_H
#define INCLUDED_TESTS_ROMS_ROMTESTSUPPORT_H

// Fixtures of the ROM tests: a scratch folder, a logger that records every
// message, and ZIP archives written with minizip's writer (entries may be
// stored raw with a made-up CRC-32 or size to fake damaged archives).

#include "Util/Logger.h"
#include "Util/RecordingLogger.h"
#include "Util/TestSupport.h"

#include <minizip/zip.h>
#include <zlib.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace RomTest
{
  using TestSupport::ReadFile;
  using TestSupport::TempDir;
  using TestSupport::WriteFile;

  inline uint32_t Crc32(const std::string &data)
  {
    return uint32_t(crc32(0L, reinterpret_cast<const Bytef *>(data.data()), uInt(data.size())));
  }

  using LogCapture = ::CLogCapture;

  struct ZipEntry
  {
    ZipEntry(std::string n, std::string d, std::optional<uint32_t> crc = std::nullopt,
             std::optional<uint64_t> size = std::nullopt)
      : name(std::move(n)), data(std::move(d)), fakeCrc(crc), fakeSize(size)
    {
    }

    std::string name;
    std::string data;
    // Stored raw with these directory values instead of the true ones.
    std::optional<uint32_t> fakeCrc;
    std::optional<uint64_t> fakeSize;
  };

  // Writes a ZIP archive (deflated entries unless faked); false on failure.
  inline bool WriteZip(const std::string &path, const std::vector<ZipEntry> &entries)
  {
    zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (!zf)
      return false;
    bool ok = true;
    for (const ZipEntry &e : entries)
    {
      zip_fileinfo zi{};
      bool raw = e.fakeCrc.has_value() || e.fakeSize.has_value();
      int err = zipOpenNewFileInZip2(zf, e.name.c_str(), &zi, nullptr, 0, nullptr, 0, nullptr,
                                     raw ? 0 : Z_DEFLATED, raw ? 0 : Z_DEFAULT_COMPRESSION, raw ? 1 : 0);
      ok = ok && err == ZIP_OK;
      if (err != ZIP_OK)
        continue;
      if (!e.data.empty())
        ok = ok && zipWriteInFileInZip(zf, e.data.data(), unsigned(e.data.size())) == ZIP_OK;
      if (raw)
        ok = ok && zipCloseFileInZipRaw(zf, uLong(e.fakeSize.value_or(e.data.size())),
                                        uLong(e.fakeCrc.value_or(Crc32(e.data)))) == ZIP_OK;
      else
        ok = ok && zipCloseFileInZip(zf) == ZIP_OK;
    }
    ok = zipClose(zf, nullptr) == ZIP_OK && ok;
    return ok;
  }

  // Bytes 0, 1, 2, ... (mod 256) plus `seed`, `size` of them.
  inline std::string Pattern(size_t size, uint8_t seed)
  {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; i++)
      s[i] = char(uint8_t(i + seed));
    return s;
  }
}

#endif
