#ifndef CORVANE_FONTFILES_POSTSCRIPTNAMES_H
#define CORVANE_FONTFILES_POSTSCRIPTNAMES_H

#include <string>
#include <string_view>

// Names and text that font programs hand to PostScript output. They come from untrusted files, and a space, a
// delimiter or a line end inside a "/name" or a comment would end the token early and let the rest run as
// PostScript. The converters of the font-file parsers and the PostScript writer escape the same kind of name the
// same way, so that a name written by one still matches the name the other writes.

// A glyph or encoding name as the characters of one name token: every byte up to 0x20, from 0x7F up, and each of
// % ( ) / < > [ ] \ { } becomes "#" and two lower-case hex digits.
void appendPSName(std::string &out, std::string_view name);

// A font name: the same, except that a backslash stays, so that a name the PostScript writer has already made
// safe comes through unchanged.
void appendPSFontName(std::string &out, std::string_view name);

// A font name as a dictionary or a program gives it, for a printer font's "/name" and its DSC comments: as
// appendPSFontName, except that bytes from 0x80 up stay, since PostScript names may hold them and the program's
// own definefont must still match.
void appendPSResourceName(std::string &out, std::string_view name);

// Text for a comment line: control bytes (below 0x20, and 0x7F) become spaces, so that the comment ends only
// where its writer ends it.
void appendPSCommentText(std::string &out, std::string_view text);

#endif
