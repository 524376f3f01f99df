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
