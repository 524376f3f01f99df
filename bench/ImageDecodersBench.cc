// Throughput of the image and compression decoders beside the same libraries used directly: libtiff for CCITT
// (PIL decodes Group 3 and 4 through it), libjpeg, OpenJPEG and the Brotli decoder. Figures are decoded
// bytes per second.
#include <benchmark/benchmark.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <brotli/decode.h>
#include <brotli/encode.h>
#include <jpeglib.h>
#include <openjpeg.h>
#include <tiffio.h>

#include "base/Error.h"
#include "filters/BrotliStream.h"
#include "filters/CCITTFaxStream.h"
#include "filters/DCTStream.h"
#include "filters/JPXStream.h"
#include "objects/Dict.h"
#include "objects/Stream.h"

namespace {

// Takes the error callback's signature and drops every message. The CCITT and JPX benchmarks
// install it ahead of their timed loops, so that decoder messages add no printing to the figures.
void quiet(ErrorCategory, Goffset, const char *) {}

// Wraps a string as the source stream that a decoder reads from. The stream is built on the
// string's own buffer, so the string has to outlive it; the callers here pass strings held in
// function-local statics.
std::unique_ptr<Stream> memStream(const std::string &data, bool withLength = false)
{
    // Without withLength the dictionary stays a default Object, so the decoder finds no Length to
    // go by.
    Object dict;
    if (withLength) {
        auto d = std::make_unique<Dict>(nullptr);
        d->add("Length", Object(static_cast<int>(data.size())));
        dict = Object(std::move(d));
    }
    return std::make_unique<MemStream>(data.data(), 0, static_cast<Goffset>(data.size()), std::move(dict));
}

// Rewinds the stream, reads it to its end in 64 KB blocks and returns the number of bytes
// delivered. A failed rewind gives 0, which shows up as zero throughput rather than as an error.
size_t drainBulk(Stream &s)
{
    // Static, so the buffer is neither on the stack nor set up anew for each pass. Each read
    // overwrites the last one, as only the byte count matters here.
    static unsigned char buf[65536];
    size_t total = 0;
    if (!s.rewind()) {
        return 0;
    }
    int n;
    // A count of zero or less ends the loop, so a decoder that stops early just yields a smaller
    // total.
    while ((n = s.getChars(sizeof buf, buf)) > 0) {
        total += static_cast<size_t>(n);
    }
    s.close();
    return total;
}

// A scanned-looking page: A4 at 300 dpi with lines of word-like black blocks.
constexpr int pageWidth = 2480;
constexpr int pageHeight = 3508;

// Draws the page as packed rows of one bit per pixel, a set bit being black. The generator starts
// from a fixed seed, so each run compresses and decodes the same picture.
std::vector<unsigned char> pageBits()
{
    // Rows are rounded up to whole bytes: (2480 + 7) / 8 = 310, and 310 × 3508 gives 1,087,480
    // bytes for the page.
    const int stride = (pageWidth + 7) / 8;
    std::vector<unsigned char> bits(static_cast<size_t>(stride) * pageHeight, 0);
    unsigned state = 1;
    auto rnd = [&state](int n) {
        // The multiplication relies on unsigned wrap-around. The shift drops the low bits, which
        // repeat after short periods in a generator of this kind.
        state = state * 1103515245 + 12345;
        return static_cast<int>((state >> 8) % static_cast<unsigned>(n));
    };
    for (int line = 200; line + 40 < pageHeight - 200; line += 60) {
        // A block starts at x = 2179 at the latest and is at most 139 wide, so it ends by column
        // 2317 and stays inside the 2480-pixel row.
        for (int x = 200; x < pageWidth - 300;) {
            const int w = 20 + rnd(120);
            // The bottom limit is drawn again at each test, which makes the lower edge irregular.
            // The last row reached is at most line + 36, within the margin that the outer loop's
            // line + 40 keeps.
            for (int y = line + rnd(6); y < line + 30 + rnd(8); ++y) {
                for (int i = x; i < x + w; ++i) {
                    // About one pixel in 25 stays white, so the blocks are speckled and the coder
                    // meets many short runs.
                    if (rnd(25) != 0) {
                        // The leftmost pixel is the highest bit of its byte: x = 203 falls in byte
                        // 25 with mask 0x80 >> 3 = 0x10.
                        bits[static_cast<size_t>(y) * stride + i / 8] |= static_cast<unsigned char>(0x80 >> (i % 8));
                    }
                }
            }
            x += w + 15 + rnd(30);
        }
    }
    return bits;
}

// The page as one Group 4 strip written by libtiff, and the TIFF file held open for libtiff's own decoding (its
// name is removed at once, so nothing is left behind).
struct CCITTPage
{
    // Open for reading for the life of the process, since each run of the libtiff benchmark
    // decodes through it.
    TIFF *tif;
    // The compressed bytes alone, without any TIFF structure around them, as CCITTFaxStream takes
    // them.
    std::string strip;
};

// Builds the page on the first call and hands out the same object afterwards. Both CCITT
// benchmarks call it before their loops, so drawing and encoding stay out of the timing.
const CCITTPage &ccittPage()
{
    static CCITTPage page = [] {
        CCITTPage p;
        char name[] = "/tmp/corvane-bench-XXXXXX";
        const int fd = mkstemp(name);
        // mkstemp serves to create a unique file; libtiff opens it again by name, so this
        // descriptor is not needed.
        close(fd);
        TIFF *tif = TIFFOpen(name, "w");
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, pageWidth);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, pageHeight);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        // Makes a zero bit white, matching pageBits, where set bits are black.
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        // One strip spans all rows, so strip 0 holds the whole page and one read fetches it.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, pageHeight);
        const std::vector<unsigned char> bits = pageBits();
        TIFFWriteEncodedStrip(tif, 0, const_cast<unsigned char *>(bits.data()), static_cast<tmsize_t>(bits.size()));
        // Closing writes out the TIFF directory, which has to be in the file before it is opened
        // for reading below.
        TIFFClose(tif);
        p.tif = TIFFOpen(name, "r");
        // The open handle keeps the file's data reachable after its name is gone, so this must
        // come after the second TIFFOpen.
        unlink(name);
        const tmsize_t rawSize = TIFFRawStripSize(p.tif, 0);
        p.strip.resize(static_cast<size_t>(rawSize));
        // Copies the strip as stored, without decoding; the size asked for is the compressed one.
        TIFFReadRawStrip(p.tif, 0, p.strip.data(), rawSize);
        return p;
    }();
    return page;
}

