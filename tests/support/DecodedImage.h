#ifndef CORVANE_TESTS_SUPPORT_DECODEDIMAGE_H
#define CORVANE_TESTS_SUPPORT_DECODEDIMAGE_H

#include <map>
#include <string>
#include <vector>

namespace testsupport {

// An image file as PIL reads it (tests/support/decode_image.py): the independent check of the image writers.
struct DecodedImage
{
    bool ok = false;
    std::string error; // PIL's complaint when it cannot read the file
    std::string mode;  // PIL's mode: "1", "L", "RGB", "CMYK", "RGBA", "RGBa", ...
    std::string canon; // the mode of `pixels`: "L", "RGB", "CMYK", "RGBA" or "RGBa"
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels; // top row first, canonical mode
    // PIL's info entries ("dpi", "jfif_density", "icc_profile" as its length, ...) and TIFF tags ("tag259").
    std::map<std::string, std::string> info;

    int components() const;
    // Pixel (x, y) in the canonical mode.
    std::vector<unsigned char> at(int x, int y) const;
    // An info entry or tag, empty when absent.
    std::string get(const std::string &key) const;
};

// One PIL run for all files (starting Python is the slow part); an unreadable file gives an image that is not ok.
std::vector<DecodedImage> decodeAllWithPil(const std::vector<std::string> &paths);
DecodedImage decodeWithPil(const std::string &path);

} // namespace testsupport

#endif
