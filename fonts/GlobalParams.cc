#include "fonts/GlobalParams.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include "base/UTF.h"
#include "base/UnicodeMapTables.h"
#include "base/gfile.h"

std::unique_ptr<GlobalParams> globalParams;

GlobalParams::GlobalParams(std::string dataDirA) : textEncoding("UTF-8"), dataDir(std::move(dataDirA))
{
    addResidentUnicodeMaps();
    scanUnicodeMapDir(effectiveDataDir() + "/unicodeMap");
}

GlobalParams::~GlobalParams() = default;

std::string GlobalParams::effectiveDataDir() const
{
    return dataDir.empty() ? std::string(CORVANE_DATADIR) : dataDir;
}

// "Symbol" and "ZapfDingbats" join these once the glyph-name tables they are built from exist.
void GlobalParams::addResidentUnicodeMaps()
{
    auto add = [this](UnicodeMap map) {
        std::string name = map.getEncodingName();
        residentUnicodeMaps.emplace(std::move(name), std::move(map));
    };
    add(UnicodeMap("Latin1", false, std::span(latin1UnicodeMapRanges)));
    add(UnicodeMap("ASCII7", false, std::span(ascii7UnicodeMapRanges)));
    add(UnicodeMap("UTF-8", true, &mapUTF8));
    add(UnicodeMap("UTF-16", true, &mapUTF16));
}

// Every entry counts, whatever its type: a broken link is reported when the map is first asked for.
void GlobalParams::scanUnicodeMapDir(const std::string &dir)
{
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::filesystem::path &path = it->path();
        unicodeMapFiles[path.filename().string()] = path.string();
    }
}

void GlobalParams::addUnicodeMap(const std::string &encodingName, const std::string &path)
{
    unicodeMapFiles[encodingName] = path;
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

const UnicodeMap *GlobalParams::getResidentUnicodeMap(const std::string &encodingName) const
{
    std::scoped_lock lock(stateMutex);
    auto it = residentUnicodeMaps.find(encodingName);
    return it == residentUnicodeMaps.end() ? nullptr : &it->second;
}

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
    const UnicodeMap *map = utf8Map.load(std::memory_order_acquire);
    if (!map) {
        map = getUnicodeMap("UTF-8");
        utf8Map.store(map, std::memory_order_release);
    }
    return map;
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