void BM_CCITT_Ours(benchmark::State &state)
{
    setErrorCallback(quiet);
    const CCITTPage &page = ccittPage();
    size_t total = 0;
    for (auto _ : state) {
        // The raw strip carries no dimensions, so the width and height have to be the ones it was
        // encoded with. The stream is rebuilt for each pass, so its set-up is part of the time.
        CCITTFaxStream s(memStream(page.strip), -1, false, false, pageWidth, pageHeight, true, false, 0);
        // No bulk read: consumers go through fetchChars, which reads this decoder byte by byte.
        static unsigned char buf[65536];
        if (!s.rewind()) {
            break;
        }
        int n;
        while ((n = s.fetchChars(sizeof buf, buf)) > 0) {
            total += static_cast<size_t>(n);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(total));
}
BENCHMARK(BM_CCITT_Ours)->Unit(benchmark::kMillisecond);

void BM_CCITT_Libtiff(benchmark::State &state)
{
    const CCITTPage &page = ccittPage();
    TIFF *tif = page.tif;
    // TIFFStripSize is the decoded size, 1,087,480 bytes for this page, so the one buffer takes
    // the full result of each pass.
    std::vector<unsigned char> out(static_cast<size_t>(TIFFStripSize(tif)));
    size_t total = 0;
    for (auto _ : state) {
        total += static_cast<size_t>(TIFFReadEncodedStrip(tif, 0, out.data(), static_cast<tmsize_t>(out.size())));
    }
    state.SetBytesProcessed(static_cast<int64_t>(total));
}
BENCHMARK(BM_CCITT_Libtiff)->Unit(benchmark::kMillisecond);

// A 2048 × 1536 photo-like RGB JPEG written by libjpeg, quality 85.
const std::string &jpegImage()
{
    // The image is encoded once, on first use, and kept in memory, so both DCT benchmarks read
    // identical bytes.
    static std::string jpeg = [] {
        const int w = 2048, h = 1536;
        jpeg_compress_struct cinfo;
        jpeg_error_mgr jerr;
        // libjpeg needs the error manager in place before the object is created. The standard one
        // ends the process on a fatal error, so no result codes are checked here.
        cinfo.err = jpeg_std_error(&jerr);
        jpeg_create_compress(&cinfo);
        unsigned char *mem = nullptr;
        unsigned long size = 0;
        // Starting from a null buffer makes libjpeg allocate one with malloc. It keeps the
        // addresses of mem and size, and both are final after jpeg_finish_compress.
        jpeg_mem_dest(&cinfo, &mem, &size);
        cinfo.image_width = w;
        cinfo.image_height = h;
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_RGB;
        // Has to follow in_color_space, from which the defaults are chosen, and precede the
        // quality setting, which it would otherwise overwrite.
        jpeg_set_defaults(&cinfo);
        jpeg_set_quality(&cinfo, 85, TRUE);
        jpeg_start_compress(&cinfo, TRUE);
        std::vector<unsigned char> row(w * 3);
        unsigned state = 7;
        while (cinfo.next_scanline < cinfo.image_height) {
            const int y = static_cast<int>(cinfo.next_scanline);
            for (int x = 0; x < w; ++x) {
                state = state * 1103515245 + 12345;
                const int noise = static_cast<int>((state >> 16) % 24);
                // The ramp plus noise can pass 255 and then wraps: x = 2047 gives 255, and with
                // noise 23 the sum 278 is stored as 22. Such jumps add sharp edges to the smooth
                // gradient.
                row[x * 3] = static_cast<unsigned char>((x / 8 + noise) & 0xff);
                row[x * 3 + 1] = static_cast<unsigned char>((y / 6 + noise) & 0xff);
                row[x * 3 + 2] = static_cast<unsigned char>(((x + y) / 10) & 0xff);
            }
            JSAMPROW rows[1] = {row.data()};
            // Each call advances next_scanline, which is what moves the enclosing loop on.
            jpeg_write_scanlines(&cinfo, rows, 1);
        }
        jpeg_finish_compress(&cinfo);
        // Copied before the buffer is released; free matches the malloc made by the memory
        // destination.
        std::string data(reinterpret_cast<char *>(mem), size);
        jpeg_destroy_compress(&cinfo);
        free(mem);
        return data;
    }();
    return jpeg;
}

// Goes through the complete libjpeg sequence on each pass, object creation included, because the
// benchmark of DCTStream also builds a new decoder each time.
void BM_DCT_Libjpeg(benchmark::State &state)
{
    const std::string &jpeg = jpegImage();
    size_t total = 0;
    for (auto _ : state) {
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr jerr;
        cinfo.err = jpeg_std_error(&jerr);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char *>(jpeg.data()), jpeg.size());
        jpeg_read_header(&cinfo, TRUE);
        jpeg_start_decompress(&cinfo);
        // The output dimensions are valid once jpeg_start_decompress has run, so the row cannot be
        // allocated earlier.
        std::vector<unsigned char> row(static_cast<size_t>(cinfo.output_width) * cinfo.output_components);
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW rows[1] = {row.data()};
            // The call returns the number of rows delivered, here up to one, times 2048 × 3 = 6144
            // bytes. A full pass adds 1536 × 6144 = 9,437,184.
            total += jpeg_read_scanlines(&cinfo, rows, 1) * row.size();
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
    }
    state.SetBytesProcessed(static_cast<int64_t>(total));
}
BENCHMARK(BM_DCT_Libjpeg)->Unit(benchmark::kMillisecond);

