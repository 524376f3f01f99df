/*
 * Checks the bytes and image parameters that JPXStream delivers against samples known beforehand.
 * The expected samples come from decoding the same data with OpenJPEG directly, from arrays that
 * encode() turned into a lossless image, or from a formula. The OpenJPEG encoder and decoder run
 * on strings in memory, through small read, write, skip and seek callbacks that share one
 * position. Tests wrap their data with jpx(), read it with readAll() and compare contents or
 * sizes, while ErrorCapture lets them check the messages reported on the way.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <openjpeg.h>

#include "filters/JPXStream.h"
#include "objects/Array.h"
#include "tests/filters/DecoderTestSupport.h"
#include "tests/support/TestSupport.h"

using decodertest::ErrorCapture;
using decodertest::fixture;
using decodertest::intDict;
using decodertest::memStream;
using decodertest::readAll;
using decodertest::sameBytes;

namespace {

std::unique_ptr<JPXStream> jpx(const std::string &data, Object dict = Object())
{
    return std::make_unique<JPXStream>(memStream(data, std::move(dict)));
}

// --- OpenJPEG used directly: the encoder makes exact test images, the decoder gives the expected samples.

struct MemoryOut
{
    std::string data;
    // May lie before the end of data after a seek, so that a write can replace bytes written
    // earlier.
    size_t pos = 0;
};

// Grows the buffer only when a write runs past its end, so bytes behind an overwritten span
// survive: with 100 bytes held, writing 4 at position 10 leaves the size at 100. Returning n tells
// OpenJPEG that all bytes were taken.
OPJ_SIZE_T writeOut(void *buffer, OPJ_SIZE_T n, void *user)
{
    auto *out = static_cast<MemoryOut *>(user);
    if (out->pos + n > out->data.size()) {
        out->data.resize(out->pos + n);
    }
    std::memcpy(&out->data[out->pos], buffer, n);
    out->pos += n;
    return n;
}

OPJ_OFF_T skipOut(OPJ_OFF_T n, void *user)
{
    auto *out = static_cast<MemoryOut *>(user);
    out->pos += static_cast<size_t>(n);
    // A skip past the end fills the gap with zero bytes, so the skipped span exists in the output
    // even if nothing is written there later.
    if (out->pos > out->data.size()) {
        out->data.resize(out->pos);
    }
    return n;
}

// Leaves the buffer as it is; if the position lies past the end, the next writeOut() or skipOut()
// enlarges it.
OPJ_BOOL seekOut(OPJ_OFF_T pos, void *user)
{
    static_cast<MemoryOut *>(user)->pos = static_cast<size_t>(pos);
    return OPJ_TRUE;
}

struct Component
{
    // Row by row. The count must fit the subsampled size of the component, which encode() works
    // out from dx.
    std::vector<int> samples;
    int precision = 8;
    bool sgnd = false;
    // Subsampling step for both directions: 2 turns a 4 x 4 image into a 2 x 2 component.
    int dx = 1;
};

// A lossless codestream (or JP2 file) of the given components, each width × height / dx samples.
std::string encode(int width, int height, const std::vector<Component> &comps, OPJ_COLOR_SPACE space = OPJ_CLRSPC_GRAY,
                   OPJ_CODEC_FORMAT format = OPJ_CODEC_J2K)
{
    std::vector<opj_image_cmptparm_t> params(comps.size());
    for (size_t i = 0; i < comps.size(); ++i) {
        std::memset(&params[i], 0, sizeof params[i]);
        params[i].dx = params[i].dy = static_cast<OPJ_UINT32>(comps[i].dx);
        // Rounded up, so that a partly covered last column still gets a sample: width 3 with dx 2
        // gives (3 + 1) / 2 = 2.
        params[i].w = static_cast<OPJ_UINT32>((width + comps[i].dx - 1) / comps[i].dx);
        params[i].h = static_cast<OPJ_UINT32>((height + comps[i].dx - 1) / comps[i].dx);
        params[i].prec = static_cast<OPJ_UINT32>(comps[i].precision);
        params[i].sgnd = comps[i].sgnd ? 1 : 0;
    }
    opj_image_t *image = opj_image_create(static_cast<OPJ_UINT32>(comps.size()), params.data(), space);
    image->x0 = image->y0 = 0;
    image->x1 = static_cast<OPJ_UINT32>(width);
    image->y1 = static_cast<OPJ_UINT32>(height);
    for (size_t i = 0; i < comps.size(); ++i) {
        // The image holds w x h values for this component, so a longer samples vector would write
        // past them. A shorter one leaves the rest as OpenJPEG allocated it.
        for (size_t j = 0; j < comps[i].samples.size(); ++j) {
            image->comps[i].data[j] = comps[i].samples[j];
        }
    }
    opj_cparameters_t cp;
    opj_set_default_encoder_parameters(&cp);
    cp.tcp_numlayers = 1;
    // Rate 0 puts no size limit on the single layer. Together with the reversible transform that
    // OpenJPEG uses by default, this brings the samples back exactly, which the expected bytes in
    // the tests rely on.
    cp.tcp_rates[0] = 0;
    cp.cp_disto_alloc = 1;
    // One resolution means no wavelet decomposition, which suits images as small as 3 x 2.
    cp.numresolution = 1;
    opj_codec_t *codec = opj_create_compress(format);
    MemoryOut out;
    opj_stream_t *stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE);
    // No free function is given, because the buffer is a local variable that OpenJPEG must not
    // release.
    opj_stream_set_user_data(stream, &out, nullptr);
    opj_stream_set_write_function(stream, writeOut);
    opj_stream_set_skip_function(stream, skipOut);
    opj_stream_set_seek_function(stream, seekOut);
    // The calls must run in this order, and the first failure skips the rest. The result is kept
    // until the three objects are destroyed, so a failure leaks nothing.
    const bool ok = opj_setup_encoder(codec, &cp, image) && opj_start_compress(codec, image, stream) &&
                    opj_encode(codec, stream) && opj_end_compress(codec, stream);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
    // A fatal ASSERT cannot be used in a function that returns a value, so after a failure the
    // caller still gets the bytes written so far.
    EXPECT_TRUE(ok);
    return out.data;
}

struct MemoryIn
{
    // Borrowed, so the string must outlive the decoding.
    const std::string *data;
    size_t pos = 0;
};

OPJ_SIZE_T readIn(void *buffer, OPJ_SIZE_T n, void *user)
{
    auto *in = static_cast<MemoryIn *>(user);
    if (in->pos >= in->data->size()) {
        // OpenJPEG takes -1 as the end of the stream; returning 0 would not say so.
        return static_cast<OPJ_SIZE_T>(-1);
    }
    n = std::min<OPJ_SIZE_T>(n, in->data->size() - in->pos);
    std::memcpy(buffer, in->data->data() + in->pos, n);
    in->pos += n;
    return n;
}

// The position may pass the end of the data here, which readIn() then treats as the end of the
// stream.
OPJ_OFF_T skipIn(OPJ_OFF_T n, void *user)
{
    static_cast<MemoryIn *>(user)->pos += static_cast<size_t>(n);
    return n;
}

OPJ_BOOL seekIn(OPJ_OFF_T pos, void *user)
{
    static_cast<MemoryIn *>(user)->pos = static_cast<size_t>(pos);
    return OPJ_TRUE;
}

struct ImageDeleter
{
    void operator()(opj_image_t *image) const { opj_image_destroy(image); }
};
using ImagePtr = std::unique_ptr<opj_image_t, ImageDeleter>;

// Decodes a whole image without JPXStream, to serve as the reference. The format must match the
// data, since no other one is tried. A failure in any of the three decoding steps gives a null
// pointer, which the tests check with ASSERT_TRUE before using the image.
ImagePtr openjpegDecode(const std::string &data, OPJ_CODEC_FORMAT format)
{
    MemoryIn in{&data};
    opj_stream_t *stream = opj_stream_default_create(OPJ_TRUE);
    opj_stream_set_user_data(stream, &in, nullptr);
    // A read callback cannot tell OpenJPEG how much data there is, so the length is given
    // separately.
    opj_stream_set_user_data_length(stream, data.size());
    opj_stream_set_read_function(stream, readIn);
    opj_stream_set_skip_function(stream, skipIn);
    opj_stream_set_seek_function(stream, seekIn);
    opj_dparameters_t params;
    opj_set_default_decoder_parameters(&params);
    opj_codec_t *codec = opj_create_decompress(format);
    opj_setup_decoder(codec, &params);
    opj_image_t *image = nullptr;
    const bool ok =
        opj_read_header(stream, codec, &image) && opj_decode(codec, stream, image) && opj_end_decompress(codec, stream);
    opj_destroy_codec(codec);
    opj_stream_destroy(stream);
    // A failure may come after the header has already created the image, so it is destroyed here;
    // OpenJPEG accepts null if there is none.
    if (!ok) {
        opj_image_destroy(image);
        return nullptr;
    }
    return ImagePtr(image);
}

// The 8-bit samples of the first `n` components, interleaved pixel by pixel.
std::string interleave(const opj_image_t &image, unsigned n)
{
    std::string out;
    // The size of component 0 is used for all, so the components read must have the same width and
    // height, and the image must have at least n of them.
    const size_t pixels = static_cast<size_t>(image.comps[0].w) * image.comps[0].h;
    for (size_t i = 0; i < pixels; ++i) {
        for (unsigned c = 0; c < n; ++c) {
            out.push_back(static_cast<char>(image.comps[c].data[i]));
        }
    }
    return out;
}

struct Params
{
    // The starting values differ from what the tests expect for mode and bits, and alpha starts as
    // true, so an output that is never set shows up where the test expects something else.
    int bits = -1;
    int mode = -1;
    bool alpha = true;
};

Params imageParams(JPXStream &s)
{
    Params p;
    s.getImageParams(&p.bits, &p.mode, &p.alpha);
    return p;
}

// Compares both the delivered bytes and the parameters. In these cases mode is 1 when one
// component is delivered and 2 when three are. The alpha flag is true for the RGBA image but false
// for gray with alpha, although both lose their last component.
TEST(JPXStream, PILImagesDecodeAsOpenJPEGDoes)
{
    struct Case
    {
        const char *name;
        OPJ_CODEC_FORMAT format;
        unsigned delivered;
        int mode;
        bool alpha;
    };
    // Written by PIL; the alpha component of the RGBA and gray+alpha images is dropped without SMaskInData.
    const Case cases[] = {
        {"rgb.jp2", OPJ_CODEC_JP2, 3, 2, false},
        {"gray.j2k", OPJ_CODEC_J2K, 1, 1, false},
        {"rgba.jp2", OPJ_CODEC_JP2, 3, 2, true},
        {"gray_alpha.jp2", OPJ_CODEC_JP2, 1, 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string data = fixture(c.name);
        ImagePtr reference = openjpegDecode(data, c.format);
        ASSERT_TRUE(reference);
        ErrorCapture errors;
        auto s = jpx(data);
        // Asked before reading: the parameters decode the image first.
        const Params p = imageParams(*s);
        EXPECT_TRUE(sameBytes(readAll(*s), interleave(*reference, c.delivered)));
        EXPECT_TRUE(sameBytes(readAll(*jpx(data), false), interleave(*reference, c.delivered)));
        EXPECT_EQ(p.bits, 8);
        EXPECT_EQ(p.mode, c.mode);
        EXPECT_EQ(p.alpha, c.alpha);
        // The JP2 format is tried first, so a raw codestream must report this message and a JP2
        // file must not.
        EXPECT_EQ(errors.contains("Did no succeed opening JPX Stream as JP2, trying as J2K."),
                  c.format == OPJ_CODEC_J2K);
    }
}

TEST(JPXStream, AlphaIsKeptWithSMaskInDataOrOnRequest)
{
    for (const char *name : {"rgba.jp2", "gray_alpha.jp2"}) {
        SCOPED_TRACE(name);
        const std::string data = fixture(name);
        ImagePtr reference = openjpegDecode(data, OPJ_CODEC_JP2);
        ASSERT_TRUE(reference);
        const std::string all = interleave(*reference, reference->numcomps);
        EXPECT_TRUE(sameBytes(readAll(*jpx(data, intDict({{"SMaskInData", 1}}))), all));
        // One component of numcomps is missing, written without division: for RGBA, 3 bytes per
        // pixel times 4 equals 4 bytes per pixel times 3.
        EXPECT_EQ(readAll(*jpx(data, intDict({{"SMaskInData", 0}}))).size() * reference->numcomps,
                  all.size() * (reference->numcomps - 1));
        auto s = jpx(data);
        s->setKeepAlpha(true);
        EXPECT_TRUE(sameBytes(readAll(*s), all));
    }
    // More than four components: CMYK with alpha, the last one dropped.
    const std::vector<int> ramp = {0, 50, 100, 150, 200, 250};
    const std::string five = encode(3, 2, {{ramp}, {ramp}, {ramp}, {ramp}, {ramp}});
    auto s = jpx(five);
    const Params p = imageParams(*s);
    // Six pixels with four of the five components each, so 24 bytes.
    EXPECT_EQ(readAll(*s).size(), 6u * 4);
    EXPECT_EQ(p.mode, 3);
    EXPECT_TRUE(p.alpha);
}

// Signed samples are first moved up by half their range, then samples wider than 8 bits are
// shifted down with rounding and narrower ones shifted up. For signed 12 bits, 8 becomes 2056 or
// 0x808; shifting by 4 gives 0x80, and the highest dropped bit is set, so 0x81 comes out. For 4
// bits, 15 becomes 0xf0 and not 0xff.
TEST(JPXStream, SamplesAreConvertedToEightBits)
{
    struct Case
    {
        const char *name;
        Component comp;
        std::string expected;
    };
    const Case cases[] = {
        // The highest dropped bit rounds up; 256 clamps to 255.
        {"16-bit", {{0x1234, 0x12ff, 0xffff, 0x0080, 0x007f, 0}, 16}, std::string("\x12\x13\xff\x01\x00\x00", 6)},
        {"1-bit", {{0, 1, 1, 0, 1, 0}, 1}, std::string("\x00\x80\x80\x00\x80\x00", 6)},
        {"4-bit", {{0, 15, 8, 1, 2, 3}, 4}, std::string("\x00\xf0\x80\x10\x20\x30", 6)},
        {"signed 8-bit", {{-128, 127, 0, -1, 1, 5}, 8, true}, std::string("\x00\xff\x80\x7f\x81\x85", 6)},
        {"signed 12-bit", {{-2048, 2047, 0, -1, 8, 24}, 12, true}, std::string("\x00\xff\x80\x80\x81\x82", 6)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ErrorCapture errors;
        EXPECT_TRUE(sameBytes(readAll(*jpx(encode(3, 2, {c.comp}))), c.expected));
    }
}

TEST(JPXStream, SixteenBitPILImage)
{
    const std::string data = fixture("gray16.j2k");
    ImagePtr reference = openjpegDecode(data, OPJ_CODEC_J2K);
    ASSERT_TRUE(reference);
    ASSERT_EQ(reference->comps[0].prec, 16u);
    std::string expected;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 24; ++x) {
            // The values PIL was given (see make_fixtures.py); the image is lossless.
            const int v = (x * 2711 + y * 977) % 65536;
            ASSERT_EQ(reference->comps[0].data[y * 24 + x], v);
            // For x = 1 and y = 0 the value is 2711, that is 10 * 256 + 151; bit 7 is set, so the
            // expected byte is 11.
            expected.push_back(static_cast<char>(std::min((v >> 8) + ((v >> 7) & 1), 255)));
        }
    }
    EXPECT_TRUE(sameBytes(readAll(*jpx(data)), expected));
}

// A stream dictionary whose colour space is Indexed over DeviceRGB with 255 as the highest index.
Object indexedDict()
{
    auto colorSpace = std::make_unique<Array>(nullptr);
    colorSpace->add(Object::fromNameString("Indexed"));
    colorSpace->add(Object::fromNameString("DeviceRGB"));
    colorSpace->add(Object(255));
    auto dict = std::make_unique<Dict>(nullptr);
    dict->add("ColorSpace", Object(std::move(colorSpace)));
    return Object(std::move(dict));
}

// An index must keep its value, because scaling would pick another palette entry. So 17 stays 17
// and 300 is clamped to 255, while without the dictionary the same 16-bit samples are scaled and
// 17 becomes 0.
TEST(JPXStream, IndexedSamplesAreDeliveredAsIndices)
{
    const std::string data = encode(3, 2, {{{5, 300, 255, 0x1234, 0, 17}, 16}});
    EXPECT_TRUE(sameBytes(readAll(*jpx(data, indexedDict())), std::string("\x05\xff\xff\xff\x00\x11", 6)));
    EXPECT_TRUE(sameBytes(readAll(*jpx(data)), std::string("\x00\x01\x01\x12\x00\x00", 6)));
}

TEST(JPXStream, BrokenImagesDeliverNothing)
{
    {
        ErrorCapture errors;
        auto s = jpx("this is not a JPEG 2000 image");
        EXPECT_EQ(readAll(*s), "");
        EXPECT_TRUE(errors.contains("Did no succeed opening JPX Stream as J2K, trying as JPT."));
        EXPECT_TRUE(errors.contains("Did no succeed opening JPX Stream."));
        // Parameters can still be asked for after a failed decode; they then report mode 1 without
        // alpha.
        const Params p = imageParams(*s);
        EXPECT_EQ(p.mode, 1);
        EXPECT_FALSE(p.alpha);
    }
    {
        ErrorCapture errors;
        const std::vector<int> four(4, 100);
        const std::vector<int> full(16, 7);
        // Component 1 has a step of 2, so it is 2 x 2 and needs only four samples beside the
        // sixteen of its neighbours.
        const std::string data = encode(4, 4, {{full}, {four, 8, false, 2}, {full}});
        EXPECT_EQ(readAll(*jpx(data)), "");
        EXPECT_TRUE(errors.contains("Component 1 has different WxH than component 0"));
    }
    {
        ErrorCapture errors;
        const std::string data = fixture("rgb.jp2");
        // A file cut to a third may deliver something or nothing, but only whole RGB pixels. With
        // just 20 bytes nothing can come out.
        EXPECT_EQ(readAll(*jpx(data.substr(0, data.size() / 3))).size() % 3, 0u);
        EXPECT_EQ(readAll(*jpx(data.substr(0, 20))), "");
    }
}

// A codestream of one tile and one component whose only packet is empty, as the header of a hostile file
// declares any size in a few bytes.
std::string emptyTileCodestream(unsigned int width, unsigned int height, int bits)
{
    std::string out;
    // Multi-byte values are built from this one upwards, high byte first, as JPEG 2000 stores
    // them.
    auto u8 = [&out](unsigned int v) { out += static_cast<char>(v & 0xff); };
    auto u16 = [&u8](unsigned int v) {
        u8(v >> 8);
        u8(v);
    };
    auto u32 = [&u16](unsigned int v) {
        u16(v >> 16);
        u16(v & 0xffff);
    };
    u16(0xff4f);
    u16(0xff51); // SIZ: the image and its tile of the same size, one component
    // Segment lengths count their own two bytes but not the marker: 38 bytes plus 3 for the single
    // component.
    u16(41);
    u16(0);
    for (unsigned int v : {width, height, 0u, 0u, width, height, 0u, 0u}) {
        u32(v);
    }
    u16(1);
    u8(static_cast<unsigned int>(bits - 1));
    u8(1);
    u8(1);
    u16(0xff52); // COD: one layer, no decomposition, reversible
    u16(12);
    // The two 4s stand for code blocks of 64 x 64, as the exponent is stored less 2, and the final
    // 1 picks the reversible transform.
    for (unsigned int v : {0u, 0u, 0u, 1u, 0u, 0u, 4u, 4u, 0u, 1u}) {
        u8(v);
    }
    u16(0xff5c); // QCD: no quantisation
    u16(4);
    u8(0x20);
    // The exponent sits in the upper five bits: 8-bit samples give 9 << 3 = 72.
    u8(static_cast<unsigned int>(bits + 1) << 3);
    u16(0xff90); // SOT, SOD and the empty packet
    u16(10);
    u16(0);
    // Length of the tile part from its SOT marker on: 12 bytes of SOT, 2 of SOD and 1 for the
    // empty packet.
    u32(15);
    u8(0);
    u8(1);
    u16(0xff93);
    u8(0);
    u16(0xffd9);
    return out;
}

// Sizes are checked when the header has been read, before anything is decoded: 82 bytes declaring 48 ×
// 99,418,144 pixels once cost gigabytes and seconds, and 33,554,664 × 15 at 16 bits two gigabytes.
TEST(JPXStream, SizesBeyondTheImageLimitsAreRefusedBeforeDecoding)
{
    struct Case
    {
        unsigned int width, height;
        int bits;
        bool refused;
    };
    // 65500 passes and 65501 is refused, which pins the limit for one side. The last two cases
    // have one small side each, so a check of the other side or of the total is needed.
    const Case cases[] = {{48, 48, 8, false},  {65500, 1, 8, false},     {1, 65500, 16, false},
                          {65501, 1, 8, true}, {48, 99418144, 8, true}, {33554664, 15, 16, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        ErrorCapture errors;
        auto s = jpx(emptyTileCodestream(c.width, c.height, c.bits));
        const std::string samples = readAll(*s);
        EXPECT_EQ(errors.contains("JPX image is too large (" + std::to_string(c.width) + " x " +
                                  std::to_string(c.height) + ")"),
                  c.refused);
        // An accepted image delivers one byte per sample, at 16 bits too, even though its packet
        // carries no data.
        EXPECT_EQ(samples.size(), c.refused ? 0u : static_cast<size_t>(c.width) * c.height);
    }
}

TEST(JPXStream, LengthOnlySuggestsTheBufferSize)
{
    const std::string data = fixture("rgb.jp2");
    const std::string expected = readAll(*jpx(data));
    // Makes sure that the comparison below does not run on an empty or shortened result.
    ASSERT_EQ(expected.size(), 48u * 32 * 3);
    // Too small a Length grows the buffer; a hostile one must not allocate what it claims.
    for (const int length : {0, 1, 100, 2147483647}) {
        SCOPED_TRACE(length);
        EXPECT_TRUE(sameBytes(readAll(*jpx(data, intDict({{"Length", length}}))), expected));
    }
}

TEST(JPXStream, CloseDropsTheImageAndRewindDecodesAgain)
{
    const std::string data = fixture("gray.j2k");
    auto s = jpx(data);
    ASSERT_TRUE(s->rewind());
    const int first = s->getChar();
    EXPECT_EQ(s->getPos(), 1);
    EXPECT_NE(first, EOF);
    s->close();
    // After close() reading does not decode by itself; it needs another rewind().
    EXPECT_EQ(s->getChar(), EOF);
    ASSERT_TRUE(s->rewind());
    EXPECT_EQ(s->lookChar(), first);
    EXPECT_EQ(s->getChar(), first);
    // A rewind while the image exists restarts delivery without decoding again.
    ASSERT_TRUE(s->rewind());
    // The position returns to 0 as well, so delivery starts again at the first sample.
    EXPECT_EQ(s->getPos(), 0);
    EXPECT_EQ(s->getChar(), first);
    EXPECT_EQ(s->getKind(), strJPX);
    EXPECT_FALSE(s->getPSFilter(2, "").has_value());
}

} // namespace
