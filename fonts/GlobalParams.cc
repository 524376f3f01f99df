#include "fonts/GlobalParams.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "base/HexDigits.h"
#include "base/UTF.h"
#include "base/UnicodeMapTables.h"
#include "base/gfile.h"
#include "fontfiles/FontEncodingTables.h"
#include "fonts/BuiltinFontTables.h"

std::unique_ptr<GlobalParams> globalParams;

namespace {

// One-byte ranges over the named codes of a built-in encoding, merged where both the code points and the codes
// run on, and sorted by code point as the lookup bisects them. Names without a code point are left out.
template <typename NameToUnicode>
std::vector<UnicodeMapRange> encodingUnicodeMapRanges(const char *const *encoding, NameToUnicode nameToUnicode)
{
    std::vector<std::pair<Unicode, unsigned int>> pairs;
    for (unsigned int code = 0; code < 256; ++code) {
        if (encoding[code]) {
            if (Unicode u = nameToUnicode(encoding[code])) {
                pairs.emplace_back(u, code);
            }
        }
    }
    std::sort(pairs.begin(), pairs.end());
    std::vector<UnicodeMapRange> ranges;
    for (const auto &[u, code] : pairs) {
        if (!ranges.empty()) {
            UnicodeMapRange &last = ranges.back();
            if (u == last.end) {
                continue; // two codes for one code point: the lower code serves
            }
            if (u == last.end + 1 && code == last.code + (u - last.start)) {
                last.end = u;
                continue;
            }
        }
        ranges.push_back({u, u, code, 1});
    }
    return ranges;
}

} // namespace

GlobalParams::GlobalParams(std::string dataDirA)
    : zapfDingbatsGlyphNames(zapfDingbatsGlyphNameIndex), textGlyphNames(textGlyphNameIndex), textEncoding("UTF-8"),
      dataDir(std::move(dataDirA))
{
    buildMacRomanCodes();
    addResidentUnicodeMaps();
    scanDataDir();
}

GlobalParams::~GlobalParams() = default;

// From the top down, so that a name at two codes ("space" at 32 and 202) keeps the lower one.
void GlobalParams::buildMacRomanCodes()
{
    for (int code = 255; code >= 0; --code) {
        if (const char *name = macRomanGlyphEncoding[code]) {
            macRomanCodes.add(name, static_cast<std::uint32_t>(code));
        }
    }
}

void GlobalParams::addResidentUnicodeMaps()
{
    symbolUnicodeMapRanges =
        encodingUnicodeMapRanges(symbolGlyphEncoding, [this](const char *name) { return textGlyphNames.lookup(name); });
    zapfDingbatsUnicodeMapRanges = encodingUnicodeMapRanges(
        zapfDingbatsGlyphEncoding, [this](const char *name) { return mapNameToUnicodeAll(name); });
    auto add = [this](UnicodeMap map) {
        std::string name = map.getEncodingName();
        residentUnicodeMaps.emplace(std::move(name), std::move(map));
    };
    add(UnicodeMap("Latin1", false, std::span(latin1UnicodeMapRanges)));
    add(UnicodeMap("ASCII7", false, std::span(ascii7UnicodeMapRanges)));
    add(UnicodeMap("Symbol", false, std::span<const UnicodeMapRange>(symbolUnicodeMapRanges)));
    add(UnicodeMap("ZapfDingbats", false, std::span<const UnicodeMapRange>(zapfDingbatsUnicodeMapRanges)));
    add(UnicodeMap("UTF-8", true, &mapUTF8));
    add(UnicodeMap("UTF-16", true, &mapUTF16));
}

std::string GlobalParams::effectiveDataDir() const
{
    return dataDir.empty() ? std::string(CORVANE_DATADIR) : dataDir;
}

namespace {

// Calls `visit` with each entry of a folder; a folder that is missing or unreadable yields nothing.
template <typename Visit> void forEachEntry(const std::string &dir, Visit visit)
{
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        visit(*it);
    }
}

} // namespace

// Every entry of the map folders counts, whatever its type: a broken link is reported when it is first needed.
void GlobalParams::scanDataDir()
{
    const std::string dir = effectiveDataDir();
    forEachEntry(dir + "/nameToUnicode", [this](const std::filesystem::directory_entry &entry) {
        std::error_code ec;
        if (entry.is_regular_file(ec)) {
            parseNameToUnicode(entry.path().string());
        }
    });
    forEachEntry(dir + "/cidToUnicode", [this](const std::filesystem::directory_entry &entry) {
        cidToUnicodeFiles[entry.path().filename().string()] = entry.path().string();
    });
    forEachEntry(dir + "/unicodeMap", [this](const std::filesystem::directory_entry &entry) {
        unicodeMapFiles[entry.path().filename().string()] = entry.path().string();
    });
    forEachEntry(dir + "/cMap", [this](const std::filesystem::directory_entry &entry) {
        cMapFolders.emplace(entry.path().filename().string(), entry.path().string());
        toUnicodeFolders.push_back(entry.path().string());
    });
}