// Argument 1: the data have a Length and are read in blocks; 0: one byte per fill, as for inline images.
void BM_DCT_Ours(benchmark::State &state)
{
    const std::string &jpeg = jpegImage();
    size_t total = 0;
    for (auto _ : state) {
        auto src = memStream(jpeg, state.range(0) != 0);
        DCTStream s(std::move(src), -1, nullptr, 0);
        total += drainBulk(s);
    }
    state.SetBytesProcessed(static_cast<int64_t>(total));
}
BENCHMARK(BM_DCT_Ours)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

struct MemoryOut
{
    std::string data;
    // Write position, kept apart from data.size() because the encoder may seek back and overwrite
    // bytes it has already written.
    size_t pos = 0;
};

// A 1024 × 768 RGB JPEG 2000 codestream made with OpenJPEG's default (lossless) settings.
const std::string &jpxImage()
{
    // Encodes a noisy gradient into a growing memory buffer through three stream callbacks. The
    // result is a bare codestream without the JP2 file wrapper, which is why the decoder side also
    // asks for OPJ_CODEC_J2K.
    static std::string j2k = [] {
        const int w = 1024, h = 768;
        opj_image_cmptparm_t params[3];
        // Zeroing leaves the component origins at 0 and the samples unsigned; the loop sets the
        // rest.
        std::memset(params, 0, sizeof params);
        for (auto &p : params) {
            p.dx = p.dy = 1;
            p.w = w;
            p.h = h;
            p.prec = 8;
        }
        opj_image_t *image = opj_image_create(3, params, OPJ_CLRSPC_SRGB);
        // Creating the image sizes the component buffers from w and h but does not set its overall
        // extent, which the encoder works from.
        image->x1 = w;
        image->y1 = h;
        unsigned state = 3;
        for (int i = 0; i < w * h; ++i) {
            state = state * 1103515245 + 12345;
            const int noise = static_cast<int>((state >> 16) % 16);
            image->comps[0].data[i] = ((i % w) / 4 + noise) & 0xff;
            image->comps[1].data[i] = ((i / w) / 3 + noise) & 0xff;
            image->comps[2].data[i] = (i / 4096) & 0xff;
        }
        opj_cparameters_t cp;
        opj_set_default_encoder_parameters(&cp);
        cp.tcp_numlayers = 1;
        // A rate of 0 for the single layer asks for no compression limit, which keeps the coding
        // lossless.
        cp.tcp_rates[0] = 0;
        cp.cp_disto_alloc = 1;
        opj_codec_t *codec = opj_create_compress(OPJ_CODEC_J2K);
        MemoryOut out;
        // OPJ_FALSE makes this an output stream.
        opj_stream_t *stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE);
        opj_stream_set_user_data(stream, &out, nullptr);
        opj_stream_set_write_function(stream, [](void *buf, OPJ_SIZE_T n, void *user) -> OPJ_SIZE_T {
            auto *o = static_cast<MemoryOut *>(user);
            // Grows the buffer only when the write passes its end. At pos 100 with 120 bytes held,
            // 50 more bytes resize it to 150; a rewrite further back leaves the tail alone.
            if (o->pos + n > o->data.size()) {
                o->data.resize(o->pos + n);
            }
            std::memcpy(&o->data[o->pos], buf, n);
            o->pos += n;
            return n;
        });
        opj_stream_set_skip_function(stream, [](OPJ_OFF_T n, void *user) -> OPJ_OFF_T {
            auto *o = static_cast<MemoryOut *>(user);
            o->pos += static_cast<size_t>(n);
            // Skipping past the end fills the gap with zeros, so the buffer is at least as long as
            // the position.
            if (o->pos > o->data.size()) {
                o->data.resize(o->pos);
            }
            return n;
        });
        opj_stream_set_seek_function(stream, [](OPJ_OFF_T pos, void *user) -> OPJ_BOOL {
            static_cast<MemoryOut *>(user)->pos = static_cast<size_t>(pos);
            return OPJ_TRUE;
        });
        opj_setup_encoder(codec, &cp, image);
        opj_start_compress(codec, image, stream);
        opj_encode(codec, stream);
        // Finishes the codestream and flushes what the stream still buffers, so it must come
        // before the stream is destroyed and out.data is taken.
        opj_end_compress(codec, stream);
        opj_stream_destroy(stream);
        opj_destroy_codec(codec);
        opj_image_destroy(image);
        return out.data;
    }();
    return j2k;
}

