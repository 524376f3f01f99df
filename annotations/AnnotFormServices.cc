#include "annotations/AnnotFormServices.h"

#include <atomic>

namespace {

std::atomic<AnnotFormServices *> formServices{nullptr};

} // namespace

AnnotFormServices::~AnnotFormServices() = default;

AnnotFormServices *setAnnotFormServices(AnnotFormServices *services)
{
    return formServices.exchange(services);
}

AnnotFormServices *getAnnotFormServices()
{
    return formServices.load();
}
