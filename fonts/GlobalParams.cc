#include "fonts/GlobalParams.h"

#include <cstring>

std::unique_ptr<GlobalParams> globalParams;

GlobalParams::GlobalParams(std::string dataDirA) : textEncoding("UTF-8"), dataDir(std::move(dataDirA)) { }

GlobalParams::~GlobalParams() = default;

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
