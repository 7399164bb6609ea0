/*
 * Opens audio files through libsndfile and hands out their samples as interleaved blocks, at the
 * width the converter is fed. The constructor works out everything from the header and the
 * library's log, and what it leaves in info_.width and integer_pcm_ decides which of three
 * decoding paths read() takes. A decoding error is kept in read_error_, after which read() yields
 * no more frames. The functions beside the class turn extensions into libsndfile format codes,
 * with 0 for one that is not known, and format codes into names for messages.
 */
#include "audio_file.hpp"

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <stdexcept>

#include "header_length.hpp"

namespace zuresample {

namespace {

// An integer encoding, the bytes per sample it is read at and its name in messages. A subtype that
// is not in the table is read through double instead.
struct Encoding {
    int subtype;
    int width;
    const char *name;
};

constexpr Encoding kEncodings[] = {
    {SF_FORMAT_PCM_16, 2, "16-bit"},  {SF_FORMAT_PCM_24, 3, "24-bit"},
    {SF_FORMAT_PCM_32, 4, "32-bit"},  {SF_FORMAT_ALAC_16, 2, "ALAC 16-bit"},
    {SF_FORMAT_ALAC_24, 3, "ALAC 24-bit"}, {SF_FORMAT_ALAC_32, 4, "ALAC 32-bit"},
};

// Bytes of one sample in the file, 0 for compressed encodings.
int stored_bytes(int subtype) {
    // The constructor multiplies this by the channel count to give header_length the bytes of a
    // frame: 16-bit stereo gives 4, and a compressed encoding gives 0.
    switch (subtype) {
        case SF_FORMAT_PCM_S8: case SF_FORMAT_PCM_U8: case SF_FORMAT_ULAW: case SF_FORMAT_ALAW: return 1;
        case SF_FORMAT_PCM_16: return 2;
        case SF_FORMAT_PCM_24: return 3;
        case SF_FORMAT_PCM_32: case SF_FORMAT_FLOAT: return 4;
        case SF_FORMAT_DOUBLE: return 8;
        default: return 0;
    }
}

}  // namespace

std::string format_name(int format) {
    SF_FORMAT_INFO fi{};
    fi.format = format & SF_FORMAT_TYPEMASK;
    // libsndfile's long name is cut at the first space, so "WAV (Microsoft)" becomes "WAV"; a name
    // without a space stays whole.
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &fi, sizeof fi) == 0 && fi.name) {
        std::string name = fi.name;
        return name.substr(0, name.find(' '));
    }
    return "audio";
}

InputFile::InputFile(const std::string &path) : path_(path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        throw std::runtime_error("cannot read " + path + ": it is a folder");
    }
    SF_INFO sfi{};
    SNDFILE *f = sf_open(path.c_str(), SFM_READ, &sfi);
    if (!f) {
        // With no handle to ask, the null argument fetches the error of the failed open. The
        // access() checks then replace it with a plainer reason where one applies.
        std::string reason = sf_strerror(nullptr);
        if (access(path.c_str(), F_OK) != 0) reason = "no such file";
        else if (access(path.c_str(), R_OK) != 0) reason = "permission denied";
        throw std::runtime_error("cannot read " + path + ": " + reason);
    }
    file_ = reinterpret_cast<sf_private_tag *>(f);
    info_.rate = sfi.samplerate;
    info_.channels = sfi.channels;
    // libsndfile gives a stream without a length (AU from a pipe, for one) a count near
    // the largest number; 2^36 frames (99 hours at 192 kHz) is past any real file.
    info_.frames = sfi.frames > (int64_t{1} << 36) ? -1 : sfi.frames;
    // These defaults stand for an encoding outside kEncodings: 32-bit samples by way of double,
    // while outputBits stays at 16.
    info_.width = 4;
    const int subtype = sfi.format & SF_FORMAT_SUBMASK;
    std::string encoding = subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE
                               ? "floating point read as 32-bit"
                               : "read as 32-bit";
    for (const Encoding &e : kEncodings) {
        if (e.subtype == subtype) {
            info_.width = e.width;
            info_.outputBits = 8 * e.width;
            encoding = e.name;
            integer_pcm_ = true;
        }
    }
    info_.floating = subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
    info_.format = format_name(sfi.format) + " " + encoding;
    std::string log(16384, '\0');
    sf_command(f, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()));
    // The buffer is longer than the text, so it is cut at the first zero byte before header_length
    // parses it.
    log.resize(log.find('\0'));
    const HeaderLength h = header_length(log, sfi.channels * stored_bytes(subtype));
    info_.headerLonger = h.longer;
    info_.announced = h.frames;
}

