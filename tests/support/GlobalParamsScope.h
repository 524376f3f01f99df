#ifndef CORVANE_TESTS_SUPPORT_GLOBALPARAMSSCOPE_H
#define CORVANE_TESTS_SUPPORT_GLOBALPARAMSSCOPE_H

#include <optional>
#include <string>

#include "fonts/GlobalParams.h"

namespace testsupport {

// globalParams over a data directory of the test's choosing while the scope lives; no other guard may exist
// then. The guard installs no error callback of its own, so create the scope before an ErrorCapture.
class GlobalParamsScope
{
public:
    explicit GlobalParamsScope(const std::string &dataDir)
    {
        GlobalParamsIniter::setCustomDataDir(dataDir);
        initer.emplace(nullptr);
    }
    ~GlobalParamsScope()
    {
        initer.reset();
        GlobalParamsIniter::setCustomDataDir("");
    }
    GlobalParamsScope(const GlobalParamsScope &) = delete;
    GlobalParamsScope &operator=(const GlobalParamsScope &) = delete;

private:
    std::optional<GlobalParamsIniter> initer;
};

// GlobalParams::fontDir set to a folder of the test's choosing while the scope lives, and put back afterwards.
class FontDirScope
{
public:
    explicit FontDirScope(const std::string &dir) : saved(GlobalParams::getFontDir()) { GlobalParams::setFontDir(dir); }
    ~FontDirScope() { GlobalParams::setFontDir(saved); }
    FontDirScope(const FontDirScope &) = delete;
    FontDirScope &operator=(const FontDirScope &) = delete;

private:
    std::string saved;
};

} // namespace testsupport

#endif
