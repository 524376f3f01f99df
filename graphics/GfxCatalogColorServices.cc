/*
 * Gives the catalog its Little CMS work, opening in-memory profiles and building display transform
 * sets, through one shared object without state.
 */
#include "document/Catalog.h"

#include <cstdint>

#include "graphics/GfxColorManagement.h"

namespace {

class GfxCatalogColorServices : public CatalogColorServices
{
public:
    std::shared_ptr<void> openProfile(const unsigned char *data, size_t size) override
    {
        // lcms2 takes the length as 32 bits; a larger size would be truncated by the cast below.
        if (size > UINT32_MAX) {
            return {};
        }
        installLcmsErrorHandler();
        return make_GfxLCMSProfilePtr(cmsOpenProfileFromMem(data, static_cast<cmsUInt32Number>(size)));
    }

    std::shared_ptr<GfxXYZ2DisplayTransforms>
    makeXYZ2DisplayTransforms(const std::shared_ptr<void> &displayProfile) override
    {
        return std::make_shared<GfxXYZ2DisplayTransforms>(displayProfile);
    }
};

} // namespace

CatalogColorServices *getBuiltinCatalogColorServices()
{
    static GfxCatalogColorServices services;
    return &services;
}
