#ifndef CORVANE_GRAPHICS_POSTSCRIPTFUNCTION_H
#define CORVANE_GRAPHICS_POSTSCRIPTFUNCTION_H

#include <memory>
#include <string>
#include <vector>

#include "graphics/Function.h"

class CalcStack;
class PSProgramReader;

// FunctionType 4: a program of the PostScript calculator language. It is compiled once into flat code, which
// every evaluation runs on a 100-entry stack in the caller's frame; conditionals are the only branches.
class PostScriptFunction : public Function
{
public:
    // Blocks may nest this deep below the outer one; compiling and running recurse once per level.
    static constexpr int maxBlockDepth = 1024;

    // funcObj must be the stream whose dictionary is dict.
    PostScriptFunction(const Object &funcObj, Dict *dict, FunctionParseState *state = nullptr);
    ~PostScriptFunction() override;

    std::unique_ptr<Function> copy() const override;
    Kind getKind() const override { return kindPostScript; }
    void transform(const double *in, double *out) override;
    bool isValid() const override { return ok; }

    // The program as read, from its first byte to the closing brace, for the PostScript writer.
    const std::string &getCodeString() const { return codeString; }

    // One compiled item: a number to push, an operator, or one of the two block references of a conditional.
    struct Code
    {
        enum Kind
        {
            kindBool = 0, // the unused slot of an if; never executed
            kindInt = 1,
            kindReal = 2,
            kindOperator = 3,
            kindBlock = 4
        };
        int kind;
        union
        {
            bool b;
            int i;
            double r;
            int op;
            int block; // code index
        };
    };

private:
    PostScriptFunction(const PostScriptFunction &func);

    // The next token into tok: "{", "}", a number, a name, or the single byte 0xff at the end of the data.
    static void readToken(PSProgramReader &reader, std::string &tok);
    // readToken, refused with a message once the program has grown past what the parse may allocate.
    bool nextToken(PSProgramReader &reader, std::string &tok) const;
    // Compiles the body of a block whose opening brace has been read, up to and including its closing brace.
    bool compileBlock(PSProgramReader &reader, std::string &tok, int depth);
    bool compileConditional(PSProgramReader &reader, std::string &tok, int depth);
    void appendNumber(const std::string &tok);
    // Runs code from codePtr to the return that ends its block.
    void exec(CalcStack &stack, int codePtr) const;

    std::string codeString;
    std::vector<Code> code;
    FunctionCache cache;
    bool ok = false;
};

#endif