InputFile::~InputFile() {
    if (file_) sf_close(reinterpret_cast<SNDFILE *>(file_));
}

int64_t InputFile::read(int64_t frames, std::vector<int16_t> &out16, std::vector<int32_t> &out32) {
    auto *f = reinterpret_cast<SNDFILE *>(file_);
    // After a failed read, zero frames are requested: the vector in use comes back empty, the
    // result is 0 and the first error text stays.
    if (!read_error_.empty()) frames = 0;
    const auto samples = static_cast<std::size_t>(frames * info_.channels);
    sf_count_t got = 0;
    if (info_.width == 2) {
        out16.resize(samples);
        got = sf_readf_short(f, out16.data(), frames);
        // Shrinking to what was read lets callers take the vector's size as the sample count, also
        // for the short last block.
        out16.resize(static_cast<std::size_t>(got * info_.channels));
    } else if (integer_pcm_) {
        out32.resize(samples);
        got = sf_readf_int(f, out32.data(), frames);
        out32.resize(static_cast<std::size_t>(got * info_.channels));
        if (info_.width == 3) {
            // The shift keeps the sign: 0x12345600 becomes 0x123456, and 0xFFFFFF00 becomes -1.
            for (int32_t &v : out32) v >>= 8;  // libsndfile left-justifies 24-bit samples
        }
    } else {
        // Any other encoding, decoded to full scale +-1.0, becomes 32-bit, clipped at full
        // scale (floating point may exceed it).
        scratch_.resize(samples);
        got = sf_readf_double(f, scratch_.data(), frames);
        out32.resize(static_cast<std::size_t>(got * info_.channels));
        for (std::size_t i = 0; i < out32.size(); ++i) {
            // 0.5 becomes 1073741824. Exactly 1.0 would be 2147483648, one more than int32_t
            // holds, so the clamp must come before the cast.
            const double v = std::clamp(scratch_[i] * 2147483648.0, -2147483648.0, 2147483647.0);
            out32[i] = static_cast<int32_t>(std::lrint(v));
        }
    }
    // A short count alone is the normal end of the file; only with an error set does it count as a
    // failure. The frames decoded before the error are still returned.
    if (got < frames && sf_error(f) != SF_ERR_NO_ERROR) read_error_ = sf_strerror(f);
    return got;
}

int format_for_extension(const std::string &extension) {
    std::string e;
    // std::tolower is undefined for negative values other than EOF, hence the cast through
    // unsigned char for bytes above 127.
    for (char c : extension) e += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (e == "wav" || e == "wave") return SF_FORMAT_WAV;
    if (e == "flac") return SF_FORMAT_FLAC;
    if (e == "aif" || e == "aiff" || e == "aifc") return SF_FORMAT_AIFF;
    if (e == "caf") return SF_FORMAT_CAF;
    if (e == "w64") return SF_FORMAT_W64;
    if (e == "rf64") return SF_FORMAT_RF64;
    if (e == "au" || e == "snd") return SF_FORMAT_AU;
    return 0;
}

int output_format(const std::string &path, const std::string &type) {
    // A type that is given wins even when it is unknown, and then the result is 0 whatever the
    // path's extension.
    if (!type.empty()) return format_for_extension(type);
    const std::string ext = std::filesystem::path(path).extension().string();
    // extension() includes the dot, which substr(1) drops. A name ending in a bare dot therefore
    // gives an empty extension and 0, not WAV.
    return ext.empty() ? SF_FORMAT_WAV : format_for_extension(ext.substr(1));
}

const char *known_extensions() { return "wav, flac, aiff (aif), caf, w64, rf64, au (snd)"; }

}  // namespace zuresample
