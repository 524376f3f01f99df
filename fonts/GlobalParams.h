#ifndef CORVANE_FONTS_GLOBALPARAMS_H
#define CORVANE_FONTS_GLOBALPARAMS_H

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/Error.h"
#include "base/UnicodeMap.h"

// The process-wide configuration. It exists while at least one GlobalParamsIniter does.
class GlobalParams : public UnicodeMapSource
{
public:
    explicit GlobalParams(std::string dataDirA = {});
    ~GlobalParams() override;
    GlobalParams(const GlobalParams &) = delete;
    GlobalParams &operator=(const GlobalParams &) = delete;

    void setTextEncoding(const std::string &encodingName);
    std::string getTextEncodingName() const;
    void setPrintCommands(bool printCommandsA);
    bool getPrintCommands() const;
    void setProfileCommands(bool profileCommandsA);
    bool getProfileCommands() const;
    void setErrQuiet(bool errQuietA);
    // Read on every error(); no lock.
    bool getErrQuiet() const { return errQuiet.load(std::memory_order_relaxed); }

    static bool parseYesNo2(const char *token, bool *flag);

    const std::string &getDataDir() const { return dataDir; }

    // Registers (or replaces) the unicodeMap file of an encoding. No lock: meant for set-up.
    void addUnicodeMap(const std::string &encodingName, const std::string &path);
    // The registered file opened for reading (the caller closes it), or null.
    FILE *getUnicodeMapFile(const std::string &encodingName) override;
    const UnicodeMap *getResidentUnicodeMap(const std::string &encodingName) const;
    // A resident map, else one read from the data directory and kept for the life of the configuration; null
    // when neither exists. The configuration keeps ownership.
    const UnicodeMap *getUnicodeMap(const std::string &encodingName) override;
    // The map of the text encoding setting.
    const UnicodeMap *getTextEncoding();
    const UnicodeMap *getUtf8Map();
    // Resident names, then those of the data directory; a name found in both is listed twice. No lock.
    std::vector<std::string> getEncodingNames() const;

private:
    friend class GlobalParamsIniter;

    void addResidentUnicodeMaps();
    std::string effectiveDataDir() const;
    void scanUnicodeMapDir(const std::string &dir);

    std::unordered_map<std::string, UnicodeMap> residentUnicodeMaps;
    std::unordered_map<std::string, std::string> unicodeMapFiles;
    // Maps read from files live as long as the configuration; guarded by unicodeMapMutex.
    UnicodeMapRegistry unicodeMapRegistry;
    std::recursive_mutex unicodeMapMutex;
    std::atomic<const UnicodeMap *> utf8Map{nullptr};

    std::string textEncoding;
    bool printCommands = false;
    bool profileCommands = false;
    std::atomic<bool> errQuiet{false};

    mutable std::recursive_mutex stateMutex;
    std::string dataDir;
};

extern std::unique_ptr<GlobalParams> globalParams;

// Counted guard: the first instance creates globalParams (with the custom data directory, if set) and installs
// its error callback; the last one destroys it.
class GlobalParamsIniter
{
public:
    explicit GlobalParamsIniter(ErrorCallback errorCallback);
    ~GlobalParamsIniter();
    GlobalParamsIniter(const GlobalParamsIniter &) = delete;
    GlobalParamsIniter &operator=(const GlobalParamsIniter &) = delete;

    // Only while no instance exists; returns false otherwise.
    static bool setCustomDataDir(const std::string &dir);

private:
    static std::mutex mutex;
    static int count;
    static std::string customDataDir;
};

#endif
