/*
 * Checks how a sheet of 16-bit texels becomes a set of 32-bit BMP files, one for each way of
 * reading the texel bits. The tests go from single texels, through a 3 x 2 sheet compared byte by
 * byte, to full 2048 x 2048 sheets written to a scratch folder, and end with the setting that
 * turns the dump on. Helpers catch the two outputs of the code, error log and standard output, so
 * that both the messages and their absence can be checked. The expected headers and most pixel
 * values are written out by hand, independent of the code under test.
 */
#include "Model3/TextureDump.h"

#include "Graphics/Real3DFormat/TexelFormat.h"
#include "Util/Logger.h"
#include "Util/NewConfig.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace TextureDump;

namespace
{
  // Keeps error messages as finished text and drops the other levels. The text is formatted at
  // once because the argument list is valid only during the call.
  class RecordingLogger : public CLogger
  {
  public:
    std::vector<std::string> errors;
    void DebugLog(const char *, va_list) override {}
    void InfoLog(const char *, va_list) override {}
    void ErrorLog(const char *fmt, va_list vl) override
    {
      // A message longer than the buffer is cut to 4095 characters and still terminated.
      char buf[4096];
      vsnprintf(buf, sizeof(buf), fmt, vl);
      errors.push_back(buf);
    }
  };

  // Installs the recording logger for one scope, so it is removed even when an ASSERT leaves the
  // test early. It ends by setting no logger rather than the previous one, so scopes must not be
  // nested.
  struct ScopedLogger
  {
    std::shared_ptr<RecordingLogger> logger = std::make_shared<RecordingLogger>();
    ScopedLogger() { SetLogger(logger); }
    ~ScopedLogger() { SetLogger(nullptr); }
  };

  // A folder of its own for each object, deleted with its contents at the end of the scope. Path()
  // is empty if the folder could not be made.
  class TempFolder
  {
  public:
    TempFolder()
    {
      // mkdtemp overwrites the six X's in place, so it needs a writable string that ends in them.
      std::string pattern = (std::filesystem::temp_directory_path() / "velmorante-dump-XXXXXX").string();
      if (mkdtemp(pattern.data()) != nullptr)
        m_path = pattern;
    }
    ~TempFolder()
    {
      // With an error code remove_all reports a failure instead of throwing, which would end the
      // program from inside a destructor.
      std::error_code ec;
      std::filesystem::remove_all(m_path, ec);
    }
    const std::string &Path() const { return m_path; }

  private:
    std::string m_path;
  };

