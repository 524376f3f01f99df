#ifndef CORVANE_BASE_ERROR_H
#define CORVANE_BASE_ERROR_H

#include <atomic>

#include "base/gtypes.h"

enum ErrorCategory
{
    errSyntaxWarning, // recoverable oddities in PDF data
    errSyntaxError,   // damaged or invalid PDF data
    errConfig,        // configuration and data-directory problems
    errCommandLine,   // wrong arguments given by a caller
    errIO,            // files that cannot be opened, read or written
    errNotAllowed,    // operations that the document's permissions forbid
    errUnimplemented, // valid data the library does not handle
    errInternal       // broken invariants of the library itself
};

using ErrorCallback = void (*)(ErrorCategory category, Goffset pos, const char *msg);

// The process-wide sink for every message; null sends them to standard error. Install it before documents
// are opened: the pointer is read without a lock.
void setErrorCallback(ErrorCallback callback);

// Reports one message built with GooString's numbered placeholders. `pos` is the byte offset the message
// concerns, or negative when there is none.
void error(ErrorCategory category, Goffset pos, const char *format, ...);

// The process-wide configuration owns the quiet switch; it hands it to error reporting here while it exists
// (null when there is no configuration), so that this layer does not depend on the configuration's.
void setErrorQuietFlag(const std::atomic<bool> *flag);

#endif
