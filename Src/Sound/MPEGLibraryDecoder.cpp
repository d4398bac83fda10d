#include "Sound/MPEGDecoder.h"

#include "Sound/MPEGFrame.h"
#include "Util/Logger.h"

#include <mpg123.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace
{
  // libmpg123 is given exactly one whole frame per call: no resync, no
  // read-ahead, no info-frame or gapless processing and no resampling, so
  // every frame gives its own samples at its own rate, and the library never
  // holds bytes of a later frame. After any call that leaves it out of step
  // with what it was fed, its input is dropped by reopening the feed.
  class CMpg123Decoder : public IMpegFrameDecoder
  {
  public:
    explicit CMpg123Decoder(mpg123_handle *handle) : m_handle(handle) {}
    ~CMpg123Decoder() override { mpg123_delete(m_handle); }
    CMpg123Decoder(const CMpg123Decoder &) = delete;
    CMpg123Decoder &operator=(const CMpg123Decoder &) = delete;

    MpegDecodedFrame DecodeFrame(const uint8_t *data, size_t available, int16_t *pcm) override
    {
      MpegDecodedFrame result;
      const MpegFrameLocation location = MpegFindFrame(data, available);
      if (location.frameBytes == 0)
        return result;
      result.consumed = location.skipped + location.frameBytes;

      if (mpg123_feed(m_handle, data + location.skipped, location.frameBytes) != MPG123_OK)
      {
        Restart();
        return result;
      }
      m_fed += static_cast<off_t>(location.frameBytes);

      int status = MPG123_NEW_FORMAT;
      unsigned char *audio = nullptr;
      size_t bytes = 0;
      // A new format is announced once before its first frame is decoded.
      for (int attempt = 0; attempt < 3 && status == MPG123_NEW_FORMAT; ++attempt)
      {
        off_t frameNumber = 0;
        status = mpg123_decode_frame(m_handle, &frameNumber, &audio, &bytes);
      }

      long rate = 0;
      int channels = 0;
      int encoding = 0;
      const bool inStep = mpg123_tell_stream(m_handle) == m_fed;
      if (status != MPG123_OK || !inStep || audio == nullptr ||
          mpg123_getformat(m_handle, &rate, &channels, &encoding) != MPG123_OK ||
          (channels != 1 && channels != 2) || encoding != MPG123_ENC_SIGNED_16)
      {
        Restart();
        return result;
      }

      const size_t frameSamples = std::min<size_t>(bytes / (2 * static_cast<size_t>(channels)), kMpegMaxFrameSamples);
      std::memcpy(pcm, audio, frameSamples * 2 * static_cast<size_t>(channels));
      result.samples = static_cast<int>(frameSamples);
      result.channels = channels;
      return result;
    }

    bool Restart()
    {
      m_fed = 0;
      return mpg123_open_feed(m_handle) == MPG123_OK;
    }

  private:
    mpg123_handle *m_handle;
    off_t m_fed = 0;
  };

  bool Configure(mpg123_handle *handle)
  {
    const long flags = MPG123_QUIET | MPG123_NO_READAHEAD | MPG123_NO_RESYNC | MPG123_IGNORE_INFOFRAME |
                       MPG123_SKIP_ID3V2 | MPG123_IGNORE_STREAMLENGTH | MPG123_NO_PEEK_END;
    if (mpg123_param(handle, MPG123_FLAGS, flags, 0) != MPG123_OK)
      return false;
    // Keep the feeder's buffers for reuse instead of allocating per frame.
    mpg123_param(handle, MPG123_FEEDPOOL, 4, 0);
    mpg123_param(handle, MPG123_FEEDBUFFER, 4096, 0);
    if (mpg123_format_none(handle) != MPG123_OK)
      return false;
    const long *rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
    {
      if (mpg123_format(handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16) != MPG123_OK)
        return false;
    }
    return true;
  }
}

std::unique_ptr<IMpegFrameDecoder> MpegCreateLibraryDecoder()
{
  static std::once_flag initialised;
  static int initResult = MPG123_OK;
  std::call_once(initialised, [] { initResult = mpg123_init(); });
  if (initResult != MPG123_OK)
  {
    ErrorLog("Unable to initialize the MPEG decoder: %s\n", mpg123_plain_strerror(initResult));
    return nullptr;
  }

  int error = MPG123_OK;
  mpg123_handle *handle = mpg123_new(nullptr, &error);
  if (handle == nullptr)
  {
    ErrorLog("Unable to create an MPEG decoder: %s\n", mpg123_plain_strerror(error));
    return nullptr;
  }
  auto decoder = std::make_unique<CMpg123Decoder>(handle);
  if (!Configure(handle) || !decoder->Restart())
  {
    ErrorLog("Unable to set up the MPEG decoder: %s\n", mpg123_strerror(handle));
    return nullptr;
  }
  return decoder;
}
