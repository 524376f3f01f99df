#ifndef CORVANE_FRONTEND_QT6_LINKEXTRACTOROUTPUTDEV_H
#define CORVANE_FRONTEND_QT6_LINKEXTRACTOROUTPUTDEV_H

#include <memory>
#include <vector>

#include "interpreter/OutputDev.h"

namespace Corvane {

class Link;
class PageData;

// Collects the link annotations of one page as frontend links, their areas in normalised page coordinates.
// It draws nothing: the core hands it the page's links one by one.
class LinkExtractorOutputDev : public OutputDev
{
public:
    explicit LinkExtractorOutputDev(PageData *data);
    ~LinkExtractorOutputDev() override;

    bool usesTopDownYAxis() override { return false; }
    bool prefersDrawChar() override { return false; }
    bool interpretsType3Glyphs() override { return false; }
    void processLink(AnnotLink *link) override;

    // Moves the links collected so far out; the device keeps none.
    std::vector<std::unique_ptr<Link>> links();

private:
    PageData *m_data;
    // The page as displayed, in points.
    double m_pageCropWidth;
    double m_pageCropHeight;
    std::vector<std::unique_ptr<Link>> m_links;
};

} // namespace Corvane

#endif
