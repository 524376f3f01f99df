#ifndef CORVANE_BASE_GSTRTOD_H
#define CORVANE_BASE_GSTRTOD_H

// The decimal number at the start of text, with "." as the separator whatever the process locale.
// `end`, when given, receives the position after the number in `text`; errno is left as the conversion set it.
double gatof(const char *text, const char **end = nullptr);

#endif
