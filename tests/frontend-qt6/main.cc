// The frontend's tests run inside one QGuiApplication on the offscreen platform, with a temporary home and
// runtime folder and Qt's standard paths in test mode, so that nothing they do reaches the user's folders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <QDir>
#include <QGuiApplication>
#include <QStandardPaths>

namespace {

std::string makeTempDir(const char *what)
{
    std::string pattern = std::string("/tmp/corvane-qt6-") + what + "-XXXXXX";
    // mkdtemp makes the folder 0700, as Qt wants the runtime folder.
    const char *made = mkdtemp(pattern.data());
    return made ? made : std::string();
}

} // namespace

#if defined(__SANITIZE_THREAD__)
#define CORVANE_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define CORVANE_TSAN 1
#endif
#endif
#ifdef CORVANE_TSAN
// QPainter fills and scales large areas of an image on Qt's own pool threads, which hand work over through
// futexes in the uninstrumented Qt libraries, so every hand-over looks racy. No code of the library runs on
// those threads; a race between the library's own threads shows no Qt frame.
extern "C" const char *__tsan_default_suppressions()
{
    return "race:libQt6Gui.so\n"
           "race:libQt6Core.so\n";
}
#endif

int main(int argc, char **argv)
{
    const std::string home = makeTempDir("home");
    const std::string runtime = makeTempDir("runtime");
    if (home.empty() || runtime.empty()) {
        return 1;
    }
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        unsetenv(name);
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);

    int result;
    {
        QGuiApplication app(argc, argv);
        QCoreApplication::setOrganizationName(QStringLiteral("Corvane"));
        QCoreApplication::setApplicationName(QStringLiteral("frontend-tests"));
        QStandardPaths::setTestModeEnabled(true);
        testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    QDir(QString::fromStdString(home)).removeRecursively();
    QDir(QString::fromStdString(runtime)).removeRecursively();
    return result;
}