void GlobalParams::addCIDToUnicode(const std::string &collection, const std::string &path)
{
    cidToUnicodeFiles[collection] = path;
}

void GlobalParams::addUnicodeMap(const std::string &encodingName, const std::string &path)
{
    unicodeMapFiles[encodingName] = path;
}

void GlobalParams::addCMapDir(const std::string &collection, const std::string &dir)
{
    cMapFolders.emplace(collection, dir);
}

// Names come from documents (CMap names, usecmap operands), so the joined path must stay inside the folder.
// A folder given with a trailing separator ends in an empty component, which no joined name repeats: it is
// dropped before comparing. A relative folder ("." or empty) admits only relative names that do not climb.
// A name that leaves only the folder itself yields nothing either: opening a folder as a file would succeed
// and read as an empty map.
std::string GlobalParams::appendToPath(const std::string &dir, const std::string &name)
{
    namespace fs = std::filesystem;
    const fs::path base = fs::path(dir).lexically_normal();
    const fs::path joined = (base / name).lexically_normal();
    std::vector<fs::path> baseParts(base.begin(), base.end());
    while (!baseParts.empty() && (baseParts.back().empty() || baseParts.back() == ".")) {
        baseParts.pop_back();
    }
    if (base.is_relative() && joined.is_absolute()) {
        return {};
    }
    auto it = joined.begin();
    for (const fs::path &part : baseParts) {
        if (it == joined.end() || *it != part) {
            return {};
        }
        ++it;
    }
    // The folder itself (an empty name, ".") is no file in it.
    if (it == joined.end() || it->empty() || *it == "..") {
        return {};
    }
    return joined.string();
}

FILE *GlobalParams::getUnicodeMapFile(const std::string &encodingName)
{
    std::scoped_lock lock(stateMutex);
    auto it = unicodeMapFiles.find(encodingName);
    if (it == unicodeMapFiles.end()) {
        return nullptr;
    }
    return openFile(it->second.c_str(), "r");
}

FILE *GlobalParams::findCMapFile(const std::string &collection, const std::string &cMapName)
{
    std::scoped_lock lock(stateMutex);
    auto [first, last] = cMapFolders.equal_range(collection);
    for (auto it = first; it != last; ++it) {
        std::string path = appendToPath(it->second, cMapName);
        if (FILE *f = path.empty() ? nullptr : openFile(path.c_str(), "r")) {
            return f;
        }
    }
    return nullptr;
}

FILE *GlobalParams::findToUnicodeFile(const std::string &name)
{
    std::scoped_lock lock(stateMutex);
    for (const std::string &dir : toUnicodeFolders) {
        std::string path = appendToPath(dir, name);
        if (FILE *f = path.empty() ? nullptr : openFile(path.c_str(), "r")) {
            return f;
        }
    }
    return nullptr;
}

std::shared_ptr<CharCodeToUnicode> GlobalParams::getCIDToUnicode(const std::string &collection)
{
    std::scoped_lock lock(stateMutex);
    if (std::shared_ptr<CharCodeToUnicode> cached = cidToUnicodeCache.findByTag(collection)) {
        return cached;
    }
    auto it = cidToUnicodeFiles.find(collection);
    if (it == cidToUnicodeFiles.end()) {
        return nullptr;
    }
    std::shared_ptr<CharCodeToUnicode> ctu = CharCodeToUnicode::loadCidToUnicodeFile(it->second.c_str(), collection);
    if (ctu) {
        cidToUnicodeCache.insert(ctu);
    }
    return ctu;
}

// Reading a CMap takes stateMutex (to find its file) inside cMapMutex, the one allowed order.
std::shared_ptr<CMap> GlobalParams::getCMap(const std::string &collection, const std::string &cMapName)
{
    std::scoped_lock lock(cMapMutex);
    return cMapCache.get(collection, cMapName);
}

const UnicodeMap *GlobalParams::getResidentUnicodeMap(const std::string &encodingName) const
{
    std::scoped_lock lock(stateMutex);
    auto it = residentUnicodeMaps.find(encodingName);
    return it == residentUnicodeMaps.end() ? nullptr : &it->second;
}

// The resident lookup releases stateMutex before unicodeMapMutex is taken; loading a file takes stateMutex
// again inside unicodeMapMutex, which is the one allowed order.
const UnicodeMap *GlobalParams::getUnicodeMap(const std::string &encodingName)
{
    if (const UnicodeMap *map = getResidentUnicodeMap(encodingName)) {
        return map;
    }
    std::scoped_lock lock(unicodeMapMutex);
    return unicodeMapRegistry.findOrLoad(encodingName);
}