  // Captures what is written to standard output while it lives.
  class StdoutCapture
  {
  public:
    StdoutCapture()
    {
      // Text already buffered belongs to the real output; without this flush it could land in the
      // capture.
      std::fflush(stdout);
      m_file = std::tmpfile();
      // Swapping descriptor 1 itself, rather than a stream, catches whatever the process writes
      // there. The duplicate is the only way back to the real output.
      m_saved = dup(1);
      dup2(fileno(m_file), 1);
    }
    // Ends the capture and returns its text. There is no destructor to do this, so call it exactly
    // once for each capture; it closes both the saved descriptor and the temporary file.
    std::string Finish()
    {
      // Must come before the descriptor is restored, or text still buffered would go to the real
      // output and be missing from the result.
      std::fflush(stdout);
      dup2(m_saved, 1);
      close(m_saved);
      std::string text;
      // The duplicated descriptor shares its file position with m_file, which therefore stands at
      // the end of the captured text.
      std::rewind(m_file);
      char buf[512];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof(buf), m_file)) > 0)
        text.append(buf, n);
      std::fclose(m_file);
      return text;
    }

  private:
    FILE *m_file = nullptr;
    int m_saved = -1;
  };

  // Opening at the end makes tellg give the size. A file that cannot be opened yields an empty
  // vector, which the callers' size check turns into a failure.
  std::vector<uint8_t> ReadFile(const std::string &path)
  {
    std::ifstream f(path, std::ios::binary | std::ios::ate);
    std::vector<uint8_t> data(f ? size_t(f.tellg()) : 0);
    f.seekg(0);
    f.read(reinterpret_cast<char *>(data.data()), std::streamsize(data.size()));
    return data;
  }

  // Puts the value together byte by byte, so the result does not depend on the host's byte order.
  // The caller must make sure that four bytes exist at the offset.
  uint32_t Le32(const std::vector<uint8_t> &d, size_t at)
  {
    return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 | uint32_t(d[at + 3]) << 24;
  }

  // The 122-byte header of a width x height file, written out by hand.
  std::vector<uint8_t> ExpectedHeader(uint32_t width, uint32_t height)
  {
    std::vector<uint8_t> h(122, 0);
    // Stores the low bytes of v, least significant first, as BMP fields require.
    auto put = [&h](size_t at, uint32_t v, unsigned bytes) {
      for (unsigned i = 0; i < bytes; i++)
        h[at + i] = uint8_t(v >> (8 * i));
    };
    h[0] = 'B';
    h[1] = 'M';
    // Whole file size: a 3 x 2 sheet gives 122 + 24 = 146.
    put(2, 122 + width * height * 4, 4);
    // Pixels start right after the 14-byte file header and the 108-byte version 4 info header.
    put(10, 122, 4);
    put(14, 108, 4);
    put(18, width, 4);
    // A positive height means that rows are stored bottom-up, which is why the tests look for
    // sheet row 0 at the end of the file.
    put(22, height, 4);
    put(26, 1, 2);
    put(28, 32, 2);
    // Compression 3 says that the channel masks below define the pixel layout.
    put(30, 3, 4);
    put(34, width * height * 4, 4);
    put(38, 2835, 4);
    put(42, 2835, 4);
    // As little-endian words, these four masks put the bytes of a pixel in the order blue, green,
    // red, alpha.
    put(54, 0x00FF0000, 4);
    put(58, 0x0000FF00, 4);
    put(62, 0x000000FF, 4);
    put(66, 0xFF000000, 4);
    put(70, 1, 4);
    return h;
  }
}

TEST(TextureDump, FiveBitComponentsAreScaledAndTruncatedInSinglePrecision)
{
  // Each entry is v * 255 / 31 with the fraction cut off: 16 gives 131.6 and so 131, where
  // rounding would give 132. The last entry must reach 255, though a product only slightly too low
  // would be cut to 254.
  const uint8_t expected[32] = { 0, 8, 16, 24, 32, 41, 49, 57, 65, 74, 82, 90, 98, 106, 115, 123,
                                 131, 139, 148, 156, 164, 172, 180, 189, 197, 205, 213, 222, 230, 238, 246, 255 };
  for (unsigned v = 0; v < 32; v++)
  {
    // Puts the same value into all three 5-bit fields; v = 16 makes the texel 0x4210.
    const Pixel p = ConvertTexel(Interpretation::T1RGB5Opaque, uint16_t(v << 10 | v << 5 | v));
    EXPECT_EQ(p.r, expected[v]) << v;
    EXPECT_EQ(p.g, expected[v]) << v;
    EXPECT_EQ(p.b, expected[v]) << v;
  }
}

