#ifndef CORVANE_FRONTEND_QT6_VERSION_H
#define CORVANE_FRONTEND_QT6_VERSION_H

#include <QString>

namespace Corvane {

// The version of the frontend library the program runs with, which may differ from the one it was built
// against.
namespace Version {
QString string();
unsigned int major();
unsigned int minor();
unsigned int micro();
} // namespace Version

} // namespace Corvane

#endif
