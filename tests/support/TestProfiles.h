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

// A profile whose colour space is 3CLR (three unnamed colorants), with identity tables.
std::string makeThreeColorantProfileBytes();

} // namespace testsupport

#endif
