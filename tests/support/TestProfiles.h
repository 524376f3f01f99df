#ifndef CORVANE_TESTS_SUPPORT_TESTPROFILES_H
#define CORVANE_TESTS_SUPPORT_TESTPROFILES_H

// ICC profiles for colour-management tests, made with Little CMS 2 in memory so that no test depends on a
// profile file being installed.

#include <string>

namespace testsupport {

// The bytes of lcms2's built-in sRGB profile.
std::string makeSRGBProfileBytes();

// The bytes of a gray display profile: D50 white, gamma 2.2.
std::string makeGrayProfileBytes();

// The bytes of a CMYK output profile (ICC v4, PCS Lab) with AToB0 and BToA0, BToA1, BToA2 tables over a
// simple ink model: each ink removes its share of the matching sRGB primary, black removes all three, and
// full ink stops at 10 % of each primary, so the darkest colour is a dark gray rather than zero and
// black-point compensation visibly changes the relative colorimetric results.
std::string makeCMYKProfileBytes();

// The same CMYK profile with the BToA2 (saturation) tag's type changed to one lcms2 does not know, so that
// lcms2 refuses transforms to it for the saturation intent only.
std::string makeCMYKProfileWithBrokenSaturationBytes();

// The bytes of lcms2's L*a*b* identity profile (ICC v4, D50), an input profile whose colour space is Lab.
std::string makeLabProfileBytes();

// The bytes of a matrix-shaper RGB profile with the given white point and primaries (CIE xy) and one gamma for
// the three channels, as CalRGB describes a space.
struct RGBPrimaries
{
    double whiteX, whiteY;
    double redX, redY, greenX, greenY, blueX, blueY;
};
std::string makeRGBProfileBytes(const RGBPrimaries &primaries, double gamma);

// The bytes of a gray profile with the given white point (CIE xy) and gamma.
std::string makeGrayProfileBytes(double whiteX, double whiteY, double gamma);

// A profile whose colour space is 3CLR (three unnamed colorants), with identity tables.
std::string makeThreeColorantProfileBytes();

} // namespace testsupport

#endif
