#ifndef CORVANE_FRONTEND_QT6_PAGEDATA_H
#define CORVANE_FRONTEND_QT6_PAGEDATA_H

class Page;

namespace Corvane {

class DocumentData;

// The record behind a frontend Page: the core page, owned by the core document, and its place in it.
class PageData
{
public:
    DocumentData *parentDoc = nullptr;
    ::Page *page = nullptr;
    int index = 0;
};

} // namespace Corvane

#endif