TEST(TextureDump, TexelConversionTable)
{
  struct Case { Interpretation i; uint16_t texel; uint8_t r, g, b, a; };
  // Four-bit values are scaled by 17, so the digits of 0x1234 become 17, 34, 51 and 68. In the L8
  // and L4 readings alpha is 0 only when all the bits read are ones: 0xFF is transparent, while
  // 0xFE is an opaque 254.
  const Case cases[] = {
    // A sheet of 0x8000: black and transparent with the contour bit, opaque without.
    { Interpretation::T1RGB5Contour, 0x8000, 0, 0, 0, 0 },
    { Interpretation::T1RGB5Opaque, 0x8000, 0, 0, 0, 255 },
    { Interpretation::T1RGB5Contour, 0x7C1F, 255, 0, 255, 255 },
    // 0xFFFF: white with alpha 0 in L8 and L4, alpha 255 in A4L4 and L4A4.
    { Interpretation::L8Low, 0xFFFF, 255, 255, 255, 0 },
    { Interpretation::L8High, 0xFFFF, 255, 255, 255, 0 },
    { Interpretation::L4Channel0, 0xFFFF, 255, 255, 255, 0 },
    { Interpretation::L4Channel3, 0xFFFF, 255, 255, 255, 0 },
    { Interpretation::A4L4Low, 0xFFFF, 255, 255, 255, 255 },
    { Interpretation::L4A4Low, 0xFFFF, 255, 255, 255, 255 },
    { Interpretation::A4L4High, 0xFFFF, 255, 255, 255, 255 },
    { Interpretation::L4A4High, 0xFFFF, 255, 255, 255, 255 },
    // 0x1234 in RGBA4: 17, 34, 51, alpha 68.
    { Interpretation::RGBA4, 0x1234, 17, 34, 51, 68 },
    // Each interpretation picks its own bits of 0x1234.
    { Interpretation::A4L4Low, 0x1234, 68, 68, 68, 51 },
    { Interpretation::L4A4Low, 0x1234, 51, 51, 51, 68 },
    { Interpretation::A4L4High, 0x1234, 34, 34, 34, 17 },
    { Interpretation::L4A4High, 0x1234, 17, 17, 17, 34 },
    { Interpretation::L8Low, 0x1234, 0x34, 0x34, 0x34, 255 },
    { Interpretation::L8High, 0x1234, 0x12, 0x12, 0x12, 255 },
    { Interpretation::L4Channel0, 0x1234, 68, 68, 68, 255 },
    { Interpretation::L4Channel1, 0x1234, 51, 51, 51, 255 },
    { Interpretation::L4Channel2, 0x1234, 34, 34, 34, 255 },
    { Interpretation::L4Channel3, 0x1234, 17, 17, 17, 255 },
    { Interpretation::L4Channel1, 0x00F0, 255, 255, 255, 0 },
    { Interpretation::L8Low, 0x00FE, 254, 254, 254, 255 },
  };
  for (const Case &c : cases)
  {
    // Finds the name by the interpretation's number, so kDumpFiles has to stay in the order of the
    // enumeration.
    SCOPED_TRACE(testing::Message() << kDumpFiles[int(c.i)].fileName << " 0x" << std::hex << c.texel);
    const Pixel p = ConvertTexel(c.i, c.texel);
    EXPECT_EQ(p.r, c.r);
    EXPECT_EQ(p.g, c.g);
    EXPECT_EQ(p.b, c.b);
    EXPECT_EQ(p.a, c.a);
  }
}

TEST(TextureDump, DumpsAgreeWithTheTexelFormatsTheyShow)
{
  // Each interpretation named after a texel format shows exactly that
  // format's colours, scaled to 8 bits.
  struct Pair { Interpretation i; unsigned format; };
  const Pair pairs[] = { { Interpretation::T1RGB5Contour, 0 }, { Interpretation::A4L4Low, 1 },
                         { Interpretation::L4A4Low, 2 }, { Interpretation::A4L4High, 3 },
                         { Interpretation::L4A4High, 4 }, { Interpretation::L8Low, 5 },
                         { Interpretation::L8High, 6 }, { Interpretation::RGBA4, 7 } };
  for (const Pair &pair : pairs)
  {
    // A step of 3 keeps the loop short and still ends exactly on 0xFFFF, since 65535 = 3 * 21845.
    // As 3 is odd, every low byte value also comes up.
    for (unsigned t = 0; t < 0x10000; t += 3)
    {
      const Pixel p = ConvertTexel(pair.i, uint16_t(t));
      const Real3DFormat::RGBA c = Real3DFormat::DecodeTexel(pair.format, uint16_t(t));
      // The tolerance is half a 5-bit step, about 0.016. Truncating to 8 bits loses less than
      // 1/255, about 0.004, so that passes, but a neighbouring 5-bit level does not.
      ASSERT_NEAR(p.r / 255.0f, c.r, 0.5f / 31.0f) << pair.format << " " << t;
      ASSERT_NEAR(p.b / 255.0f, c.b, 0.5f / 31.0f) << pair.format << " " << t;
      // Alpha can be held this tightly because no fraction is lost: a 4-bit alpha n is stored as
      // 17 * n, and 17 * n / 255 is n / 15.
      ASSERT_NEAR(p.a / 255.0f, c.a, 1e-6f) << pair.format << " " << t;
    }
  }
}

