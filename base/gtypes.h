#ifndef CORVANE_BASE_GTYPES_H
#define CORVANE_BASE_GTYPES_H

// A byte offset in a file or stream; 64-bit everywhere so large files work on 32-bit platforms too.
using Goffset = long long;

#endif
