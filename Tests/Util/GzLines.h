#ifndef INCLUDED_TESTS_UTIL_GZLINES_H
#define INCLUDED_TESTS_UTIL_GZLINES_H

// Reads a gzip-compressed text file line by line (the processors' vector files).

#include <zlib.h>

#include <string>

class CGzLines
{
public:
  explicit CGzLines(const std::string &path) : m_file(gzopen(path.c_str(), "rb")) {}
  ~CGzLines()
  {
    if (m_file != nullptr)
      gzclose(m_file);
  }
  CGzLines(const CGzLines &) = delete;
  CGzLines &operator=(const CGzLines &) = delete;

  bool IsOpen() const { return m_file != nullptr; }

  // The next line without its line feed; false at the end of the file.
  bool Next(std::string &line)
  {
    line.clear();
    char buf[65536];
    while (gzgets(m_file, buf, sizeof(buf)) != nullptr)
    {
      line += buf;
      if (!line.empty() && line.back() == '\n')
      {
        line.pop_back();
        return true;
      }
    }
    return !line.empty();
  }

private:
  gzFile m_file;
};

#endif
