#ifndef CORVANE_GRAPHICS_GFXICCBASEDCOLORSPACE_H
#define CORVANE_GRAPHICS_GFXICCBASEDCOLORSPACE_H

// An ICCBased space: N components (1 to 4) described by an embedded ICC profile, with an alternate space for
// when the profile cannot be used. The profile is opened with Little CMS; one transform serves single colours
// and, for RGB and CMYK displays, a second one serves image rows, both from the profile to the display profile
// of the state the space was built for, or to sRGB without one. Each conversion whose transform is missing or
// delivers another colour model goes to the alternate space or derives its result from RGB.
//
// Single colours go through the transform 8 bits a component, and their results are kept per space, keyed by
// those bytes, up to a fixed number of colours: content streams set the same few colours over and over, and a
// transform built without optimisation costs microseconds a colour. Because the cache sits inside const
// conversions, one space (each copy has its own cache) must not be converted from two threads at once.
//
// Parsed spaces are also cached per output device (GfxICCSpaceCache), so that a profile used on every page is
// opened, and its transforms built, once.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/GfxColorManagement.h"
#include "graphics/GfxColorSpace.h"
#include "graphics/LruCache.h"
#include "objects/Object.h"

class Array;
class GfxDeviceCMYKColorSpace;

class GfxICCBasedColorSpace : public GfxColorSpace
{
public:
    // A space without a profile or transforms (setProfile and buildTransforms give them), Range 0..1 for every
    // component. `altA` must not be null and should have nCompsA components; nCompsA is kept within 0..4.
    // `iccProfileStreamA` is the reference of the profile stream, null or Ref::INVALID() for none.
    GfxICCBasedColorSpace(int nCompsA, std::unique_ptr<GfxColorSpace> &&altA, const Ref *iccProfileStreamA);
    ~GfxICCBasedColorSpace() override;

    // [/ICCBased stream]; null after a message when the array, the stream or N is unusable or N does not match
    // the alternate space. A profile lcms2 rejects still gives a space, without transforms. With a device, a
    // stream given by reference is looked up in and added to the device's cache; a cached space is reused only
    // when it was built for the same rendering intent. `out` and `state` may be null; the alternate is parsed
    // at recursion + 1.
    static std::unique_ptr<GfxICCBasedColorSpace> parse(const Array &arr, GfxOutputServices *out, GfxState *state,
                                                        int recursion);

    // (Re)builds both transforms from the profile to the state's display profile (sRGB without one) for the
    // state's rendering intent (relative colorimetric without a state). Does nothing without a profile. The
    // row transform is built only for RGB and CMYK displays and otherwise keeps what it was.
    void buildTransforms(GfxState *state);

    std::unique_ptr<GfxColorSpace> copy() const override;
    // Shares the profile and both transforms; the copy has its own alternate space, an empty result cache and
    // no PostScript text.
    std::unique_ptr<GfxICCBasedColorSpace> copyAsOwnType() const;
    GfxColorSpaceKind getKind() const override { return csICCBased; }

    void getGray(const GfxColor *color, GfxGray *gray) const override;
    // Through a CMYK display the first conversion of a colour gives the full-precision result of DeviceCMYK's
    // ink cube; repeats come from the cache, rounded to bytes.
    void getRGB(const GfxColor *color, GfxRGB *rgb) const override;
    void getCMYK(const GfxColor *color, GfxCMYK *cmyk) const override;
    void getDeviceN(const GfxColor *color, GfxColor *deviceN) const override;

    // Rows go through the row transform with no cache and no Lab rescaling of the samples.
    void getRGBLine(const unsigned char *in, unsigned int *out, int length) override;
    void getRGBLine(const unsigned char *in, unsigned char *out, int length) override;
    void getRGBXLine(const unsigned char *in, unsigned char *out, int length) override;
    void getCMYKLine(const unsigned char *in, unsigned char *out, int length) override;
    void getDeviceNLine(const unsigned char *in, unsigned char *out, int length) override;

    bool useGetRGBLine() const override;
    bool useGetCMYKLine() const override;
    bool useGetDeviceNLine() const override;

    int getComponentCount() const override { return nComps; }
    // Per component the value of its Range nearest 0.
    void getDefaultColor(GfxColor *color) const override;
    // The alternate space's.
    void getDefaultRanges(double *decodeLow, double *decodeRange, int maxImgPixel) const override;

    GfxColorSpace *getAlternateSpace() const { return alt.get(); }
    Ref getRef() const { return iccProfileStream; }
    double getRangeMin(int i) const { return rangeMin[i]; }
    double getRangeMax(int i) const { return rangeMax[i]; }
    const GfxLCMSProfilePtr &getProfile() const { return profile; }
    // The transforms stay as they are until the next buildTransforms.
    void setProfile(const GfxLCMSProfilePtr &profileA) { profile = profileA; }
    const std::shared_ptr<GfxColorTransform> &getTransform() const { return transform; }
    const std::shared_ptr<GfxColorTransform> &getLineTransform() const { return lineTransform; }

