#ifndef INCLUDED_TESTS_ROMS_ROMTESTSUPPORT_H
#define INCLUDED_TESTS_ROMS_ROMTESTSUPPORT_H

// Fixtures of the ROM tests: a scratch folder, a logger that records every
// message, and ZIP archives written with minizip's writer (entries may be
// stored raw with a made-up CRC-32 or size to fake damaged archives).

#include "Util/Logger.h"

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
  class TempDir
  {
  public:
    TempDir()
    {
      std::string pattern = (std::filesystem::temp_directory_path() / "velmorante-roms-XXXXXX").string();
      if (mkdtemp(pattern.data()) != nullptr)
        m_path = pattern;
    }
    ~TempDir()
    {
      std::error_code ec;
      if (!m_path.empty())
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    std::string Path(const std::string &name) const { return m_path + "/" + name; }
    const std::string &Root() const { return m_path; }

  private:
    std::string m_path;
  };

  inline void WriteFile(const std::string &path, const std::string &contents)
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(contents.data(), std::streamsize(contents.size()));
  }

  inline std::string ReadFile(const std::string &path)
  {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }

  inline uint32_t Crc32(const std::string &data)
  {
    return uint32_t(crc32(0L, reinterpret_cast<const Bytef *>(data.data()), uInt(data.size())));
  }

  // Records every message by level, formatted as printf would.
  class CRecordingLogger : public CLogger
  {
  public:
    std::vector<std::string> debug, info, errors;

    void DebugLog(const char *fmt, va_list vl) override { debug.push_back(Format(fmt, vl)); }
    void InfoLog(const char *fmt, va_list vl) override { info.push_back(Format(fmt, vl)); }
    void ErrorLog(const char *fmt, va_list vl) override { errors.push_back(Format(fmt, vl)); }

  private:
    static std::string Format(const char *fmt, va_list vl)
    {
      char buf[4096];
      vsnprintf(buf, sizeof(buf), fmt, vl);
      return buf;
    }
  };

  // Installs a recording logger for its lifetime.
  class LogCapture
  {
  public:
    LogCapture()
      : m_logger(std::make_shared<CRecordingLogger>()), m_previous(GetLogger())
    {
      SetLogger(m_logger);
    }
    ~LogCapture() { SetLogger(m_previous); }

    const std::vector<std::string> &Errors() const { return m_logger->errors; }
    const std::vector<std::string> &Info() const { return m_logger->info; }
    void Clear()
    {
      m_logger->errors.clear();
      m_logger->info.clear();
      m_logger->debug.clear();
    }

  private:
    std::shared_ptr<CRecordingLogger> m_logger;
    std::shared_ptr<CLogger> m_previous;
  };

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
