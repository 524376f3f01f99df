#include "frontend-qt6/LinkExtractorOutputDev.h"

#include <utility>

#include "annotations/AnnotLink.h"
#include "document/Page.h"
#include "frontend-qt6/Link.h"
#include "frontend-qt6/PageData.h"
#include "graphics/GfxState.h"

namespace Corvane {

LinkExtractorOutputDev::LinkExtractorOutputDev(PageData *data) : m_data(data)
{
    const ::Page *page = data->page;
    const PDFRectangle *cropBox = page->getCropBox();
    const int rotation = page->getRotate();
    const double width = cropBox->x2 - cropBox->x1, height = cropBox->y2 - cropBox->y1;
    const bool turned = rotation == 90 || rotation == 270;
    m_pageCropWidth = turned ? height : width;
    m_pageCropHeight = turned ? width : height;
    // The state at 72 dpi over the crop box, y down, gives the matrix that cvtUserToDev applies.
    const GfxState state(72.0, 72.0, cropBox, rotation, true);
    setDefaultCTM(state.getCTM());
}

LinkExtractorOutputDev::~LinkExtractorOutputDev() = default;

void LinkExtractorOutputDev::processLink(AnnotLink *link)
{
    if (!link->isOk()) {
        return;
    }
    double x1, y1, x2, y2;
    link->getRect(&x1, &y1, &x2, &y2);
    int dx1, dy1, dx2, dy2;
    cvtUserToDev(x1, y1, &dx1, &dy1);
    cvtUserToDev(x2, y2, &dx2, &dy2);
    // The device's y axis points down, so a rectangle given from its lower corner gets a negative height: the
    // area keeps the order of the annotation's corners instead of normalising them.
    const double left = dx1 / m_pageCropWidth, top = dy1 / m_pageCropHeight;
    const QRectF area(left, top, dx2 / m_pageCropWidth - left, dy2 / m_pageCropHeight - top);
    if (std::unique_ptr<Link> converted = m_data->convertLinkActionToLink(link->getAction(), area)) {
        m_links.push_back(std::move(converted));
    }
}

std::vector<std::unique_ptr<Link>> LinkExtractorOutputDev::links()
{
    return std::exchange(m_links, {});
}

} // namespace Corvane
