#ifndef CORVANE_OBJECTS_ERRORCODES_H
#define CORVANE_OBJECTS_ERRORCODES_H

// Why a document failed to open. The cross-reference table reports errDamaged itself, so the codes live at its
// level rather than with PDFDoc, which hands them to callers.
enum PDFDocErrorCode
{
    errNone = 0,
    errOpenFile = 1,   // the file cannot be opened
    errBadCatalog = 2, // the catalog cannot be read
    errDamaged = 3,    // the file is damaged
    errEncrypted = 4,  // the password check failed
    errFileIO = 10,    // the byte source cannot be positioned or rewound, or the output takes it only in part
    errFileChangedSinceOpen = 11
};

#endif
