#ifndef CORVANE_FRONTEND_QT6_PAGEDATA_H
#define CORVANE_FRONTEND_QT6_PAGEDATA_H

#include <memory>

#include <QRectF>

#include "frontend-qt6/Page.h"

class LinkAction;
class Page;

namespace Corvane {

class DocumentData;
class Link;

// The record behind a frontend Page: the core page, owned by the core document, and its place in it.
class PageData
{
public:
    // The frontend's link for a core action and the actions chained after it; none for a null action and for
    // one the frontend cannot represent.
    static std::unique_ptr<Link> convertLinkActionToLink(const ::LinkAction *a, DocumentData *parentDoc,
                                                         const QRectF &linkArea);
    std::unique_ptr<Link> convertLinkActionToLink(const ::LinkAction *a, const QRectF &linkArea) const
    {
        return convertLinkActionToLink(a, parentDoc, linkArea);
    }

    DocumentData *parentDoc = nullptr;
    ::Page *page = nullptr;
    int index = 0;
    // Made on the first request that finds one.
    std::unique_ptr<PageTransition> transition;
};

} // namespace Corvane

#endif
