/*
 * Checks how Separation and DeviceN colour spaces are given output channels by createMapping.
 * Channels 0 to 3 are the process colours, and spot colours follow from channel 4 in the order in
 * which they enter a shared GfxSpotSeparationList. Each call looks a colorant up in that list, may
 * append to it, and leaves a mapping and an overprint mask in the space, which the conversion to
 * device colour then uses. Results thus depend on what was mapped earlier against the same list,
 * so the order of steps inside a test matters. When no channel can be given, the mapping is empty
 * and the colour goes through CMYK.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graphics/GfxDeviceNColorSpace.h"
#include "graphics/GfxSeparationColorSpace.h"
#include "tests/graphics/ColorSpaceTestSupport.h"
#include "tests/support/ErrorCapture.h"

namespace {

using namespace colorspacetest;
using testsupport::ErrorCapture;

// The order is significant: the name at index i belongs to channel 4 + i.
std::vector<std::string> namesOf(const GfxSpotSeparationList &spots)
{
    std::vector<std::string> names;
    for (const auto &s : spots) {
        names.push_back(s->getName()->toStr());
    }
    return names;
}

// Maps a fresh Separation of that name and returns it.
std::unique_ptr<GfxSeparationColorSpace> mapSeparation(const std::string &name, GfxSpotSeparationList *spots,
                                                       int maxSpots = 4, const std::string &func = toGray)
{
    auto space = separation(name, "/DeviceGray", func);
    // EXPECT is used because ASSERT macros only work in functions returning void. Null is
    // therefore guarded against below and passed on for the caller to check.
    EXPECT_NE(space, nullptr) << name;
    if (space) {
        space->createMapping(spots, maxSpots);
    }
    return space;
}

// Gives the device colour expected of a space without a mapping: its own CMYK conversion placed on
// channels 0 to 3. Tests compare it with deviceNOf for the same colour.
std::vector<GfxColorComp> cmykChannelsOf(const GfxColorSpace &space, const GfxColor &color)
{
    GfxCMYK cmyk;
    space.getCMYK(&color, &cmyk);
    return channels({{0, cmyk.c}, {1, cmyk.m}, {2, cmyk.y}, {3, cmyk.k}});
}

TEST(GfxSpotMapping, SeparationsFillAListOfFourSpots)
{
    GfxSpotSeparationList spots;
    struct Step
    {
        std::string name;
        std::vector<int> mapping;
        unsigned int mask;
        size_t listSize;
        std::string message;
    };
    // With a mapping, the mask has the bit of the channel set: channel 4 gives 0x10 and channel 7
    // gives 0x80. None and the refused Spot5 have no mapping and carry 0x0f, the four process
    // bits. Process names such as Cyan do not enter the list. Spot4 still maps after Spot5 was
    // refused, since a full list only stops new names. The rows build on each other and cannot be
    // reordered.
    const Step steps[] = {
        {"Spot1", {4}, 0x10, 1, ""}, {"Spot2", {5}, 0x20, 2, ""},
        {"Spot1", {4}, 0x10, 2, ""}, // the same colorant and tint transform share the channel
        {"Cyan", {0}, 0x01, 2, ""},  {"Black", {3}, 0x08, 2, ""},
        {"None", {}, 0x0f, 2, ""},   {"Spot3", {6}, 0x40, 3, ""},
        {"Spot4", {7}, 0x80, 4, ""}, {"Spot5", {}, 0x0f, 4, "Too many (4) spots, convert 'Spot5' immediately"},
        {"Spot4", {7}, 0x80, 4, ""},
    };
    for (const Step &s : steps) {
        // Created anew in each step and before the mapping, so that the messages compared below
        // belong to this step alone.
        ErrorCapture capture;
        auto space = mapSeparation(s.name, &spots);
        ASSERT_NE(space, nullptr);
        EXPECT_EQ(space->getMapping(), s.mapping) << s.name;
        EXPECT_EQ(space->getOverprintMask(), s.mask) << s.name;
        EXPECT_EQ(spots.size(), s.listSize) << s.name;
        EXPECT_EQ(capture.messages(),
                  s.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{s.message})
            << s.name;

        // The tint lands on the mapped channel unchanged; without a mapping the colour goes through CMYK.
        const GfxColor tint = colorOf({one * 3 / 10});
        const std::vector<GfxColorComp> expected =
            s.mapping.empty() ? cmykChannelsOf(*space, tint) : channels({{s.mapping[0], one * 3 / 10}});
        EXPECT_EQ(deviceNOf(*space, tint), expected) << s.name;
    }
    EXPECT_EQ(namesOf(spots), (std::vector<std::string>{"Spot1", "Spot2", "Spot3", "Spot4"}));
    // The list holds copies that keep the mapping they were made with.
    EXPECT_EQ(spots[1]->getMapping(), std::vector<int>{5});
}

// All is the registration colorant: it paints the four process channels and every spot channel the list holds
// when it is mapped, and takes no spot channel of its own.
TEST(GfxSpotMapping, AllPaintsEveryChannel)
{
    GfxSpotSeparationList spots;
    struct Step
    {
        std::vector<std::string> spotsBefore; // mapped before All
        std::vector<int> mapping;
    };
    // Spots add up from row to row, because the list lives outside the loop. The third row adds
    // two spots to the two already there, so All covers 4 + 4 = 8 channels.
    const Step steps[] = {
        {{}, {0, 1, 2, 3}},
        {{"Spot1", "Spot2"}, {0, 1, 2, 3, 4, 5}},
        {{"Spot3", "Spot4"}, {0, 1, 2, 3, 4, 5, 6, 7}},
    };
    for (const Step &s : steps) {
        for (const std::string &name : s.spotsBefore) {
            mapSeparation(name, &spots);
        }
        // Taken after the row's spots are mapped and before All is, so that the size check below
        // catches All adding itself.
        const size_t listed = spots.size();
        ErrorCapture capture;
        auto all = mapSeparation("All", &spots);
        ASSERT_NE(all, nullptr);
        EXPECT_EQ(all->getMapping(), s.mapping);
        // The mask has all 32 bits set even when the mapping has only four entries, so it cannot
        // be derived from the mapping as it can for a single spot.
        EXPECT_EQ(all->getOverprintMask(), 0xffffffffu);
        EXPECT_EQ(spots.size(), listed);
        EXPECT_TRUE(capture.messages().empty());

        const GfxColor tint = colorOf({one * 6 / 10});
        std::vector<GfxColorComp> expected(gfxColorMaxComps, 0);
        // Filling a prefix is enough because the mapping of All is contiguous from channel 0. The
        // entries after it must stay zero: a channel without a listed spot gets no paint.
        std::fill(expected.begin(), expected.begin() + static_cast<long>(s.mapping.size()), one * 6 / 10);
        EXPECT_EQ(deviceNOf(*all, tint), expected);
    }
    // A full list leaves All painting every channel still, and a copy keeps that.
    auto all = mapSeparation("All", &spots);
    EXPECT_EQ(all->copyAsOwnType()->getMapping(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(GfxSpotMapping, OnlyDifferentSampledTintTransformsRefuseAChannel)
{
    // The length is passed explicitly because the data contains a zero byte, at which a plain C
    // string would end.
    const std::string rising = sampled(std::string("\x00\x80\xff", 3));
    const std::string falling = sampled(std::string("\xff\x80\x00", 3));
    struct Case
    {
        std::string listed, mapped;
        bool differ;
    };
    // A name already in the list is refused only when both tint transforms are sampled and their
    // data differ. Two exponential functions with different coefficients share the channel without
    // a message, and so do a sampled and an exponential one.
    const Case cases[] = {
        {rising, rising, false},
        {rising, falling, true},
        {exponential("1", "0"), exponential("0.5", "0.2"), false},
        {rising, exponential("0", "1"), false},
    };
    for (const Case &c : cases) {
        // Runs each pair through both classes, since each has its own createMapping and both must
        // apply the same rule.
        for (bool deviceN : {false, true}) {
            GfxSpotSeparationList spots;
            mapSeparation("Spot1", &spots, 4, c.listed);
            ErrorCapture capture;
            std::unique_ptr<GfxColorSpace> space;
            if (deviceN) {
                space = parseSpace({"[/DeviceN [/Spot1] /DeviceGray 3 0 R]", c.mapped});
            } else {
                space = parseSpace({"[/Separation /Spot1 /DeviceGray 3 0 R]", c.mapped});
            }
            ASSERT_NE(space, nullptr);
            space->createMapping(&spots, 4);
            EXPECT_EQ(spots.size(), 1u);
            if (c.differ) {
                EXPECT_EQ(capture.messages(),
                          std::vector<std::string>{"Different functions found for 'Spot1', convert immediately"});
                EXPECT_TRUE(space->getMapping().empty());
                // The two classes mark the fallback differently: Separation keeps the four process
                // bits, while DeviceN sets the whole mask.
                EXPECT_EQ(space->getOverprintMask(), deviceN ? 0xffffffffu : 0x0fu);
            } else {
                EXPECT_TRUE(capture.messages().empty());
                EXPECT_EQ(space->getMapping(), std::vector<int>{4});
                EXPECT_EQ(space->getOverprintMask(), 0x10u);
            }
        }
    }
}

// The alternate space is always DeviceCMYK. With no colorants given, the attributes dictionary is
// left out altogether instead of being written empty.
std::unique_ptr<GfxDeviceNColorSpace> deviceN(const std::string &names, const std::string &colorants)
{
    const std::string attributes = colorants.empty() ? "" : " << /Colorants << " + colorants + " >> >>";
    return parseAs<GfxDeviceNColorSpace>({"[/DeviceN [" + names + "] /DeviceCMYK " + toCMYK + attributes + "]"});
}

// Uses DeviceRGB as alternate, unlike the DeviceCMYK of the spaces built by deviceN, so a test can
// tell whether a listed separation came from this entry or from the DeviceN space itself.
const std::string spot1Colorant = "/Spot1 [/Separation /Spot1 /DeviceRGB " + toRGB + "]";

TEST(GfxSpotMapping, DeviceNComponentsTakeProcessAndSpotChannels)
{
    GfxSpotSeparationList spots;
    auto space = deviceN("/Cyan /None /Spot1", spot1Colorant);
    ASSERT_NE(space, nullptr);
    ErrorCapture capture;
    space->createMapping(&spots, 4);
    EXPECT_TRUE(capture.messages().empty());
    // The mapping has one entry per component, in the order of the names, and -1 keeps the place
    // of None. The mask joins bit 0 for Cyan and bit 4 for Spot1, giving 0x11.
    EXPECT_EQ(space->getMapping(), (std::vector<int>{0, -1, 4}));
    EXPECT_EQ(space->getOverprintMask(), 0x11u);
    // The list gains a copy of the Colorants entry, with its own alternate space.
    ASSERT_EQ(namesOf(spots), std::vector<std::string>{"Spot1"});
    EXPECT_EQ(spots[0]->getAlt()->getKind(), csDeviceRGB);

    // The middle value belongs to None and must appear on no channel, although it is not zero.
    const GfxColor color = colorOf({one / 5, one * 7 / 10, one / 2});
    EXPECT_EQ(deviceNOf(*space, color), channels({{0, one / 5}, {4, one / 2}}));

    // A colorant already in the list takes its channel, a Colorants entry is not needed then.
    auto again = deviceN("/Spot1 /Magenta", "");
    ASSERT_NE(again, nullptr);
    again->createMapping(&spots, 4);
    // The mapping follows the order of the names, not of the channels, so Spot1 comes first. Bits
    // 4 and 1 together give the mask 0x12.
    EXPECT_EQ(again->getMapping(), (std::vector<int>{4, 1}));
    EXPECT_EQ(again->getOverprintMask(), 0x12u);
    EXPECT_EQ(spots.size(), 1u);

    // Non-marking spaces and a null list change nothing.
    auto none = deviceN("/None /None", "");
    ASSERT_NE(none, nullptr);
    none->createMapping(&spots, 4);
    space->createMapping(nullptr, 4);
    EXPECT_TRUE(none->getMapping().empty());
    // A space made only of None components ends with mask 0, unlike a Separation named None, which
    // has 0x0f.
    EXPECT_EQ(none->getOverprintMask(), 0u);
    EXPECT_EQ(space->getMapping(), (std::vector<int>{0, -1, 4}));
}

TEST(GfxSpotMapping, ASingleColorantDeviceNBringsItsOwnSeparation)
{
    GfxSpotSeparationList spots;
    auto space = parseAs<GfxDeviceNColorSpace>({"[/DeviceN [/Spot1] /DeviceCMYK " + toCMYK + "]"});
    ASSERT_NE(space, nullptr);
    space->createMapping(&spots, 4);
    EXPECT_EQ(space->getMapping(), std::vector<int>{4});
    ASSERT_EQ(namesOf(spots), std::vector<std::string>{"Spot1"});
    // With a single name and no Colorants entry, the listed separation is built from the DeviceN
    // space's own alternate space and tint transform. Hence the CMYK alternate here and the
    // exponential function below.
    EXPECT_EQ(spots[0]->getAlt()->getKind(), csDeviceCMYK);
    EXPECT_EQ(spots[0]->getFunc()->getKind(), Function::kindExponential);
    GfxCMYK cmyk;
    const GfxColor tint = colorOf({one / 2});
    spots[0]->getCMYK(&tint, &cmyk);
    EXPECT_EQ(cmyk.m, one / 2);

    // Mapped again against another list, the space follows that list's contents.
    GfxSpotSeparationList other;
    mapSeparation("Spot0", &other);
    space->createMapping(&other, 4);
    // Spot0 already holds channel 4 in the new list, so Spot1 is appended behind it and gets
    // channel 5. The earlier mapping {4} has to be replaced, not extended.
    EXPECT_EQ(space->getMapping(), std::vector<int>{5});
}

TEST(GfxSpotMapping, DeviceNFailuresFallBackToCMYKOnEveryChannel)
{
    struct Case
    {
        std::string names, colorants;
        std::vector<std::string> listed;
        std::string message;
        std::vector<std::string> listAfter;
    };
    const std::string colorantsAB =
        "/SpotA [/Separation /SpotA /DeviceGray " + toGray + "] /SpotB [/Separation /SpotB /DeviceGray " + toGray + "]";
    // The first row has several names, so Spot1 needs a Colorants entry and fails without one. The
    // second row lacks that entry too, but the full list is what gets reported, so that check
    // comes first. In the third row SpotA takes the fourth and last place, leaving none for SpotB.
    const Case cases[] = {
        {"/Cyan /None /Spot1", "", {}, "DeviceN has no suitable colorant", {}},
        {"/Cyan /Spot5",
         "",
         {"S1", "S2", "S3", "S4"},
         "Too many (4) spots, convert 'Spot5' immediately",
         {"S1", "S2", "S3", "S4"}},
        // A separation appended before the failure stays in the list.
        {"/SpotA /SpotB",
         colorantsAB,
         {"S1", "S2", "S3"},
         "Too many (4) spots, convert 'SpotB' immediately",
         {"S1", "S2", "S3", "SpotA"}},
    };
    for (const Case &c : cases) {
        GfxSpotSeparationList spots;
        for (const std::string &name : c.listed) {
            mapSeparation(name, &spots);
        }
        auto space = deviceN(c.names, c.colorants);
        ASSERT_NE(space, nullptr);
        ErrorCapture capture;
        space->createMapping(&spots, 4);
        EXPECT_EQ(capture.messages(), std::vector<std::string>{c.message}) << c.names;
        // One component without a channel drops the whole mapping, including the channels already
        // found for Cyan or SpotA.
        EXPECT_TRUE(space->getMapping().empty()) << c.names;
        EXPECT_EQ(space->getOverprintMask(), 0xffffffffu) << c.names;
        EXPECT_EQ(namesOf(spots), c.listAfter) << c.names;
        const GfxColor color = colorOf({one, one / 2, one / 4});
        EXPECT_EQ(deviceNOf(*space, color), cmykChannelsOf(*space, color)) << c.names;
    }
}

// A device may offer more spot channels than a device colour has entries (28 after the process channels):
// the mapping stops there instead of writing past the colour or shifting past the mask's 32 bits.
TEST(GfxSpotMapping, SpotChannelsEndWithTheDeviceColour)
{
    GfxSpotSeparationList spots;
    // The limit of 100 is far above what fits, so only the size of the device colour can stop the
    // list. S0 takes channel 4 and S27 takes channel 4 + 27 = 31.
    for (int i = 0; i < gfxMaxSpotChannels; ++i) {
        mapSeparation("S" + std::to_string(i), &spots, 100);
    }
    ASSERT_EQ(spots.size(), static_cast<size_t>(gfxMaxSpotChannels));
    // S27 is already listed, so this finds its channel again without needing room. Its mask is the
    // top bit, 1 << 31 or 0x80000000; one channel more would need a shift by 32.
    auto last = mapSeparation("S27", &spots, 100);
    EXPECT_EQ(last->getMapping(), std::vector<int>{31});
    EXPECT_EQ(last->getOverprintMask(), 0x80000000u);
    EXPECT_EQ(deviceNOf(*last, colorOf({one})), channels({{31, one}}));

    ErrorCapture capture;
    auto more = mapSeparation("S28", &spots, 100);
    auto moreN = parseAs<GfxDeviceNColorSpace>({"[/DeviceN [/S29] /DeviceGray " + toGray + "]"});
    moreN->createMapping(&spots, 100);
    // The number in the message is the limit passed by the caller, 100, even though the list
    // stopped at 28 spots. Separation and DeviceN hit the same bound and report it in the same
    // words.
    EXPECT_EQ(capture.messages(), (std::vector<std::string>{"Too many (100) spots, convert 'S28' immediately",
                                                            "Too many (100) spots, convert 'S29' immediately"}));
    EXPECT_TRUE(more->getMapping().empty());
    EXPECT_TRUE(moreN->getMapping().empty());
    auto all = mapSeparation("All", &spots, 100);
    // Four process channels and 28 spots make 32 entries, exactly filling a device colour.
    EXPECT_EQ(all->getMapping().size(), static_cast<size_t>(gfxColorMaxComps));
}

} // namespace
