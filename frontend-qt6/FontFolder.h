#ifndef CORVANE_FRONTEND_QT6_FONTFOLDER_H
#define CORVANE_FRONTEND_QT6_FONTFOLDER_H

#include <QString>

namespace Corvane {

// Where an application ships the standard-font files as assets (Android), copies them once per process into the
// writable application-data folder plus "/fonts" and makes that the core's font directory. Elsewhere there is
// no asset folder, and neither the font directory nor the disk is touched. Runs before the first document of
// the process is created; later calls return at once.
void prepareFontFolder();

// Test seam: the asset folder to copy from (empty: none), and preparation armed again for the next document.
void setFontAssetRootForTesting(const QString &root);

} // namespace Corvane

#endif
