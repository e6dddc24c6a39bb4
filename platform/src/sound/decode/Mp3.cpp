// MP3 through libmpg123, fed from memory through a reader of our own: the audio thread never
// reads a file, and a stream's bytes are read once when it is created.
#include "sound/decode/Decode.h"

#include <mpg123.h>

#include <cstring>
#include <sys/types.h>

namespace plat {

// Holds everything one decoder needs: the caller's bytes, a read position in them that ReadBytes
// and SeekBytes move, the output format fixed by the first successful open, and the libmpg123
// handle, which OpenHandle replaces on every open.
struct StreamDecoder {
    const unsigned char* bytes = nullptr;
    size_t size = 0;
    size_t offset = 0;
    int channels = 0;
    int rate = 0;
    mpg123_handle* handle = nullptr;
};

// Frees the libmpg123 handle and then the struct. The bytes belong to the caller and are not freed
// here.
void StreamDecoderDelete::operator()(StreamDecoder* decoder) const {
    if (decoder->handle != nullptr) {
        mpg123_delete(decoder->handle);
    }
    delete decoder;
}

namespace {

// This is libmpg123's read callback. It copies up to `count` bytes from the current offset and
// advances the offset. Returning 0 signals the end. For example, with size 100, offset 90 and
// count 64, it copies 10 bytes, the offset becomes 100, and the next call returns 0.
mpg123_ssize_t ReadBytes(void* io, void* buffer, size_t count) {
    StreamDecoder& d = *static_cast<StreamDecoder*>(io);
    const size_t left = d.size - d.offset;
    const size_t n = count < left ? count : left;
    if (n == 0) {
        return 0;  // also an empty file, whose bytes have no address
    }
    std::memcpy(buffer, d.bytes + d.offset, n);
    d.offset += n;
    return static_cast<mpg123_ssize_t>(n);
}

// This is the seek callback. SEEK_SET counts from 0, SEEK_CUR from the offset, and any other
// `whence` from the end. A target before 0 or past the size returns -1 and leaves the offset as it
// was. For example, with size 100, SEEK_END and offset -10, the result is 90.
off_t SeekBytes(void* io, off_t offset, int whence) {
    StreamDecoder& d = *static_cast<StreamDecoder*>(io);
    off_t base = whence == SEEK_SET ? 0 : (whence == SEEK_CUR ? static_cast<off_t>(d.offset) : static_cast<off_t>(d.size));
    const off_t to = base + offset;
    if (to < 0 || static_cast<size_t>(to) > d.size) {
        return -1;
    }
    d.offset = static_cast<size_t>(to);
    return to;
}

// Builds a new handle and reads from byte 0. The first open and every rewind both go through here,
// so a rewind starts a fresh decoder rather than seeking.
bool OpenHandle(StreamDecoder& d, std::string& why) {
    // The function-local static makes mpg123_init run once, on the first open.
    static const int initialised = mpg123_init();
    (void)initialised;
    if (d.handle != nullptr) {
        mpg123_delete(d.handle);
    }
    d.offset = 0;
    int error = MPG123_OK;
    d.handle = mpg123_new(nullptr, &error);
    if (d.handle == nullptr) {
        why = "decoder not made";
        return false;
    }
    mpg123_param(d.handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0.0);
    // Clears every output format, then allows only 32-bit float, mono or stereo, at each rate the
    // library lists. The stream therefore keeps its own rate and always comes out as floats.
    mpg123_format_none(d.handle);
    const long* rates = nullptr;
    size_t count = 0;
    mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; ++i) {
        mpg123_format(d.handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    }
    // The io pointer given to libmpg123 is `&d`, which ReadBytes and SeekBytes cast back.
    if (mpg123_replace_reader_handle(d.handle, ReadBytes, SeekBytes, nullptr) != MPG123_OK ||
        mpg123_open_handle(d.handle, &d) != MPG123_OK) {
        why = "decoder not opened";
        return false;
    }
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123_getformat(d.handle, &rate, &channels, &encoding) != MPG123_OK || channels < 1 || channels > 2 ||
        rate <= 0 || encoding != MPG123_ENC_FLOAT_32) {
        why = "no MPEG audio frames";
        return false;
    }
    // `d.channels` is nonzero only after an earlier successful open. On a rewind, the reopened
    // data must therefore match the format the caller was already given.
    if (d.channels != 0 && (d.channels != channels || d.rate != rate)) {
        why = "format changed";
        return false;
    }
    d.channels = channels;
    d.rate = static_cast<int>(rate);
    return true;
}

}  // namespace

// The bytes must stay alive and unchanged for as long as the decoder exists, since each rewind
// reads them again.
StreamDecoderPtr OpenStream(const unsigned char* bytes, size_t size, int& channels, int& rate, std::string& why) {
    StreamDecoderPtr decoder(new StreamDecoder);
    decoder->bytes = bytes;
    decoder->size = size;
    if (!OpenHandle(*decoder, why)) {
        return nullptr;
    }
    // Decodes up to 64 frames to prove the data yields samples. The buffer holds 64 frames at the
    // two-channel maximum.
    float probe[2 * 64];
    const long got = ReadStream(*decoder, probe, 64, why);
    if (got <= 0) {
        if (got == 0) {
            why = "no samples";
        }
        return nullptr;
    }
    // Rewinds so the caller's first read starts at frame 0 and the probed frames are not lost.
    if (!RewindStream(*decoder)) {
        return nullptr;
    }
    channels = decoder->channels;
    rate = decoder->rate;
    return decoder;
}

bool RewindStream(StreamDecoder& decoder) {
    std::string why;
    return OpenHandle(decoder, why);
}

long ReadStream(StreamDecoder& d, float* out, long maxFrames, std::string& why) {
    if (d.handle == nullptr) {
        why = "decoder closed";
        return -1;
    }
    // The request is in bytes. For example, 4096 stereo frames make 4096 × 2 × 4 = 32768 bytes.
    const size_t want = static_cast<size_t>(maxFrames) * d.channels * sizeof(float);
    size_t filled = 0;
    int emptyReads = 0;  // a junk frame may give nothing once; only a run of them ends the data
    while (filled < want) {
        size_t done = 0;
        const int result = mpg123_read(d.handle, reinterpret_cast<unsigned char*>(out) + filled, want - filled, &done);
        filled += done;
        if (result == MPG123_DONE) {
            break;
        }
        // A format change is accepted only if it keeps the same channels and rate.
        if (result == MPG123_NEW_FORMAT) {
            long rate = 0;
            int channels = 0;
            int encoding = 0;
            mpg123_getformat(d.handle, &rate, &channels, &encoding);
            if (channels != d.channels || rate != d.rate) {
                why = "format changed mid-stream";
                return -1;
            }
            continue;
        }
        if (result != MPG123_OK) {
            why = mpg123_strerror(d.handle);
            return -1;
        }
        // Counts consecutive successful reads that give no bytes. The 17th in a row ends this read
        // as though the data had ended.
        emptyReads = done == 0 ? emptyReads + 1 : 0;
        if (emptyReads > 16) {
            break;
        }
    }
    // Converts bytes to whole frames. For example, 32768 / (2 × 4) = 4096.
    return static_cast<long>(filled / (d.channels * sizeof(float)));
}

}  // namespace plat
