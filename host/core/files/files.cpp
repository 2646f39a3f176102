// SPDX-License-Identifier: MIT
// The files the hosts write: PNG frame shots and the WAV capture of the console's sound.
#include <png.h>

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "host/core/files/files.h"

namespace host {

namespace {

// The encoder's output, kept between shots so a run of shots allocates once.
std::vector<uint8_t> &encoded_png()
{
    static thread_local std::vector<uint8_t> bytes;
    return bytes;
}

}  // namespace

bool make_shot_dir(const std::string &dir, std::string &error)
{
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec)
        error = dir + ": " + ec.message();
    return !ec;
}

std::string shot_name(uint64_t frame)
{
    char name[32];
    snprintf(name, sizeof name, "%06llu.png", (unsigned long long)frame);
    return name;
}

std::string join_path(std::string dir, const std::string &name)
{
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir == "/" ? "/" + name : dir + "/" + name;
}

const std::vector<uint8_t> *encode_picture_png(const uint32_t *rgba, int width, int height,
                                               std::vector<uint8_t> &row, std::string &error)
{
    if (!rgba || width <= 0 || height <= 0) {
        error = "no picture to write";
        return nullptr;
    }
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
    // Encoded in memory first, so that the file is written (and its failures seen) by the
    // same writer as every other output.
    png_alloc_size_t size = 0;
    std::vector<uint8_t> &png = encoded_png();
    if (png_image_write_get_memory_size(img, size, 0, row.data(), 0, nullptr) && size > 0) {
        png.resize(size);
        if (!png_image_write_to_memory(&img, png.data(), &size, 0, row.data(), 0, nullptr))
            size = 0;
    }
    if (size == 0) {
        error = img.message[0] ? img.message : "cannot encode the PNG";
        png_image_free(&img);
        return nullptr;
    }
    png.resize(size);
    return &png;
}

bool write_picture_png(const std::string &path, const uint32_t *rgba, int width, int height,
                       std::vector<uint8_t> &row, std::string &error)
{
    const std::vector<uint8_t> *png = encode_picture_png(rgba, width, height, row, error);
    if (!png) {
        error = path + ": " + error;
        return false;
    }
    OutputFile file;
    if (!file.open(path, error))
        return false;
    file.write(png->data(), png->size());
    if (!file.commit()) {
        error = file.error();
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

void put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

void wav_header(uint8_t h[44], uint32_t data_bytes)
{
    memcpy(h, "RIFF", 4);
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

// A capture never finished (a run refused at its start) is dropped with its part file.
WavWriter::~WavWriter() = default;

bool WavWriter::open(const std::string &path, std::string &error)
{
    if (!file_.open(path, error))
        return false;
    if (!file_.seekable()) {
        // Refused now rather than failing at the end of the run.
        error = path + ": a WAV file cannot go into a pipe: its header is completed at the end";
        file_.commit();
        return false;
    }
    path_ = path;
    open_ = true;
    full_ = false;
    bytes_ = 0;
    uint8_t h[44];
    wav_header(h, 0);
    file_.write(h, sizeof h);
    return true;
}

void WavWriter::write(const int16_t *stereo, size_t frames)
{
    if (!open_ || frames == 0 || full_)
        return;
    // WAV samples are little-endian, as they are in memory on this machine.
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "WAV capture assumes little-endian");
    uint64_t bytes = uint64_t(frames) * 4;
    if (bytes > limit_ - bytes_) {
        bytes = limit_ - bytes_;
        full_ = true;
        fprintf(stderr, "voltwing: %s: the sound stops at %llu frames, the most a WAV file holds\n",
                path_.c_str(), (unsigned long long)((bytes_ + bytes) / 4));
    }
    file_.write(stereo, size_t(bytes));
    bytes_ += bytes;
}

bool WavWriter::finish()
{
    if (!open_)
        return !file_.failed();
    open_ = false;
    uint8_t h[44];
    wav_header(h, uint32_t(bytes_));
    file_.write_at(0, h, sizeof h);
    return file_.commit();
}

}  // namespace host