const UnicodeMap *GlobalParams::getTextEncoding()
{
    return getUnicodeMap(getTextEncodingName());
}

const UnicodeMap *GlobalParams::getUtf8Map()
{
    std::call_once(utf8MapOnce, [this] { utf8Map = getUnicodeMap("UTF-8"); });
    return utf8Map;
}

std::vector<std::string> GlobalParams::getEncodingNames() const
{
    std::vector<std::string> names;
    names.reserve(residentUnicodeMaps.size() + unicodeMapFiles.size());
    for (const auto &entry : residentUnicodeMaps) {
        names.push_back(entry.first);
    }
    for (const auto &entry : unicodeMapFiles) {
        names.push_back(entry.first);
    }
    return names;
}

Unicode GlobalParams::mapNameToUnicodeAll(std::string_view charName) const
{
    if (Unicode u = zapfDingbatsGlyphNames.lookup(charName)) {
        return u;
    }
    return textGlyphNames.lookup(charName);
}

Unicode GlobalParams::mapNameToUnicodeText(std::string_view charName) const
{
    return textGlyphNames.lookup(charName);
}

int GlobalParams::getMacRomanCharCode(std::string_view charName) const
{
    return static_cast<int>(macRomanCodes.lookup(charName));
}

namespace {

// The value of the leading hexadecimal digits; 0 when there are none.
Unicode parseHexPrefix(const char *token)
{
    Unicode u = 0;
    for (int d; (d = hexDigitValue(*token)) >= 0; ++token) {
        u = (u << 4) | static_cast<Unicode>(d);
    }
    return u;
}

} // namespace

void GlobalParams::parseNameToUnicode(const std::string &fileName)
{
    FILE *f = openFile(fileName.c_str(), "r");
    if (!f) {
        error(errIO, -1, "Couldn't open 'nameToUnicode' file '{0:s}'", fileName.c_str());
        return;
    }
    char buf[256];
    int line = 1;
    for (; getLine(buf, sizeof(buf), f); ++line) {
        char *save = nullptr;
        const char *first = strtok_r(buf, " \t\r\n", &save);
        const char *second = first ? strtok_r(nullptr, " \t\r\n", &save) : nullptr;
        if (second) {
            textGlyphNames.add(second, parseHexPrefix(first));
        } else {
            error(errConfig, -1, "Bad line in 'nameToUnicode' file ({0:s}:{1:d})", fileName.c_str(), line);
        }
    }
    std::fclose(f);
}

void GlobalParams::setTextEncoding(const std::string &encodingName)
{
    std::scoped_lock lock(stateMutex);
    textEncoding = encodingName;
}

std::string GlobalParams::getTextEncodingName() const
{
    std::scoped_lock lock(stateMutex);
    return textEncoding;
}

void GlobalParams::setPrintCommands(bool printCommandsA)
{
    std::scoped_lock lock(stateMutex);
    printCommands = printCommandsA;
}

bool GlobalParams::getPrintCommands() const
{
    std::scoped_lock lock(stateMutex);
    return printCommands;
}

void GlobalParams::setProfileCommands(bool profileCommandsA)
{
    std::scoped_lock lock(stateMutex);
    profileCommands = profileCommandsA;
}

bool GlobalParams::getProfileCommands() const
{
    std::scoped_lock lock(stateMutex);
    return profileCommands;
}

void GlobalParams::setErrQuiet(bool errQuietA)
{
    std::scoped_lock lock(stateMutex);
    errQuiet.store(errQuietA, std::memory_order_relaxed);
}

bool GlobalParams::parseYesNo2(const char *token, bool *flag)
{
    if (std::strcmp(token, "yes") == 0) {
        *flag = true;
    } else if (std::strcmp(token, "no") == 0) {
        *flag = false;
    } else {
        return false;
    }
    return true;
}

std::mutex GlobalParamsIniter::mutex;
int GlobalParamsIniter::count = 0;
std::string GlobalParamsIniter::customDataDir;

GlobalParamsIniter::GlobalParamsIniter(ErrorCallback errorCallback)
{
    std::scoped_lock lock(mutex);
    if (count == 0) {
        globalParams = std::make_unique<GlobalParams>(customDataDir);
        setErrorQuietFlag(&globalParams->errQuiet);
        setUnicodeMapSource(globalParams.get());
        setErrorCallback(errorCallback);
    }
    ++count;
}

GlobalParamsIniter::~GlobalParamsIniter()
{
    std::scoped_lock lock(mutex);
    --count;
    if (count == 0) {
        setErrorQuietFlag(nullptr);
        setUnicodeMapSource(nullptr);
        globalParams.reset();
    }
}

bool GlobalParamsIniter::setCustomDataDir(const std::string &dir)
{
    std::scoped_lock lock(mutex);
    if (count != 0) {
        return false;
    }
    customDataDir = dir;
    return true;
}
