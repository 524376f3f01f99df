/*
 * Returns the version constants compiled into the library, so a caller sees the values of the
 * library it runs with.
 */
#include "frontend-qt6/Version.h"

namespace Corvane {
namespace Version {

QString string()
{
    return QStringLiteral(CORVANE_QT6_VERSION_STRING);
}

unsigned int major()
{
    return CORVANE_QT6_VERSION_MAJOR;
}

unsigned int minor()
{
    return CORVANE_QT6_VERSION_MINOR;
}

unsigned int micro()
{
    return CORVANE_QT6_VERSION_MICRO;
}

} // namespace Version
} // namespace Corvane
