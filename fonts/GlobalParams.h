#ifndef CORVANE_FONTS_GLOBALPARAMS_H
#define CORVANE_FONTS_GLOBALPARAMS_H

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "base/Error.h"

// The process-wide configuration. It exists while at least one GlobalParamsIniter does.
class GlobalParams
{
public:
    explicit GlobalParams(std::string dataDirA = {});
    ~GlobalParams();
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

private:
    friend class GlobalParamsIniter;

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
