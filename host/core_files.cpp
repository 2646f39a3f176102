// The files the hosts write: PNG frame shots and the WAV capture of the console's sound.
#include <png.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "host/core_host.h"

namespace host {

// Writes pictures and sound to files and reads the real clock. A WAV capture goes through open(),
// write() as the sound comes, then finish(): the header goes out first with a data size of zero,
// bytes_ counts the sound, and finish() rewrites the header from that count. A failed write only
// sets failed_, so finish() is where the caller learns of it.
bool write_picture_png(const std::string &path, const uint32_t *rgba, int width, int height,
                       std::vector<uint8_t> &row, std::string &error)
{
    if (!rgba || width <= 0 || height <= 0) {
        error = path + ": no picture to write";
        return false;
    }
    // Multiplied as size_t, so a large picture does not overflow int; 640 by 448 takes 860,160
    // bytes.
    row.resize(size_t(width) * height * 3);
    const auto *src = reinterpret_cast<const uint8_t *>(rgba);
    for (size_t i = 0, n = size_t(width) * height; i < n; ++i) {
        row[i * 3 + 0] = src[i * 4 + 0];
        row[i * 3 + 1] = src[i * 4 + 1];
        row[i * 3 + 2] = src[i * 4 + 2];
    }
    png_image img;
    memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    img.width = png_uint_32(width);
    img.height = png_uint_32(height);
    img.format = PNG_FORMAT_RGB;
    // The row stride of 0 tells libpng the rows are packed with no padding, as row is filled
    // above.
    if (!png_image_write_to_file(&img, path.c_str(), 0, row.data(), 0, nullptr)) {
        error = path + ": " + (img.message[0] ? img.message : "cannot write PNG");
        png_image_free(&img);
        return false;
    }
    return true;
}

namespace {

void put16(uint8_t *p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// Low byte first whatever the machine's order: 44100 (0xAC44) becomes 44 AC 00 00.
void put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

void wav_header(uint8_t h[44], uint32_t data_bytes)
{
    memcpy(h, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36 of header, plus the data.
    put32(h + 4, 36 + data_bytes);
    memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 1);              // PCM
    put16(h + 22, 2);              // stereo
    put32(h + 24, 44100);
    put32(h + 28, 44100 * 4);      // bytes per second
    put16(h + 32, 4);              // bytes per frame
    put16(h + 34, 16);
    memcpy(h + 36, "data", 4);
    put32(h + 40, data_bytes);
}

}  // namespace

WavWriter::~WavWriter()
{
    if (file_)
        finish();
}

bool WavWriter::open(const std::string &path, std::string &error)
{
    file_ = fopen(path.c_str(), "wb");
    if (!file_) {
        error = path + ": " + strerror(errno);
        return false;
    }
    uint8_t h[44];
    wav_header(h, 0);
    if (fwrite(h, 1, sizeof h, file_) != sizeof h)
        failed_ = true;
    return true;
}

void WavWriter::write(const int16_t *stereo, size_t frames)
{
    if (!file_ || frames == 0)
        return;
    // WAV samples are little-endian, as they are in memory on this machine.
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "WAV capture assumes little-endian");
    size_t bytes = frames * 4;
    if (fwrite(stereo, 1, bytes, file_) != bytes)
        failed_ = true;
    bytes_ += bytes;
}

bool WavWriter::finish()
{
    // Nothing is open, so a repeated call gives the same result again.
    if (!file_)
        return !failed_;
    // A RIFF file holds at most 4 GiB; longer captures keep the largest size it can say.
    uint32_t data = bytes_ > 0xFFFFFFFFull - 36 ? uint32_t(0xFFFFFFFFull - 36) : uint32_t(bytes_);
    uint8_t h[44];
    wav_header(h, data);
    if (fseek(file_, 0, SEEK_SET) != 0 || fwrite(h, 1, sizeof h, file_) != sizeof h)
        failed_ = true;
    // Buffered bytes may reach the disk only here, so a full disk can first show at the close.
    if (fclose(file_) != 0)
        failed_ = true;
    // Keeps the destructor from finishing a closed stream.
    file_ = nullptr;
    return !failed_;
}

int64_t real_clock()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return int64_t(ts.tv_sec);
}

}  // namespace host
