#include "frontend-qt6/FontFolder.h"

#include <mutex>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "fonts/GlobalParams.h"

namespace Corvane {

namespace {

// The font directory is process-wide and read without a lock by every document that locates a font: it is set
// once, before the first document, and never while documents open or render.
std::mutex fontFolderMutex;
bool fontFolderPrepared = false;

QString defaultAssetRoot()
{
#ifdef Q_OS_ANDROID
    return QStringLiteral("assets:/share/fonts");
#else
    return QString();
#endif
}

QString &assetRoot()
{
    static QString root = defaultAssetRoot();
    return root;
}

// The font directory is one flat folder: files found below subfolders of the assets land beside the others,
// the first of two with the same name winning.
void copyAssets(const QString &assets, const QString &folder)
{
    QDirIterator it(assets, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        // An existing target is kept: Qt's copy never overwrites, and files of an earlier run are complete, as
        // the copy goes through a temporary file.
        QFile::copy(it.filePath(), folder + QLatin1Char('/') + it.fileName());
    }
}

} // namespace

void prepareFontFolder()
{
    std::scoped_lock lock(fontFolderMutex);
    if (fontFolderPrepared) {
        return;
    }
    fontFolderPrepared = true;
    const QString assets = assetRoot();
    if (assets.isEmpty() || !QFileInfo(assets).isDir()) {
        return;
    }
    // Without an application-data location the path would become "/fonts" at the root of the file system.
    const QString appData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QDir dir(appData + QStringLiteral("/fonts"));
    if (appData.isEmpty() || !dir.mkpath(dir.absolutePath())) {
        GlobalParams::setFontDir(std::string());
        return;
    }
    copyAssets(assets, dir.absolutePath());
    GlobalParams::setFontDir(dir.absolutePath().toStdString());
}

void setFontAssetRootForTesting(const QString &root)
{
    std::scoped_lock lock(fontFolderMutex);
    assetRoot() = root;
    fontFolderPrepared = false;
}

} // namespace Corvane