struct MemoryIn
{
    const std::string *data;
    size_t pos;
};

void BM_JPX_OpenJPEG(benchmark::State &state)
{
    const std::string &j2k = jpxImage();
    size_t total = 0;
    for (auto _ : state) {
        MemoryIn in{&j2k, 0};
        opj_stream_t *stream = opj_stream_default_create(OPJ_TRUE);
        opj_stream_set_user_data(stream, &in, nullptr);
        // A custom stream cannot tell its length by itself; OpenJPEG uses this value to work out
        // how many bytes are left.
        opj_stream_set_user_data_length(stream, j2k.size());
        opj_stream_set_read_function(stream, [](void *buf, OPJ_SIZE_T n, void *user) -> OPJ_SIZE_T {
            auto *m = static_cast<MemoryIn *>(user);
            if (m->pos >= m->data->size()) {
                // OpenJPEG takes −1 converted to its unsigned size type as the end of the data,
                // where a return of 0 would not mean that.
                return static_cast<OPJ_SIZE_T>(-1);
            }
            n = std::min<OPJ_SIZE_T>(n, m->data->size() - m->pos);
            std::memcpy(buf, m->data->data() + m->pos, n);
            m->pos += n;
            return n;
        });
        opj_stream_set_skip_function(stream, [](OPJ_OFF_T n, void *user) -> OPJ_OFF_T {
            static_cast<MemoryIn *>(user)->pos += static_cast<size_t>(n);
            return n;
        });
        opj_stream_set_seek_function(stream, [](OPJ_OFF_T pos, void *user) -> OPJ_BOOL {
            static_cast<MemoryIn *>(user)->pos = static_cast<size_t>(pos);
            return OPJ_TRUE;
        });
        opj_dparameters_t params;
        opj_set_default_decoder_parameters(&params);
        opj_codec_t *codec = opj_create_decompress(OPJ_CODEC_J2K);
        opj_setup_decoder(codec, &params);
        opj_image_t *image = nullptr;
        // The steps must run in this order, and the pass is counted only if all three succeed. The
        // image pointer starts null, and destroying a null image does nothing.
        if (opj_read_header(stream, codec, &image) && opj_decode(codec, stream, image) &&
            opj_end_decompress(codec, stream)) {
            // Counts one byte per 8-bit sample, 1024 × 768 × 3 = 2,359,296, although OpenJPEG
            // keeps samples as 32-bit integers. This makes the figure comparable with bytes
            // drained from JPXStream.
            total += static_cast<size_t>(image->comps[0].w) * image->comps[0].h * image->numcomps;
        }
        opj_image_destroy(image);
        opj_destroy_codec(codec);
        opj_stream_destroy(stream);
    }
    state.SetBytesProcessed(static_cast<int64_t>(total));
}
BENCHMARK(BM_JPX_OpenJPEG)->Unit(benchmark::kMillisecond);