TEST(TextureDump, SmallSheetFileIsByteExact)
{
  // A 3 x 2 sheet: row 0 = 0x7C00 0x03E0 0x001F, row 1 = 0x8000 0xFFFF 0x4210.
  const uint16_t sheet[6] = { 0x7C00, 0x03E0, 0x001F, 0x8000, 0xFFFF, 0x4210 };
  std::vector<uint8_t> out;
  BuildBMP(sheet, 3, 2, Interpretation::T1RGB5Contour, out);
  std::vector<uint8_t> expected = ExpectedHeader(3, 2);
  const uint8_t pixels[] = {
    // Sheet row 1 first: black transparent, white transparent, grey 16 -> 131.
    0, 0, 0, 0, 255, 255, 255, 0, 131, 131, 131, 255,
    // Then sheet row 0: red, green, blue (stored blue, green, red, alpha).
    0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255,
  };
  expected.insert(expected.end(), std::begin(pixels), std::end(pixels));
  EXPECT_EQ(out, expected);

  // Reuses the filled vector on purpose: the size check below fails if BuildBMP appends instead of
  // replacing. This reading takes bits 8 to 11, so 0x7C00 gives 0xC, or 204.
  BuildBMP(sheet, 3, 2, Interpretation::L4Channel2, out);
  const uint8_t l4[] = {
    0, 0, 0, 255, 255, 255, 255, 0, 34, 34, 34, 255,
    204, 204, 204, 255, 51, 51, 51, 255, 0, 0, 0, 255,
  };
  ASSERT_EQ(out.size(), 122u + sizeof(l4));
  EXPECT_TRUE(std::equal(std::begin(l4), std::end(l4), out.begin() + 122));
}

TEST(TextureDump, WritesThirteenFullSheetFilesAndPrintsTheirLines)
{
  TempFolder folder;
  // With an empty path the file names below would point into the root folder.
  ASSERT_FALSE(folder.Path().empty());
  std::vector<uint16_t> sheet(Real3DFormat::kSheetTexels, 0x8000);
  // Two opposite corners get values of their own, so a flipped or mirrored image would show up
  // against the uniform rest.
  sheet[Real3DFormat::SheetTexelIndex(0, 0)] = 0x1234;
  sheet[Real3DFormat::SheetTexelIndex(2047, 2047)] = 0x7FFF;

  StdoutCapture capture;
  const Result result = WriteTextureDumps(sheet.data(), folder.Path());
  // Finish comes before the result is checked, because a failure report from GoogleTest goes to
  // standard output too and would be captured.
  const std::string printed = capture.Finish();
  EXPECT_EQ(result, OK);

  std::string expectedLines;
  for (const DumpFile &file : kDumpFiles)
    expectedLines += std::string("Wrote textures as ") + file.description + " to '" + folder.Path() + "/" +
                     file.fileName + "'\n";
  EXPECT_EQ(printed, expectedLines);

  const std::vector<uint8_t> header = ExpectedHeader(2048, 2048);
  for (const DumpFile &file : kDumpFiles)
  {
    SCOPED_TRACE(file.fileName);
    const std::vector<uint8_t> data = ReadFile(folder.Path() + "/" + file.fileName);
    // 2048 * 2048 * 4 + 122 bytes. Asserted, because the offsets below index the data without
    // further checks.
    ASSERT_EQ(data.size(), 16777338u);
    EXPECT_EQ(Le32(data, 2), 16777338u);
    EXPECT_TRUE(std::equal(header.begin(), header.end(), data.begin()));
    // Texel (0, 0) is the first pixel of the last row; (2047, 2047) the last pixel of the first row.
    const Pixel first = ConvertTexel(file.interpretation, 0x1234);
    const size_t at = 122 + size_t(2047) * 2048 * 4;
    EXPECT_EQ(data[at + 0], first.b);
    EXPECT_EQ(data[at + 1], first.g);
    EXPECT_EQ(data[at + 2], first.r);
    EXPECT_EQ(data[at + 3], first.a);
    const Pixel last = ConvertTexel(file.interpretation, 0x7FFF);
    const size_t lastAt = 122 + 2047 * 4;
    EXPECT_EQ(data[lastAt + 2], last.r);
    EXPECT_EQ(data[lastAt + 3], last.a);
    // The second pixel of the first stored row is plain background.
    const Pixel rest = ConvertTexel(file.interpretation, 0x8000);
    EXPECT_EQ(data[122 + 4 + 2], rest.r);
    EXPECT_EQ(data[122 + 4 + 3], rest.a);
  }
  // The all-0x8000 part: transparent black in the contour file, opaque in the other.
  const std::vector<uint8_t> contour = ReadFile(folder.Path() + "/textures_t1rgb5_contour.bmp");
  const std::vector<uint8_t> opaque = ReadFile(folder.Path() + "/textures_t1rgb5_opaque.bmp");
  // Pixel 100 of the first stored row, also background. Read as one word, alpha is the top byte.
  EXPECT_EQ(Le32(contour, 122 + 400), 0x00000000u);
  EXPECT_EQ(Le32(opaque, 122 + 400), 0xFF000000u);
}

