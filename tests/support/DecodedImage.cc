/*
 * Reads image files through one run of a Python script and turns its output into DecodedImage
 * values. The output is lines of a key, a blank and a value; a "file" line moves on to the next
 * image and the lines after it fill that image. The accessors then read pixels by the canonical
 * mode and the info entries by name.
 */
#include "tests/support/DecodedImage.h"

#include <sstream>

#include "tests/support/TestSupport.h"

namespace testsupport {

int DecodedImage::components() const
{
    // Every other mode counts as four bytes a pixel, an unset one included.
    return canon == "L" ? 1 : canon == "RGB" ? 3 : 4;
}

std::vector<unsigned char> DecodedImage::at(int x, int y) const
{
    const size_t n = static_cast<size_t>(components());
    const size_t offset = (static_cast<size_t>(y) * width + x) * n;
    // Also covers pixel data shorter than the size promises; the offset is used only after this
    // test.
    if (x < 0 || y < 0 || x >= width || y >= height || offset + n > pixels.size()) {
        return {};
    }
    return std::vector<unsigned char>(pixels.begin() + offset, pixels.begin() + offset + n);
}

std::string DecodedImage::get(const std::string &key) const
{
    auto it = info.find(key);
    return it == info.end() ? std::string() : it->second;
}

std::vector<DecodedImage> decodeAllWithPil(const std::vector<std::string> &paths)
{
    // One entry for each path from the start, so a failed run still returns as many images, none
    // of them ok.
    std::vector<DecodedImage> images(paths.size());
    std::string command = std::string(systemPython()) + " " CORVANE_SOURCE_DIR "/tests/support/decode_image.py";
    for (const std::string &path : paths) {
        command += " '" + path + "'";
    }
    int status = -1;
    const std::string output = runCommand(command + " 2>/dev/null", &status);
    if (status != 0) {
        return images;
    }
    std::istringstream lines(output);
    std::string line;
    DecodedImage *image = nullptr;
    size_t next = 0;
    while (std::getline(lines, line)) {
        const size_t space = line.find(' ');
        const std::string key = line.substr(0, space);
        const std::string value = space == std::string::npos ? std::string() : line.substr(space + 1);
        if (key == "file") {
            // Images are matched to paths by order, not by name.
            image = next < images.size() ? &images[next++] : nullptr;
        } else if (!image) {
            continue;
        } else if (key == "error") {
            image->error = value;
        } else if (key == "mode") {
            image->mode = value;
            // Only a "mode" line marks the image as read.
            image->ok = true;
        } else if (key == "canon") {
            image->canon = value;
        } else if (key == "size") {
            std::istringstream(value) >> image->width >> image->height;
        } else if (key == "pixels") {
            image->pixels.reserve(value.size() / 2);
            // Two hex digits make a byte, so "ff00" gives 255 and 0; an odd last digit is left
            // out.
            for (size_t i = 0; i + 1 < value.size(); i += 2) {
                image->pixels.push_back(static_cast<unsigned char>(std::stoi(value.substr(i, 2), nullptr, 16)));
            }
        } else if (key.rfind("info_", 0) == 0) {
            image->info[key.substr(5)] = value;
        } else {
            image->info[key] = value;
        }
    }
    return images;
}

DecodedImage decodeWithPil(const std::string &path)
{
    return decodeAllWithPil({path}).front();
}

} // namespace testsupport
