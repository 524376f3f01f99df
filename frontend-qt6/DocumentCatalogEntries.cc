// The catalog's document-level entries: page labels, page mode and layout, reading direction, metadata and
// scripts. A locked document has no catalog; it answers empty values.
#include <memory>

#include "document/Catalog.h"
#include "document/NameTree.h"
#include "document/PDFDoc.h"
#include "document/ViewerPreferences.h"
#include "frontend-qt6/Conversions.h"
#include "frontend-qt6/Document.h"
#include "frontend-qt6/DocumentData.h"
#include "frontend-qt6/Page.h"

namespace Corvane {

namespace {

// A locked document has none.
Catalog *openCatalog(const DocumentData *data)
{
    // The methods below all ask here and turn null into their empty answer, so the lock is tested
    // in one place. Null also covers an unlocked document whose core offers no catalog.
    Catalog *catalog = data->locked ? nullptr : data->doc->getCatalog();
    return catalog;
}

} // namespace

// Only resolves the label to a zero-based index; the overload taking an index then checks the
// range and may still return null.
std::unique_ptr<Page> Document::page(const QString &label) const
{
    Catalog *catalog = openCatalog(m_doc);
    if (!catalog) {
        return nullptr;
    }
    int index = -1;
    // Labels are text strings, stored in either encoding.
    if (!catalog->labelToIndex(*QStringToGooString(label), &index) &&
        !catalog->labelToIndex(*QStringToUnicodeGooString(label), &index)) {
        return nullptr;
    }
    return page(index);
}

Document::PageMode Document::pageMode() const
{
    Catalog *catalog = openCatalog(m_doc);
    const int mode = catalog ? static_cast<int>(catalog->getPageMode()) : 0;
    // The cast relies on the frontend's modes carrying the core's numbers. A number outside
    // UseOutlines to UseAttachments becomes UseNone.
    return mode >= UseOutlines && mode <= UseAttachments ? static_cast<PageMode>(mode) : UseNone;
}

Document::PageLayout Document::pageLayout() const
{
    Catalog *catalog = openCatalog(m_doc);
    const int layout = catalog ? static_cast<int>(catalog->getPageLayout()) : 0;
    // Relies on shared numbering as pageMode does; a number outside SinglePage to TwoPageRight
    // becomes NoLayout.
    return layout >= SinglePage && layout <= TwoPageRight ? static_cast<PageLayout>(layout) : NoLayout;
}

Qt::LayoutDirection Document::textDirection() const
{
    Catalog *catalog = openCatalog(m_doc);
    const ViewerPreferences *prefs = catalog ? catalog->getViewerPreferences() : nullptr;
    if (!prefs) {
        return Qt::LayoutDirectionAuto;
    }
    switch (prefs->getDirection()) {
    case ViewerPreferences::directionL2R:
        return Qt::LeftToRight;
    case ViewerPreferences::directionR2L:
        return Qt::RightToLeft;
    }
    // Reached when the core's direction is neither of the two cases above.
    return Qt::LayoutDirectionAuto;
}

QString Document::metadata() const
{
    Catalog *catalog = openCatalog(m_doc);
    if (!catalog) {
        return QString();
    }
    const std::optional<GooString> xmp = catalog->readMetadata();
    return xmp ? UnicodeParsedString(&*xmp) : QString();
}

QStringList Document::scripts() const
{
    QStringList result;
    Catalog *catalog = openCatalog(m_doc);
    if (!catalog) {
        return result;
    }
    const int count = catalog->getJSNameTree()->entryCount();
    for (int i = 0; i < count; ++i) {
        const std::string script = catalog->getJS(i);
        // Empty scripts are dropped, so a position in the result need not equal the core's index:
        // if the second of three is empty, the third lands at position 1.
        if (!script.empty()) {
            result.push_back(UnicodeParsedString(script));
        }
    }
    return result;
}

} // namespace Corvane
