/*
 * Formats a message, makes it printable ASCII and delivers it to the installed callback or else to
 * standard error. Both process-wide pointers are loaded once at the start of a call, so a message
 * sees one consistent choice of sink. The quiet flag mutes only standard error; a callback still
 * receives every message.
 */
#include "base/Error.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "base/GooString.h"

namespace {

// Indexed by the ErrorCategory value, so the order must follow the enum.
const char *const errorCategoryNames[] = {
    "Syntax Warning", "Syntax Error",     "Config Error",          "Command Line Error",
    "I/O Error",      "Permission Error", "Unimplemented Feature", "Internal Error",
};

std::atomic<ErrorCallback> errorCallback{nullptr};
std::atomic<const std::atomic<bool> *> quietFlag{nullptr};

} // namespace

void setErrorCallback(ErrorCallback callback)
{
    errorCallback.store(callback, std::memory_order_release);
}

void setErrorQuietFlag(const std::atomic<bool> *flag)
{
    quietFlag.store(flag, std::memory_order_release);
}

void error(ErrorCategory category, Goffset pos, const char *format, ...)
{
    ErrorCallback callback = errorCallback.load(std::memory_order_acquire);
    const std::atomic<bool> *quiet = quietFlag.load(std::memory_order_acquire);
    if (!callback && quiet && quiet->load(std::memory_order_relaxed)) {
        return;
    }

    va_list args;
    va_start(args, format);
    std::string message;
    GooString::appendfv(message, format, args);
    va_end(args);

    // Messages quote file data; keep control and high bytes visible and out of terminals.
    std::string clean;
    clean.reserve(message.size());
    for (unsigned char c : message) {
        // A newline inside a message, for example, comes out as <0a>, so each report stays on one
        // line.
        if (c < 0x20 || c > 0x7e) {
            GooString::appendf(clean, "<{0:02x}>", static_cast<unsigned int>(c));
        } else {
            clean.push_back(static_cast<char>(c));
        }
    }

    if (callback) {
        (*callback)(category, pos, clean.c_str());
        return;
    }
    const char *name =
        category >= errSyntaxWarning && category <= errInternal ? errorCategoryNames[category] : "Unknown Error";
    if (pos >= 0) {
        std::fprintf(stderr, "%s (%lld): %s\n", name, pos, clean.c_str());
    } else {
        std::fprintf(stderr, "%s: %s\n", name, clean.c_str());
    }
    std::fflush(stderr);
}
