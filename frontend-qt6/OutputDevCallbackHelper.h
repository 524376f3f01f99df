#ifndef CORVANE_FRONTEND_QT6_OUTPUTDEVCALLBACKHELPER_H
#define CORVANE_FRONTEND_QT6_OUTPUTDEVCALLBACKHELPER_H

#include <QVariant>

#include "frontend-qt6/Page.h"

namespace Corvane {

// The caller's render callbacks as a rendering device carries them beside its core base. The core's abort test
// gets a pointer to this record as its data.
class OutputDevCallbackHelper
{
public:
    void setCallbacks(Page::PartialUpdateFunction partialUpdateA, Page::PartialUpdateQuery wantsPartialUpdateA,
                      Page::AbortQuery shouldAbortA, const QVariant &closureA)
    {
        partialUpdate = partialUpdateA;
        wantsPartialUpdate = wantsPartialUpdateA;
        shouldAbort = shouldAbortA;
        closure = closureA;
    }
    // Whether to hand out the picture drawn so far: only when both the update and its query are given.
    bool partialUpdateWanted() const { return partialUpdate && wantsPartialUpdate && wantsPartialUpdate(closure); }

    // The abort test given to the core (PageAbortCheck), data being the record.
    static bool shouldAbortCallback(void *data)
    {
        const auto *helper = static_cast<const OutputDevCallbackHelper *>(data);
        return helper->shouldAbort(helper->closure);
    }

    Page::PartialUpdateFunction partialUpdate = nullptr;
    Page::PartialUpdateQuery wantsPartialUpdate = nullptr;
    Page::AbortQuery shouldAbort = nullptr;
    QVariant closure;
};

} // namespace Corvane

#endif
