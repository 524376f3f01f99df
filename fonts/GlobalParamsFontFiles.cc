// The configuration's font files: the registry by font name and the files of the 14 standard fonts.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "base/gfile.h"
#include "fonts/GlobalParams.h"

namespace {

struct BaseFontFile
{
    const char *name;
    const char *fileName;
};

// The URW base-35 OpenType fonts stand in for the standard fonts, under the names their package installs.
constexpr BaseFontFile baseFontFiles[] = {
    {"Courier", "NimbusMonoPS-Regular.otf"},
    {"Courier-Bold", "NimbusMonoPS-Bold.otf"},
    {"Courier-BoldOblique", "NimbusMonoPS-BoldItalic.otf"},
    {"Courier-Oblique", "NimbusMonoPS-Italic.otf"},
    {"Helvetica", "NimbusSans-Regular.otf"},
    {"Helvetica-Bold", "NimbusSans-Bold.otf"},
    {"Helvetica-BoldOblique", "NimbusSans-BoldItalic.otf"},
    {"Helvetica-Oblique", "NimbusSans-Italic.otf"},
    {"Symbol", "StandardSymbolsPS.otf"},
    {"Times-Bold", "NimbusRoman-Bold.otf"},
    {"Times-BoldItalic", "NimbusRoman-BoldItalic.otf"},
    {"Times-Italic", "NimbusRoman-Italic.otf"},
    {"Times-Roman", "NimbusRoman-Regular.otf"},
    {"ZapfDingbats", "D050000L.otf"},
};
static_assert(std::size(baseFontFiles) == 14);

// `fileName` inside `dir` when that file opens for reading; empty otherwise.
std::string existingFile(const std::string &dir, const char *fileName)
{
    std::string path = GlobalParams::appendToPath(dir, fileName);
    if (path.empty()) {
        return {};
    }
    FILE *f = openFile(path.c_str(), "rb");
    if (!f) {
        return {};
    }
    std::fclose(f);
    return path;
}

// A folder's modification time, and whether it lies more than a second back (before that, a file added within
// the same timestamp tick could leave it unchanged).
struct FolderTime
{
    std::int64_t mtime;
    bool settled;
};

std::optional<FolderTime> folderTime(const std::string &dir)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_time_type time = fs::last_write_time(dir, ec);
    if (ec) {
        return std::nullopt;
    }
    const bool settled = time < fs::file_time_type::clock::now() - std::chrono::seconds(1);
    return FolderTime{static_cast<std::int64_t>(time.time_since_epoch().count()), settled};
}

} // namespace

std::string GlobalParams::fontDir = CORVANE_FONTDIR;

void GlobalParams::addFontFile(const std::string &fontName, const std::string &path)
{
    std::scoped_lock lock(stateMutex);
    fontFiles[fontName] = path;
}

void GlobalParams::setFontDir(const std::string &dir)
{
    fontDir = dir;
}

void GlobalParams::setupBaseFonts(const char *dir)
{
    std::scoped_lock lock(stateMutex);
    // Only the font directory's misses are remembered: a folder given here is a one-off request.
    const std::optional<FolderTime> dirTime = fontDir.empty() ? std::nullopt : folderTime(fontDir);
    const bool cacheValid = dirTime && missingBaseFonts.settled && missingBaseFonts.dir == fontDir &&
                            missingBaseFonts.mtime == dirTime->mtime;
    if (dirTime && !cacheValid) {
        missingBaseFonts = MissingBaseFonts{fontDir, dirTime->mtime, dirTime->settled, {}};
    }
    for (size_t i = 0; i < std::size(baseFontFiles); ++i) {
        const BaseFontFile &row = baseFontFiles[i];
        if (fontFiles.count(row.name)) {
            continue;
        }
        std::string candidate = dir ? existingFile(dir, row.fileName) : std::string();
        if (!fontDir.empty() && !(cacheValid && missingBaseFonts.missing[i])) {
            if (std::string inFontDir = existingFile(fontDir, row.fileName); !inFontDir.empty()) {
                candidate = std::move(inFontDir);
            } else if (dirTime) {
                missingBaseFonts.missing[i] = true;
            }
        }
        if (!candidate.empty()) {
            addFontFile(row.name, candidate);
        } else {
            error(errConfig, -1, "No display font for '{0:s}'", row.name);
        }
    }
}

std::optional<std::string> GlobalParams::findFontFile(const std::string &fontName)
{
    std::scoped_lock lock(stateMutex);
    setupBaseFonts(nullptr);
    auto it = fontFiles.find(fontName);
    if (it == fontFiles.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::optional<std::string> GlobalParams::findBase14FontFile(const std::string &base14Name, const GfxFont & /*font*/,
                                                            std::string * /*substituteFontName*/)
{
    return findFontFile(base14Name);
}

std::optional<std::string> GlobalParams::findSystemFontFile(const GfxFont & /*font*/, SysFontType * /*type*/,
                                                            int * /*fontNum*/, std::string * /*substituteFontName*/,
                                                            const std::string * /*base14Name*/)
{
    return std::nullopt;
}

FamilyStyleFontSearchResult
GlobalParams::findSystemFontFileForFamilyAndStyle(const std::string & /*fontFamily*/, const std::string & /*fontStyle*/,
                                                  const std::vector<std::string> & /*filesToIgnore*/)
{
    error(errUnimplemented, -1, "GlobalParams::findSystemFontFileForFamilyAndStyle not implemented for this platform");
    return {};
}

UCharFontSearchResult GlobalParams::findSystemFontFileForUChar(Unicode /*uChar*/, const GfxFont & /*fallbackFont*/)
{
    error(errUnimplemented, -1, "GlobalParams::findSystemFontFileForUChar not implemented for this platform");
    return {};
}
