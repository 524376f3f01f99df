#ifndef CORVANE_OBJECTS_PARSER_H
#define CORVANE_OBJECTS_PARSER_H

#include <memory>

#include "objects/Decrypt.h"
#include "objects/Lexer.h"
#include "objects/Object.h"

class Stream;
class XRef;

// Builds whole objects from the tokens of a Lexer: arrays, dictionaries, indirect references and streams,
// decrypting the strings and streams of encrypted documents with the key of the object they belong to.
// It keeps two tokens of look-ahead (buf1 is the current one).
class Parser
{
public:
    // Nesting of arrays and dictionaries at which parsing stops: deeper data are refused, not recursed into.
    static constexpr int maxRecursion = 500;

    // allowStreams is false for content streams, where a dictionary is never followed by stream data.
    Parser(XRef *xrefA, std::unique_ptr<Stream> &&streamA, bool allowStreamsA);
    // Over a stream or an array of streams (page contents), which the caller keeps alive.
    Parser(XRef *xrefA, const Object &objectA, bool allowStreamsA);
    ~Parser();
    Parser(const Parser &) = delete;
    Parser &operator=(const Parser &) = delete;

    // The next object, repaired where possible, without decryption.
    Object getObj(int recursion = 0);
    // The next object. simpleOnly leaves "[" and "<<" as commands; fileKey (null when the document is not
    // encrypted) with encAlgorithm and keyLength decrypts strings and streams of object (objNum, objGen);
    // strict turns every structural problem into an error object; decryptString false leaves a string as
    // read.
    Object getObj(bool simpleOnly, const unsigned char *fileKey, CryptAlgorithm encAlgorithm, int keyLength, int objNum,
                  int objGen, int recursion = 0, bool strict = false, bool decryptString = true);

    // The stream of the dictionary just read, whose "stream" keyword is the next token; null when it cannot
    // be built.
    std::unique_ptr<Stream> makeStream(Object &&dict, const unsigned char *fileKey, CryptAlgorithm encAlgorithm,
                                       int keyLength, int objNum, int objGen, int recursion, bool strict);

    // Moves to the next token.
    void shift(int objNum = -1);
    // The same, but when the new current token is not cmdA the next one is searched for (Lexer::getObj).
    void shift(const char *cmdA, int objNum);

    // The stream the lexer reads (inline-image data follow the ID operator there), null at the end.
    Stream *getStream() const { return lexer.getStream(); }
    Goffset getPos() const { return lexer.getPos(); }

private:
    Object makeArray(const unsigned char *fileKey, CryptAlgorithm encAlgorithm, int keyLength, int objNum, int objGen,
                     int recursion, bool strict);
    Object makeDict(const unsigned char *fileKey, CryptAlgorithm encAlgorithm, int keyLength, int objNum, int objGen,
                    int recursion, bool strict);
    // Keeps the bytes of an inline image after the ID operator away from the lexer.
    void stepInlineImage();

    Lexer lexer;
    bool allowStreams;
    Object buf1;
    Object buf2;
    // 0 normal; 1 right after the ID operator moved into buf1; 2 one shift later.
    int inlineImg = 0;
    // The last array read, with a share of its own: once its readers have let it go, it holds the next array
    // (the text arrays of a content stream, one after the other, then cost no allocation).
    Object keptArray;
    // A longer array is not kept, so that its storage does not stay for the parser's life.
    static constexpr int maxKeptArrayLength = 1024;
};

#endif
