/*
 * Compiles the text of a PostScript calculator function (PDF function type 4) into one flat array
 * of numbers, operators and block indices, and runs it on a typed operand stack. The constructor
 * reads through PSProgramReader, while compileBlock and compileConditional call each other for
 * nested blocks; text and code count against one byte allowance. An evaluation tries the cache
 * first; on a miss transform pushes the inputs, exec walks the code, and the outputs are popped
 * last to first. Faults during a run go into a per-thread record that transform sets up before and
 * reads after, and operators mostly carry on with substitute values.
 */
#include "graphics/PostScriptFunction.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <string_view>

#include "base/Error.h"
#include "base/SaturatingCast.h"
#include "base/gstrtod.h"
#include "objects/Dict.h"
#include "objects/Object.h"
#include "objects/Stream.h"

namespace {

// The order of the names: compiled code holds these numbers.
enum PSOp
{
    psOpAbs,
    psOpAdd,
    psOpAnd,
    psOpAtan,
    psOpBitshift,
    psOpCeiling,
    psOpCopy,
    psOpCos,
    psOpCvi,
    psOpCvr,
    psOpDiv,
    psOpDup,
    psOpEq,
    psOpExch,
    psOpExp,
    psOpFalse,
    psOpFloor,
    psOpGe,
    psOpGt,
    psOpIdiv,
    psOpIndex,
    psOpLe,
    psOpLn,
    psOpLog,
    psOpLt,
    psOpMod,
    psOpMul,
    psOpNe,
    psOpNeg,
    psOpNot,
    psOpOr,
    psOpPop,
    psOpRoll,
    psOpRound,
    psOpSin,
    psOpSqrt,
    psOpSub,
    psOpTrue,
    psOpTruncate,
    psOpXor,
    // Made by the compiler only.
    psOpIf,
    psOpIfelse,
    psOpReturn
};

// Sorted bytewise, so the compiler can bisect.
constexpr std::string_view psOpNames[] = {"abs",   "add",   "and", "atan", "bitshift", "ceiling", "copy",     "cos",
                                          "cvi",   "cvr",   "div", "dup",  "eq",       "exch",    "exp",      "false",
                                          "floor", "ge",    "gt",  "idiv", "index",    "le",      "ln",       "log",
                                          "lt",    "mod",   "mul", "ne",   "neg",      "not",     "or",       "pop",
                                          "roll",  "round", "sin", "sqrt", "sub",      "true",    "truncate", "xor"};
constexpr int nPSOps = sizeof(psOpNames) / sizeof(psOpNames[0]);
// Checks the count only. A name out of bytewise order, or out of step with the enum, still
// compiles, but lookups would then miss it or return another operator's number.
static_assert(nPSOps == psOpIf);

// The position in the sorted table is the PSOp value: "abs" gives 0, "add" gives 1. The bisection
// stops at the first name not below the one sought, so equality is tested afterwards. "if" and
// "ifelse" are not in the table, so either one without a block before it is an unknown operator.
int lookupOperator(std::string_view name)
{
    const std::string_view *end = psOpNames + nPSOps;
    const std::string_view *it = std::lower_bound(psOpNames, end, name);
    return it != end && *it == name ? static_cast<int>(it - psOpNames) : -1;
}

bool isPSSpace(int c)
{
    return (c >= 9 && c <= 13) || c == ' ';
}

bool isDigit(int c)
{
    return c >= '0' && c <= '9';
}

bool isAlnum(int c)
{
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Also decides which characters continue a number, so "1-2" is a single token. There is no
// exponent form: "1e5" splits into the number 1 and the unknown operator "e5".
bool startsNumber(int c)
{
    return isDigit(c) || c == '-' || c == '.';
}

// An optional sign and the digits after it. Beyond the 32-bit range the value saturates rather than wrap.
int integerValue(const std::string &tok)
{
    size_t i = 0;
    bool negative = false;
    if (i < tok.size() && tok[i] == '-') {
        negative = true;
        ++i;
    }
    long long v = 0;
    for (; i < tok.size() && isDigit(tok[i]); ++i) {
        // Digits stop counting once v has passed the int range, which keeps v far from overflowing
        // itself. For 99999999999 v stops at 9999999999 after ten digits, and the clamp below
        // makes it 2147483647.
        if (v <= std::numeric_limits<int>::max()) {
            v = v * 10 + (tok[i] - '0');
        }
    }
    v = negative ? -v : v;
    return static_cast<int>(std::clamp<long long>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// What the evaluation running on this thread has reported: its faults are counted always, and told only when no
// report scope has heard from this function already.
struct RunReports
{
    bool quiet = false;
    bool faulted = false;
};
// The stack and operator helpers have no pointer to the function being run, so they report through
// this record. Being per thread, it keeps evaluations on different threads apart.
thread_local RunReports runReports;

template <typename... Args> void runError(const char *format, Args... args)
{
    runReports.faulted = true;
    if (!runReports.quiet) {
        error(errSyntaxError, -1, format, args...);
    }
}

void stackOverflow()
{
    runError("Stack overflow in PostScript function");
}

void stackUnderflow()
{
    runError("Stack underflow in PostScript function");
}

void typeMismatch()
{
    runError("Type mismatch in PostScript function");
}

} // namespace

//------------------------------------------------------------------------
// PSProgramReader
//------------------------------------------------------------------------

// Reads the program in blocks and keeps every character consumed as the program text. It refuses to go on
// once the text and the code together pass what the parse may still allocate.
class PSProgramReader
{
public:
    PSProgramReader(Stream *strA, std::string *textA, long long limitA) : str(strA), text(textA), limit(limitA) {}

    // Consumes one character and adds it to the text. EOF means the end of the stream or a spent
    // allowance; nextToken tells the two apart through isExhausted.
    int getChar()
    {
        if (pos == length && !fill()) {
            return EOF;
        }
        if (static_cast<long long>(text->size()) >= limit) {
            exhausted = true;
            return EOF;
        }
        text->push_back(static_cast<char>(buf[pos]));
        return buf[pos++];
    }
    // Shows the next character without consuming it, so it is added to the text only when getChar
    // takes it.
    int lookChar() { return pos == length && !fill() ? EOF : buf[pos]; }

    // True once the program has used up its allowance; codeSize objects of code count against it too.
    bool isExhausted(size_t codeSize)
    {
        const long long used =
            static_cast<long long>(text->size()) +
            static_cast<long long>(codeSize) * static_cast<long long>(sizeof(PostScriptFunction::Code));
        if (used > limit) {
            exhausted = true;
        }
        return exhausted;
    }

private:
    bool fill()
    {
        // A failed or empty read leaves pos equal to length, so the buffer counts as empty and the
        // next call asks the stream again.
        length = str->fetchChars(sizeof buf, buf);
        pos = 0;
        if (length < 0) {
            length = 0;
        }
        return length > 0;
    }

    Stream *str;
    std::string *text;
    long long limit;
    // Stays set once raised. It is needed beside the sum in isExhausted because getChar already
    // stops when the text has exactly reached the limit, a total which that sum does not yet count
    // as over.
    bool exhausted = false;
    // Unsigned, so a byte of 255 comes out as 255 and cannot be mistaken for EOF.
    unsigned char buf[4096];
    int pos = 0;
    int length = 0;
};

//------------------------------------------------------------------------
// CalcStack
//------------------------------------------------------------------------

// The operand stack of one evaluation. Entries are typed: the operators choose integer or real arithmetic by
// what they find.
class CalcStack
{
public:
    static constexpr int size = 100;

    enum Type
    {
        typeBool = 0,
        typeInt = 1,
        typeReal = 2
    };

    void pushBool(bool b)
    {
        if (Entry *e = pushSlot()) {
            e->type = typeBool;
            e->b = b;
        }
    }
    void pushInt(int i)
    {
        if (Entry *e = pushSlot()) {
            e->type = typeInt;
            e->i = i;
        }
    }
    void pushReal(double r)
    {
        if (Entry *e = pushSlot()) {
            e->type = typeReal;
            e->r = r;
        }
    }

    // Failures report, leave the stack alone and give false, 0 or 0.0.
    bool popBool()
    {
        if (const Entry *e = popSlot(typeBool, typeBool)) {
            return e->b;
        }
        return false;
    }
    int popInt()
    {
        if (const Entry *e = popSlot(typeInt, typeInt)) {
            return e->i;
        }
        return 0;
    }
    // Accepts both numeric types and widens an integer to double, which holds any 32-bit value
    // exactly.
    double popNum()
    {
        if (const Entry *e = popSlot(typeInt, typeReal)) {
            return e->type == typeInt ? static_cast<double>(e->i) : e->r;
        }
        return 0.0;
    }

    bool topIsInt() const { return sp > 0 && stack[sp - 1].type == typeInt; }
    bool topIsReal() const { return sp > 0 && stack[sp - 1].type == typeReal; }
    bool topTwoAreInts() const { return sp > 1 && stack[sp - 1].type == typeInt && stack[sp - 2].type == typeInt; }
    bool topTwoAreNums() const { return sp > 1 && isNum(stack[sp - 1]) && isNum(stack[sp - 2]); }

    void pop()
    {
        if (sp == 0) {
            stackUnderflow();
            return;
        }
        --sp;
    }
    void dup()
    {
        if (sp == 0) {
            stackUnderflow();
            return;
        }
        // pushSlot has already raised sp, so the entry to duplicate now lies at sp - 2.
        if (Entry *e = pushSlot()) {
            *e = stack[sp - 2];
        }
    }
    void exch()
    {
        if (sp >= 2) {
            std::swap(stack[sp - 1], stack[sp - 2]);
        }
    }
    void copy(int n);
    void index();
    void roll(int n, int j);

private:
    struct Entry
    {
        // Tells which member of the union was written last; only that one may be read.
        int type;
        union
        {
            bool b;
            int i;
            double r;
        };
    };

    static bool isNum(const Entry &e) { return e.type == typeInt || e.type == typeReal; }

    // The slot returned still holds stale contents: the caller has to set both the type and the
    // matching value before anything reads it. A full stack gives null and stays as it is.
    Entry *pushSlot()
    {
        if (sp == size) {
            stackOverflow();
            return nullptr;
        }
        return &stack[sp++];
    }
    // The top entry when its type is lowType or highType (removed), else null after a report.
    const Entry *popSlot(int lowType, int highType)
    {
        if (sp == 0) {
            stackUnderflow();
            return nullptr;
        }
        const Entry &top = stack[sp - 1];
        if (top.type != lowType && top.type != highType) {
            typeMismatch();
            return nullptr;
        }
        // The entry is off the stack, but its contents last until the next push, so callers read
        // the value through this pointer at once.
        return &stack[--sp];
    }

    // Not initialised: only entries below sp are read.
    Entry stack[size];
    int sp = 0;
};

// Duplicates the top n entries in their order, so a b with n = 2 becomes a b a b. A negative n
// removes -n entries instead. The count itself has been popped by the caller and is not among
// them.
void CalcStack::copy(int n)
{
    if (n == 0) {
        return;
    }
    if (n < 0) {
        // Widened before negating, because the negative of the smallest int does not fit an int.
        if (-static_cast<long long>(n) > sp) {
            stackUnderflow();
            return;
        }
        sp += n;
        return;
    }
    if (n > sp) {
        stackUnderflow();
        return;
    }
    // All or nothing: with 60 entries on the stack, copying 50 would need 110 slots of the 100, so
    // none is copied.
    if (n > size - sp) {
        stackOverflow();
        return;
    }
    std::copy(stack + sp - n, stack + sp, stack + sp);
    sp += n;
}

// The index is the top entry. It is taken off only when the copy can be made; a failed pop leaves it and
// counts as index 0, which then copies the top itself.
void CalcStack::index()
{
    if (!topIsInt()) {
        popInt();
        if (sp == 0) {
            stackUnderflow();
        } else if (Entry *e = pushSlot()) {
            *e = stack[sp - 2];
        }
        return;
    }
    const int i = stack[sp - 1].i;
    if (i < 0) {
        stackOverflow();
        return;
    }
    // Entries below the index itself.
    if (i >= sp - 1) {
        stackUnderflow();
        return;
    }
    // The copy takes the place of the index, so the depth stays the same. With 10 20 30 1 on the
    // stack, sp is 4 and i is 1; stack[3] receives stack[1], giving 10 20 30 20.
    stack[sp - 1] = stack[sp - 2 - i];
}

void CalcStack::roll(int n, int j)
{
    if (n < 1 || n > size || j == std::numeric_limits<int>::min() || n > sp) {
        return;
    }
    // Brings j into 0 to n - 1. The C++ remainder keeps the sign of j, so for n = 3 a j of -1
    // stays -1 and becomes 2 below: one step down equals two steps up.
    j %= n;
    if (j < 0) {
        j += n;
    }
    if (j == 0) {
        return;
    }
    // j steps each move the top entry to the bottom of the group: entry i of the group goes to i + j mod n.
    // Groups are a handful of entries, too few for a library call.
    Entry *group = stack + sp - n;
    // A separate array, because writing straight into the group would overwrite entries not yet
    // moved. It needs no allocation, as n is at most size here.
    Entry moved[size];
    // For a b c with j = 1, a goes to 1, b to 2 and c to 2 + 1 - 3 = 0, giving c a b.
    for (int i = 0; i < n; ++i) {
        moved[i < n - j ? i + j : i + j - n] = group[i];
    }
    for (int i = 0; i < n; ++i) {
        group[i] = moved[i];
    }
}

//------------------------------------------------------------------------
// PostScriptFunction
//------------------------------------------------------------------------

PostScriptFunction::PostScriptFunction(const Object &funcObj, Dict *dict, FunctionParseState *state)
{
    // Without a state from the caller, this function is measured against a fresh allowance of its
    // own.
    FunctionParseState ownState;
    FunctionParseState &b = state ? *state : ownState;
    if (!init(dict)) {
        return;
    }
    // The outputs of a type 4 function are defined by its Range, and transform clips each result
    // to it, so the program cannot be used without one.
    if (!hasRange) {
        error(errSyntaxError, -1, "Type 4 function is missing range");
        return;
    }
    if (!funcObj.isStream()) {
        error(errSyntaxError, -1, "Type 4 function isn't a stream");
        return;
    }
    Stream *str = funcObj.getStream();
    if (!str->rewind()) {
        error(errSyntaxError, -1, "Stream rewind error");
        return;
    }
    // Length is only a hint, and comes from the file: it sizes the first allocation up to a modest amount.
    const Object lengthObj = dict->lookup("Length");
    if (lengthObj.isInt() && lengthObj.getInt() > 0) {
        // A Length of 100 reserves room for 100 characters and 50 code items; from 65536 up the
        // hint no longer grows. Both containers can still grow beyond what is reserved here.
        const size_t hint = std::min(lengthObj.getInt(), 1 << 16);
        codeString.reserve(hint);
        code.reserve(hint / 2);
    }

    // The allowance is what earlier tables in the same parse have left over.
    PSProgramReader reader(str, &codeString, FunctionParseState::maxTableBytes - b.tableBytes);
    std::string tok;
    if (!nextToken(reader, tok)) {
        str->close();
        return;
    }
    if (tok != "{") {
        error(errSyntaxError, -1, "Expected '{{' at start of PostScript function");
        str->close();
        return;
    }
    // The opening brace is already consumed, as compileBlock expects. tok is a shared buffer that
    // the nested calls overwrite. Compiling ends at the matching closing brace, and text after it
    // is not examined.
    const bool compiled = compileBlock(reader, tok, 0);
    str->close();
    if (!compiled) {
        return;
    }
    // Charged once the whole program has compiled; a program that fails leaves the shared count
    // untouched.
    b.takeTableBytes(static_cast<long long>(codeString.size() + code.size() * sizeof(Code)));
    evaluateAtDomainLow();
    ok = true;
}

// Blocks are named by their index in the code and not by address, so the copied vector runs
// without any adjustment.
PostScriptFunction::PostScriptFunction(const PostScriptFunction &func)
    : Function(func), codeString(func.codeString), code(func.code), cache(func.cache), ok(func.ok)
{
}

PostScriptFunction::~PostScriptFunction() = default;

std::unique_ptr<Function> PostScriptFunction::copy() const
{
    return std::unique_ptr<Function>(new PostScriptFunction(*this));
}

void PostScriptFunction::transform(const double *in, double *out)
{
    // A hit skips the run altogether, and with it any fault report.
    if (cache.lookup(in, m, out, n)) {
        return;
    }
    runReports = {FunctionReportScope::hasReported(this), false};
    CalcStack stack;
    for (int i = 0; i < m; ++i) {
        // Inputs are pushed as reals even when whole, so a program has to apply cvi before an
        // integer operator such as idiv will accept them.
        stack.pushReal(in[i]);
    }
    exec(stack, 0);
    // The last output lies on top, hence the descending order; extra entries below are ignored.
    // Where the stack has run out, 0 is clipped and stored. A boolean is not removed by the failed
    // pop, so it turns this output and all lower ones into 0 before clipping.
    for (int i = n - 1; i >= 0; --i) {
        out[i] = clipToRange(i, stack.popNum());
    }
    if (runReports.faulted) {
        FunctionReportScope::noteReported(this);
    }
    // Back to the defaults, so the settings of this run do not leak into later reports on the
    // thread.
    runReports = {};
    cache.store(in, m, out, n);
}

//------------------------------------------------------------------------
// Compiling
//------------------------------------------------------------------------

void PostScriptFunction::readToken(PSProgramReader &reader, std::string &tok)
{
    tok.clear();
    int c;
    for (;;) {
        c = reader.getChar();
        if (c == '%') {
            // A comment runs to the end of its line. The line break left in c is skipped as white
            // space below, while EOF falls into the next test.
            while ((c = reader.getChar()) != EOF && c != '\n' && c != '\r') {
            }
        }
        if (c == EOF) {
            // No operator has this name, so an unterminated program fails as an unknown operator.
            tok.push_back('\xff');
            return;
        }
        if (!isPSSpace(c)) {
            break;
        }
    }
    tok.push_back(static_cast<char>(c));
    // A brace is a token by itself even with no space around it, so "{dup}" gives three tokens.
    if (c == '{' || c == '}') {
        return;
    }
    const bool number = startsNumber(c);
    // Looks before consuming, so the character that ends the token stays in the reader: the brace
    // in "dup}" is found by the next call.
    while ((c = reader.lookChar()) != EOF && (number ? startsNumber(c) : isAlnum(c))) {
        reader.getChar();
        tok.push_back(static_cast<char>(c));
    }
}

void PostScriptFunction::appendNumber(const std::string &tok)
{
    Code item;
    // The decimal point alone decides the type: "2" is an integer and "2." a real. That matters at
    // run time, where operators such as add and eq test the types of their operands.
    if (tok.find('.') != std::string::npos) {
        item.kind = Code::kindReal;
        item.r = gatof(tok.c_str());
    } else {
        item.kind = Code::kindInt;
        item.i = integerValue(tok);
    }
    code.push_back(item);
}

// Reads one token and then checks the allowance. Since every token of the program comes through
// here, code can grow by only a few items between two checks.
bool PostScriptFunction::nextToken(PSProgramReader &reader, std::string &tok) const
{
    readToken(reader, tok);
    if (reader.isExhausted(code.size())) {
        error(errSyntaxError, -1, "PostScript function is too large");
        return false;
    }
    return true;
}

// Compiles up to and including the closing brace of a block whose opening brace has been read. On
// false the error has been reported and the code is left incomplete.
bool PostScriptFunction::compileBlock(PSProgramReader &reader, std::string &tok, int depth)
{
    // Bounds the recursion here and also that of exec, which goes one call deeper for each nested
    // block it enters.
    if (depth > maxBlockDepth) {
        error(errSyntaxError, -1, "PostScript function recursion too deep");
        return false;
    }
    for (;;) {
        if (!nextToken(reader, tok)) {
            return false;
        }
        // readToken stores at least one character even at the end of the stream, so tok[0] exists.
        if (startsNumber(static_cast<unsigned char>(tok[0]))) {
            appendNumber(tok);
        } else if (tok == "{") {
            if (!compileConditional(reader, tok, depth)) {
                return false;
            }
        } else if (tok == "}") {
            Code item;
            item.kind = Code::kindOperator;
            // exec does not compare its position with the code size; this closing item is what
            // stops it at the end of a block.
            item.op = psOpReturn;
            code.push_back(item);
            return true;
        } else {
            const int op = lookupOperator(tok);
            if (op < 0) {
                error(errSyntaxError, -1, "Unknown operator '{0:r}' in PostScript function", &tok);
                return false;
            }
            Code item;
            item.kind = Code::kindOperator;
            item.op = op;
            code.push_back(item);
        }
    }
}

// After the opening brace of a conditional's first block: the block, an optional else block and the if or
// ifelse, laid out as the operator, the else block's start, the index after the construct, then the blocks.
bool PostScriptFunction::compileConditional(PSProgramReader &reader, std::string &tok, int depth)
{
    const size_t p = code.size();
    // Room for the operator and its two indices, which are not known until the blocks are
    // compiled. p is an index because the vector may move as it grows. For "{ {dup} {pop} ifelse
    // }" the slots are 0 to 2, dup and its return 3 and 4, pop and its return 5 and 6; slot 1
    // receives 5 and slot 2 receives 7.
    code.resize(p + 3);
    if (!compileBlock(reader, tok, depth + 1)) {
        return false;
    }
    if (!nextToken(reader, tok)) {
        return false;
    }
    // -1 stands for no second block; a real start lies after the three slots and the first block,
    // so it cannot be negative.
    int elseStart = -1;
    if (tok == "{") {
        elseStart = static_cast<int>(code.size());
        if (!compileBlock(reader, tok, depth + 1) || !nextToken(reader, tok)) {
            return false;
        }
    }
    if (tok == "if") {
        if (elseStart >= 0) {
            error(errSyntaxError, -1, "Got 'if' operator with two blocks in PostScript function");
            return false;
        }
        code[p].op = psOpIf;
        // An if has no else block. The slot is kept as filler so that both constructs have the
        // same layout, and exec steps over it.
        code[p + 1].kind = Code::kindBool;
        code[p + 1].b = false;
    } else if (tok == "ifelse") {
        if (elseStart < 0) {
            error(errSyntaxError, -1, "Got 'ifelse' operator with one block in PostScript function");
            return false;
        }
        code[p].op = psOpIfelse;
        code[p + 1].kind = Code::kindBlock;
        code[p + 1].block = elseStart;
    } else {
        error(errSyntaxError, -1, "Expected if/ifelse operator in PostScript function");
        return false;
    }
    code[p].kind = Code::kindOperator;
    code[p + 2].kind = Code::kindBlock;
    code[p + 2].block = static_cast<int>(code.size());
    return true;
}

//------------------------------------------------------------------------
// Running
//------------------------------------------------------------------------

namespace {

// Adds in 64 bits, where two ints cannot overflow. When the result is true, r holds a cut-off
// value that must not be used.
bool addOverflows(int a, int b, int *r)
{
    const long long v = static_cast<long long>(a) + b;
    *r = static_cast<int>(v);
    return v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max();
}

bool subOverflows(int a, int b, int *r)
{
    const long long v = static_cast<long long>(a) - b;
    *r = static_cast<int>(v);
    return v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max();
}

constexpr int intMin = std::numeric_limits<int>::min();

void opAbs(CalcStack &s)
{
    if (s.topIsInt()) {
        const int x = s.popInt();
        // The positive counterpart of the smallest int, 2147483648, does not fit an int, so the
        // result becomes a real.
        if (x == intMin) {
            s.pushReal(-static_cast<double>(intMin));
        } else {
            s.pushInt(x < 0 ? -x : x);
        }
    } else {
        s.pushReal(std::fabs(s.popNum()));
    }
}

void opNeg(CalcStack &s)
{
    if (s.topIsInt()) {
        const int x = s.popInt();
        if (x == intMin) {
            s.pushReal(-static_cast<double>(intMin));
        } else {
            s.pushInt(-x);
        }
    } else {
        s.pushReal(-s.popNum());
    }
}

void opAddSub(CalcStack &s, bool subtract)
{
    if (s.topTwoAreInts()) {
        // The right operand was pushed last and comes off first: "7 2 sub" gives b = 2, a = 7 and
        // the result 5.
        const int b = s.popInt();
        const int a = s.popInt();
        int r;
        // A sum or difference outside the int range continues as a real: 2147483647 plus 1 pushes
        // 2147483648.0.
        if (subtract ? subOverflows(a, b, &r) : addOverflows(a, b, &r)) {
            s.pushReal(subtract ? static_cast<double>(a) - b : static_cast<double>(a) + b);
        } else {
            s.pushInt(r);
        }
    } else {
        const double b = s.popNum();
        const double a = s.popNum();
        s.pushReal(subtract ? a - b : a + b);
    }
}

void opMul(CalcStack &s)
{
    if (s.topTwoAreInts()) {
        const int b = s.popInt();
        const int a = s.popInt();
        // The 64-bit product is exact, so the range test can be made after multiplying. 65536
        // times 65536 is 4294967296, which is reported and replaced by 0.
        const long long r = static_cast<long long>(a) * b;
        if (r < intMin || r > std::numeric_limits<int>::max()) {
            runError("PostScriptFunction::exec: Multiplication of two integers overflows: {0:d} {1:d}", a, b);
            s.pushInt(0);
        } else {
            s.pushInt(static_cast<int>(r));
        }
    } else {
        const double b = s.popNum();
        const double a = s.popNum();
        s.pushReal(a * b);
    }
}

void opIdiv(CalcStack &s)
{
    const int b = s.popInt();
    const int a = s.popInt();
    if (b == 0 || (a == intMin && b == -1)) {
        return;
    }
    // Division drops the fraction towards zero: -7 and 2 give -3.
    s.pushInt(a / b);
}

void opMod(CalcStack &s)
{
    const int b = s.popInt();
    const int a = s.popInt();
    if (b == 0) {
        return;
    }
    // The remainder would be 0, but C++ leaves this division undefined because its quotient does
    // not fit, so it has to be caught before the % below.
    if (a == intMin && b == -1) {
        runError("PostScriptFunction::exec: undefined mod behaviour: {0:d} {1:d}", a, b);
        s.pushInt(0);
        return;
    }
    // The result takes the sign of the dividend: -7 and 3 give -1.
    s.pushInt(a % b);
}

void opBitshift(CalcStack &s)
{
    const int shift = s.popInt();
    const int v = s.popInt();
    // Shifting as unsigned avoids signed overflow to the left and fills with zeros to the right:
    // -8 shifted by -1 gives 2147483644, not -4.
    const auto bits = static_cast<unsigned int>(v);
    // C++ defines shifts of a 32-bit value only up to 31 places. Larger counts in either direction
    // reach the last branch, which also keeps the smallest int from being negated.
    if (shift > 0 && shift <= 31) {
        s.pushInt(static_cast<int>(bits << shift));
    } else if (shift < 0 && shift >= -31) {
        s.pushInt(static_cast<int>(bits >> -shift));
    } else if (shift == 0) {
        s.pushInt(v);
    } else {
        runError("PostScriptFunction::exec: undefined bitshift behaviour: {0:d} {1:d}", v, shift);
        s.pushInt(0);
    }
}

// and, or, xor: bitwise on two integers, logical otherwise.
template <typename IntOp, typename BoolOp> void opLogical(CalcStack &s, IntOp intOp, BoolOp boolOp)
{
    if (s.topTwoAreInts()) {
        const int b = s.popInt();
        const int a = s.popInt();
        s.pushInt(intOp(a, b));
    } else {
        // An integer met on this path is a type mismatch and counts as false.
        const bool b = s.popBool();
        const bool a = s.popBool();
        s.pushBool(boolOp(a, b));
    }
}

void opEquality(CalcStack &s, bool wantEqual)
{
    bool equal;
    if (s.topTwoAreInts()) {
        const int b = s.popInt();
        const int a = s.popInt();
        // Two integers are compared as such; the next branch takes pairs with a real in them, so 1
        // equals 1.0. Other pairs are read as booleans.
        equal = a == b;
    } else if (s.topTwoAreNums()) {
        const double b = s.popNum();
        const double a = s.popNum();
        equal = a == b;
    } else {
        const bool b = s.popBool();
        const bool a = s.popBool();
        equal = a == b;
    }
    // One comparison serves both operators: eq passes true and gets the result itself, ne passes
    // false and gets its opposite.
    s.pushBool(equal == wantEqual);
}

// ge, gt, le, lt.
template <typename Compare> void opCompare(CalcStack &s, Compare compare)
{
    if (s.topTwoAreInts()) {
        const int b = s.popInt();
        const int a = s.popInt();
        s.pushBool(compare(a, b));
    } else {
        const double b = s.popNum();
        const double a = s.popNum();
        s.pushBool(compare(a, b));
    }
}

// ceiling, floor, round, truncate: integers are already whole.
template <typename Round> void opRound(CalcStack &s, Round round)
{
    if (!s.topIsInt()) {
        // The result stays a real even when it is whole, so 2.7 floor gives 2.0 and still needs
        // cvi before an integer operator.
        s.pushReal(round(s.popNum()));
    }
}

template <typename Math> void opMath(CalcStack &s, Math math)
{
    // After a failed pop the math runs on 0 and its result is pushed all the same.
    s.pushReal(math(s.popNum()));
}

void opAtan(CalcStack &s)
{
    const double den = s.popNum();
    const double num = s.popNum();
    double r = std::atan2(num, den) * 180 / std::numbers::pi;
    // atan2 gives angles from -180 to 180, while PostScript counts from 0 upwards: a num of -1
    // with a den of 0 gives -90, which becomes 270.
    if (r < 0) {
        r += 360;
    }
    s.pushReal(r);
}

// Runs the operators that have names. The ones made by the compiler are handled in exec, because
// they change the position in the code.
void execOperator(CalcStack &s, int op)
{
    switch (op) {
    case psOpAbs:
        opAbs(s);
        break;
    case psOpAdd:
        opAddSub(s, false);
        break;
    case psOpAnd:
        opLogical(
            s, [](int a, int b) { return a & b; }, [](bool a, bool b) { return a && b; });
        break;
    case psOpAtan:
        opAtan(s);
        break;
    case psOpBitshift:
        opBitshift(s);
        break;
    case psOpCeiling:
        opRound(s, [](double x) { return std::ceil(x); });
        break;
    case psOpCopy:
        // The count is popped before copy starts, so it is not part of what is duplicated. A
        // failed pop gives 0, which copies nothing.
        s.copy(s.popInt());
        break;
    case psOpCos:
        // PostScript angles are in degrees, the C++ functions take radians.
        opMath(s, [](double x) { return std::cos(x * std::numbers::pi / 180); });
        break;
    case psOpCvi:
        if (!s.topIsInt()) {
            s.pushInt(saturatingCast<int>(s.popNum()));
        }
        break;
    case psOpCvr:
        if (!s.topIsReal()) {
            s.pushReal(s.popNum());
        }
        break;
    case psOpDiv: {
        const double b = s.popNum();
        const double a = s.popNum();
        // The quotient is a real even for two integers: 6 and 3 give 2.0, whereas idiv gives the
        // integer 2.
        s.pushReal(a / b);
        break;
    }
    case psOpDup:
        s.dup();
        break;
    case psOpEq:
        opEquality(s, true);
        break;
    case psOpExch:
        s.exch();
        break;
    case psOpExp: {
        // The exponent is on top: "2 3 exp" is 2 to the power 3, or 8.
        const double e = s.popNum();
        const double base = s.popNum();
        s.pushReal(std::pow(base, e));
        break;
    }
    case psOpFalse:
        s.pushBool(false);
        break;
    case psOpFloor:
        opRound(s, [](double x) { return std::floor(x); });
        break;
    case psOpGe:
        // The lambda takes auto because opCompare calls it with two ints or with two doubles.
        opCompare(s, [](auto a, auto b) { return a >= b; });
        break;
    case psOpGt:
        opCompare(s, [](auto a, auto b) { return a > b; });
        break;
    case psOpIdiv:
        opIdiv(s);
        break;
    case psOpIndex:
        s.index();
        break;
    case psOpLe:
        opCompare(s, [](auto a, auto b) { return a <= b; });
        break;
    case psOpLn:
        opMath(s, [](double x) { return std::log(x); });
        break;
    case psOpLog:
        opMath(s, [](double x) { return std::log10(x); });
        break;
    case psOpLt:
        opCompare(s, [](auto a, auto b) { return a < b; });
        break;
    case psOpMod:
        opMod(s);
        break;
    case psOpMul:
        opMul(s);
        break;
    case psOpNe:
        opEquality(s, false);
        break;
    case psOpNeg:
        opNeg(s);
        break;
    case psOpNot:
        if (s.topIsInt()) {
            // Bitwise on an integer, so 5 becomes -6; a boolean is negated logically.
            s.pushInt(~s.popInt());
        } else {
            s.pushBool(!s.popBool());
        }
        break;
    case psOpOr:
        opLogical(
            s, [](int a, int b) { return a | b; }, [](bool a, bool b) { return a || b; });
        break;
    case psOpPop:
        s.pop();
        break;
    case psOpRoll: {
        // The number of steps lies above the group size. Both are off the stack before roll runs,
        // so n counts the entries beneath them.
        const int j = s.popInt();
        const int n = s.popInt();
        s.roll(n, j);
        break;
    }
    case psOpRound:
        opRound(s, [](double x) { return x >= 0 ? std::floor(x + 0.5) : std::ceil(x - 0.5); });
        break;
    case psOpSin:
        opMath(s, [](double x) { return std::sin(x * std::numbers::pi / 180); });
        break;
    case psOpSqrt:
        opMath(s, [](double x) { return std::sqrt(x); });
        break;
    case psOpSub:
        opAddSub(s, true);
        break;
    case psOpTrue:
        s.pushBool(true);
        break;
    case psOpTruncate:
        // Towards zero on both sides: 2.7 gives 2 and -2.7 gives -2.
        opRound(s, [](double x) { return x >= 0 ? std::floor(x) : std::ceil(x); });
        break;
    case psOpXor:
        opLogical(
            s, [](int a, int b) { return a ^ b; }, [](bool a, bool b) { return a != b; });
        break;
    default:
        runError("Internal: bad object in PostScript function code");
        break;
    }
}

} // namespace

// Runs one block from codePtr to its return item, calling itself for the blocks of a conditional.
// Positions only move forward and no item runs twice, so an evaluation ends without a step limit.
void PostScriptFunction::exec(CalcStack &stack, int codePtr) const
{
    const Code *prog = code.data();
    for (;;) {
        const Code &item = prog[codePtr++];
        switch (item.kind) {
        case Code::kindInt:
            stack.pushInt(item.i);
            break;
        case Code::kindReal:
            stack.pushReal(item.r);
            break;
        case Code::kindOperator:
            // codePtr now holds the else block's start; the index after the construct follows, then the
            // first block.
            if (item.op == psOpIf) {
                if (stack.popBool()) {
                    // With the operator at p, codePtr is p + 1 here, so the first block starts at
                    // p + 3. Its return item ends this inner call, and the jump below then passes
                    // over the block whether it ran or not.
                    exec(stack, codePtr + 2);
                }
                codePtr = prog[codePtr + 1].block;
            } else if (item.op == psOpIfelse) {
                // When no boolean is on top, the failed pop counts as false and the else block
                // runs.
                exec(stack, stack.popBool() ? codePtr + 2 : prog[codePtr].block);
                codePtr = prog[codePtr + 1].block;
            } else if (item.op == psOpReturn) {
                // Ends this call alone: an inner block goes back to its conditional, the outermost
                // one to transform.
                return;
            } else {
                execOperator(stack, item.op);
            }
            break;
        // Index and filler slots are read through their operator and jumped over, so compiled code
        // does not bring exec to them as items.
        default:
            runError("Internal: bad object in PostScript function code");
            return;
        }
    }
}