TEST(TextureDump, UnwritableFilesAreReportedAndNotAnnounced)
{
  ScopedLogger log;
  TempFolder folder;
  const std::string missing = folder.Path() + "/no-such-folder";
  std::vector<uint16_t> sheet(Real3DFormat::kSheetTexels, 0);
  StdoutCapture capture;
  EXPECT_EQ(WriteTextureDumps(sheet.data(), missing), FAIL);
  const std::string printed = capture.Finish();
  EXPECT_EQ(printed, "");
  // One error for each file shows that a failure does not stop the remaining ones from being
  // tried.
  ASSERT_EQ(log.logger->errors.size(), kInterpretationCount);
  for (unsigned i = 0; i < kInterpretationCount; i++)
    EXPECT_EQ(log.logger->errors[i], "Unable to open '" + missing + "/" + kDumpFiles[i].fileName + "' for writing.");
}

TEST(TextureDump, OnlyATrueDumpTexturesSettingWritesFiles)
{
  ScopedLogger log;
  // A null value stands for no setting at all, and a value with set false for a setting that is
  // present but has no value.
  struct Case { const char *value; bool set; bool requested; };
  const Case cases[] = {
    { nullptr, false, false }, { "", false, false }, { "true", true, true }, { "1", true, true },
    { "yes", true, true }, { "on", true, true }, { "false", true, false }, { "0", true, false },
    { "off", true, false },
  };
  std::vector<uint16_t> sheet(Real3DFormat::kSheetTexels, 0);
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.value ? c.value : "(missing)");
    Util::Config::Node config("Global");
    if (c.value != nullptr && c.set)
      config.Set("DumpTextures", std::string(c.value));
    else if (c.value != nullptr)
      config.Add("DumpTextures");   // present without a value
    EXPECT_EQ(TextureDumpsRequested(config), c.requested);
  }

  Util::Config::Node on("Global");
  on.Set("DumpTextures", true);
  Util::Config::Node off("Global");
  off.Set("DumpTextures", false);
  TempFolder folder;
  {
    StdoutCapture capture;
    DumpTexturesIfRequested(off, sheet.data(), folder.Path());
    // The text is not needed, but the call restores standard output before the next check.
    capture.Finish();
  }
  EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
  {
    StdoutCapture capture;
    DumpTexturesIfRequested(on, sheet.data(), folder.Path());
    capture.Finish();
  }
  EXPECT_TRUE(std::filesystem::exists(folder.Path() + "/textures_l4_3.bmp"));
  // Covers the settings read so far and both dump calls; the unreadable value below comes after
  // it.
  EXPECT_TRUE(log.logger->errors.empty());

  // Text that is neither a truth word nor a non-zero number reads as false.
  Util::Config::Node bad("Global");
  bad.Set("DumpTextures", std::string("maybe"));
  EXPECT_FALSE(TextureDumpsRequested(bad));
}