void BM_JPX_Ours(benchmark::State &state)
{
    setErrorCallback(quiet);
    const std::string &j2k = jpxImage();
    size_t total = 0;
    for (auto _ : state) {
        JPXStream s(memStream(j2k, true));
        total += drainBulk(s);
    }
    state.SetBytesProcessed(static_cast<int64_t>(total));
}
BENCHMARK(BM_JPX_Ours)->Unit(benchmark::kMillisecond);

// 16 MB of word-like text compressed at quality 5.
struct BrotliData
{
    size_t plainSize;
    std::string packed;
};

const BrotliData &brotliData()
{
    static BrotliData d = [] {
        std::string text;
        unsigned state = 5;
        // The text stops at the first word that reaches 16,777,216 bytes, so it runs over by at
        // most 9, a word with its ending being no longer than 10.
        while (text.size() < (16u << 20)) {
            state = state * 1103515245 + 12345;
            text += "word" + std::to_string((state >> 16) % 5000) + ((state >> 8) % 9 == 0 ? ".\n" : " ");
        }
        // The buffer starts at the encoder's worst-case size, a bound that holds for quality 2 and
        // above.
        BrotliData out{text.size(), std::string(BrotliEncoderMaxCompressedSize(text.size()), '\0')};
        // Passed in as the capacity and set by the encoder to the bytes written, to which packed
        // is then cut.
        size_t size = out.packed.size();
        BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                              reinterpret_cast<const uint8_t *>(text.data()), &size,
                              reinterpret_cast<uint8_t *>(out.packed.data()));
        out.packed.resize(size);
        return out;
    }();
    return d;
}

void BM_Brotli_Library(benchmark::State &state)
{
    const BrotliData &d = brotliData();
    // The same 64 KB that drainBulk uses, so both sides hand over output in blocks of equal size.
    std::vector<uint8_t> out(65536);
    size_t total = 0;
    for (auto _ : state) {
        BrotliDecoderState *dec = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
        size_t availIn = d.packed.size();
        const auto *nextIn = reinterpret_cast<const uint8_t *>(d.packed.data());
        BrotliDecoderResult result;
        // All input is available from the start, so a full output buffer is the one reason to go
        // round again. Success and errors both end the loop, and the output window is reset each
        // time.
        do {
            size_t availOut = out.size();
            uint8_t *nextOut = out.data();
            result = BrotliDecoderDecompressStream(dec, &availIn, &nextIn, &availOut, &nextOut, nullptr);
            total += out.size() - availOut;
        } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
        BrotliDecoderDestroyInstance(dec);
    }
    state.SetBytesProcessed(static_cast<int64_t>(total));
}
BENCHMARK(BM_Brotli_Library)->Unit(benchmark::kMillisecond);

void BM_Brotli_Ours(benchmark::State &state)
{
    const BrotliData &d = brotliData();
    size_t total = 0;
    for (auto _ : state) {
        BrotliStream s(memStream(d.packed));
        total += drainBulk(s);
    }
    state.SetBytesProcessed(static_cast<int64_t>(total));
}
BENCHMARK(BM_Brotli_Ours)->Unit(benchmark::kMillisecond);

} // namespace