    // The profile as a PostScript colour-space array, terminated, owned by the space and made once (for the
    // single transform's intent, perceptual without one); null after a message when there is no profile or
    // lcms2 makes no text.
    const char *getPostScriptCSA();

    // Single-colour results kept per space; further colours are converted every time.
    static constexpr std::size_t maxCachedResults = 2049;

private:
    // Results of single-colour conversions, keyed by the input bytes read as a big-endian number, the output
    // bytes packed the same way. It only grows, and stops at maxCachedResults entries. An open-addressing
    // table: nothing is allocated per colour, and a space that converts nothing allocates nothing.
    class ResultCache
    {
    public:
        bool lookup(uint32_t key, uint32_t *value) const;
        void insert(uint32_t key, uint32_t value);

    private:
        void grow();
        // Multiplicative hashing, taking the top bits: the keys of RGB colours differ in any of their bytes.
        std::size_t slotOf(uint32_t key) const { return (key * 2654435761u) >> (32 - slotBits); }

        // Each slot holds (key << 32) | value; 0 marks a free slot, so the key 0 is kept beside the table.
        std::vector<uint64_t> slots;
        int slotBits = 0;
        std::size_t count = 0;
        bool hasZeroKey = false;
        uint32_t zeroKeyValue = 0;
    };

    struct SingleInput
    {
        unsigned char bytes[4];
        uint32_t key;
    };

    static std::unique_ptr<GfxICCBasedColorSpace> parseStream(const Object &streamObj, GfxOutputServices *out,
                                                              GfxState *state, int recursion, Ref ref);
    void readRange(const Object &rangeObj);
    void openProfile(Stream *str);

    SingleInput singleInput(const GfxColor *color) const;
    // The single transform's output bytes for one colour.
    struct SingleOutput
    {
        // Room for every channel count a display profile can have, although only gray, RGB and CMYK are read.
        unsigned char bytes[gfxColorMaxComps] = {};
    };
    SingleOutput transformSingle(const SingleInput &in) const;
    int lineType() const;
    // The row transform's output for a row, in a buffer of the space's own that the next row reuses.
    const unsigned char *transformRow(const unsigned char *in, int length, std::size_t bytesPerPixel);
    // The rows of CMYK bytes a CMYK display gives become RGB as DeviceCMYK's would, with its cache of recent
    // colours; made on first use.
    GfxDeviceCMYKColorSpace &cmykRows();
    template <typename Out> using RowConverter = void (GfxColorSpace::*)(const unsigned char *, Out *, int);
    // A row through the row transform and then DeviceRGB's or DeviceCMYK's converter of the same form, where
    // the display's model allows it, else through the alternate's.
    template <typename Out>
    void convertRow(RowConverter<Out> row, const unsigned char *in, Out *out, int length, bool throughRGB,
                    bool throughCMYK);

    int nComps;
    std::unique_ptr<GfxColorSpace> alt;
    double rangeMin[4] = {0, 0, 0, 0};
    double rangeMax[4] = {1, 1, 1, 1};
    Ref iccProfileStream;
    GfxLCMSProfilePtr profile;
    std::unique_ptr<char[]> psCSA;
    std::shared_ptr<GfxColorTransform> transform;
    std::shared_ptr<GfxColorTransform> lineTransform;
    mutable ResultCache cmsCache;
    std::vector<unsigned char> rowBuffer;
    std::unique_ptr<GfxDeviceCMYKColorSpace> cmykRowConverter;
};

// What a parsed space in a device's cache was built for. A device may draw several documents and be given
// another display profile between them: object numbers repeat across documents, so the document's table
// (XRef::getInstanceId, unique for the process) and the display profile (held, so that its address cannot pass
// to another profile while the entry lives) are part of the key beside the stream's reference.
struct GfxICCSpaceKey
{
    unsigned long long documentId;
    Ref ref;
    GfxLCMSProfilePtr displayProfile;

    bool operator==(const GfxICCSpaceKey &other) const
    {
        return documentId == other.documentId && ref == other.ref && displayProfile == other.displayProfile;
    }
};

// The cache of parsed ICC-based spaces an output device owns (GfxOutputServices::getIccColorSpaceCache).
class GfxICCSpaceCache : public LruCache<GfxICCSpaceKey, GfxICCBasedColorSpace>
{
public:
    static constexpr std::size_t defaultCapacity = 5;

    GfxICCSpaceCache() : LruCache(defaultCapacity) {}
};

#endif
