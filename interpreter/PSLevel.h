#ifndef CORVANE_INTERPRETER_PSLEVEL_H
#define CORVANE_INTERPRETER_PSLEVEL_H

// The PostScript language level of an output, each in a composite and a separable form. The pre-scan device
// needs it to know which images level 1 cannot express; the PostScript writer, which sits above the
// interpreter, takes it from here. The separable levels are the odd values.
enum PSLevel
{
    psLevel1 = 0,
    psLevel1Sep = 1,
    psLevel2 = 2,
    psLevel2Sep = 3,
    psLevel3 = 4,
    psLevel3Sep = 5
};

#endif
