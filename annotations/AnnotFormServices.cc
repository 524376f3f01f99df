/*
 * Holds one process-wide atomic pointer to the form services, which starts as the built-in ones on
 * first use; installing others swaps it in one step.
 */
#include "annotations/AnnotFormServices.h"

#include <atomic>

namespace {

std::atomic<AnnotFormServices *> &formServicesSlot()
{
    static std::atomic<AnnotFormServices *> slot{getBuiltinAnnotFormServices()};
    return slot;
}

} // namespace

AnnotFormServices::~AnnotFormServices() = default;

AnnotFormServices *setAnnotFormServices(AnnotFormServices *services)
{
    return formServicesSlot().exchange(services);
}

AnnotFormServices *getAnnotFormServices()
{
    return formServicesSlot().load();
}
