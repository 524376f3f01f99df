#ifndef CORVANE_POSTSCRIPT_PSPROCSET_H
#define CORVANE_POSTSCRIPT_PSPROCSET_H

// The PostScript writer's prolog, one line per entry, with the lines that select its variants.
extern const char *const psProcSetLines[];
extern const int psProcSetLineCount;

// The CMaps Identity-H and Identity-V, which level-3 output composes CID-keyed fonts with.
extern const char *const psIdentityCMapLines[];
extern const int psIdentityCMapLineCount;

#endif
