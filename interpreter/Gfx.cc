/*
 * Runs content streams for a page or for a child interpreter. display wraps a stream in a parser,
 * and go reads it object by object, gathering operands until a command arrives. runOperator then
 * has execOp bisect the operator table, check the operands and call the handler, after which it
 * charges the shared page budget and polls for an abort. State guards bracket each stream, so what
 * it leaves saved is restored at its end and it cannot restore what its caller saved. A child
 * shares its parent's budget and font cache, so work done through the output device counts towards
 * the same page.
 */
#include "interpreter/Gfx.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "base/Error.h"
#include "base/GooTimer.h"
#include "document/Catalog.h"
#include "document/PDFDoc.h"
#include "document/PageAttrs.h"
#include "fonts/GfxFontDict.h"
#include "fonts/GlobalParams.h"
#include "graphics/GfxColorManagement.h"
#include "graphics/GfxState.h"
#include "interpreter/GfxResources.h"
#include "interpreter/OutputDev.h"
#include "objects/Parser.h"
#include "objects/XRef.h"

namespace {

// Nesting of form and glyph-procedure displays beyond which content is not drawn.
constexpr int maxDisplayDepth = 100;

// The device is told to show what has been drawn every this many units of work.
constexpr int flushInterval = 20000;

// The caller's abort callback is asked whenever this many units of work were done since it last answered.
constexpr int abortCheckInterval = 11;

// The number of units of work an operator counts.
constexpr int operatorUnits = 1;

// A name of at most three bytes, zero-padded to four, as one big-endian number.
constexpr std::uint32_t packedName(const char *name)
{
    std::uint32_t key = 0;
    bool ended = false;
    for (int i = 0; i < 4; ++i) {
        // Once the terminator is seen, the short circuit stops reading name, so a one-letter name
        // in a two-byte buffer is not read past its end. "Td" becomes 0x54640000 and "T*" becomes
        // 0x542A0000, which sorts first.
        ended = ended || name[i] == 0;
        // The cast keeps a byte of 0x80 or more from being sign-extended over the bytes packed
        // before it.
        key = (key << 8) | (ended ? 0u : static_cast<unsigned char>(name[i]));
    }
    return key;
}

// A row whose operand positions all take a colour component or a pattern name.
constexpr GfxOpEntry colorNRow(const char (&name)[4], void (Gfx::*func)(Object[], int))
{
    // The negative count means up to maxArgs operands, so the loop below must fill every check; a
    // position left out would be zero, which is tchkBool, and would refuse numbers and names.
    GfxOpEntry row{{name[0], name[1], name[2], name[3]}, -maxArgs, {}, func};
    for (TchkType &check : row.tchk) {
        check = tchkSCN;
    }
    return row;
}

} // namespace

//------------------------------------------------------------------------
// Operator table
//------------------------------------------------------------------------

constexpr GfxOpEntry Gfx::opTab[] = {
    {"\"", 3, {tchkNum, tchkNum, tchkString}, &Gfx::opMoveSetShowText},
    {"'", 1, {tchkString}, &Gfx::opMoveShowText},
    {"B", 0, {}, &Gfx::opFillStroke},
    {"B*", 0, {}, &Gfx::opEOFillStroke},
    {"BDC", 2, {tchkName, tchkProps}, &Gfx::opBeginMarkedContent},
    {"BI", 0, {}, &Gfx::opBeginImage},
    {"BMC", 1, {tchkName}, &Gfx::opBeginMarkedContent},
    {"BT", 0, {}, &Gfx::opBeginText},
    {"BX", 0, {}, &Gfx::opBeginIgnoreUndef},
    {"CS", 1, {tchkName}, &Gfx::opSetStrokeColorSpace},
    {"DP", 2, {tchkName, tchkProps}, &Gfx::opMarkPoint},
    {"Do", 1, {tchkName}, &Gfx::opXObject},
    {"EI", 0, {}, &Gfx::opEndImage},
    {"EMC", 0, {}, &Gfx::opEndMarkedContent},
    {"ET", 0, {}, &Gfx::opEndText},
    {"EX", 0, {}, &Gfx::opEndIgnoreUndef},
    {"F", 0, {}, &Gfx::opFill},
    {"G", 1, {tchkNum}, &Gfx::opSetStrokeGray},
    {"ID", 0, {}, &Gfx::opImageData},
    {"J", 1, {tchkInt}, &Gfx::opSetLineCap},
    {"K", 4, {tchkNum, tchkNum, tchkNum, tchkNum}, &Gfx::opSetStrokeCMYKColor},
    {"M", 1, {tchkNum}, &Gfx::opSetMiterLimit},
    {"MP", 1, {tchkName}, &Gfx::opMarkPoint},
    {"Q", 0, {}, &Gfx::opRestore},
    {"RG", 3, {tchkNum, tchkNum, tchkNum}, &Gfx::opSetStrokeRGBColor},
    {"S", 0, {}, &Gfx::opStroke},
    {"SC", -4, {tchkNum, tchkNum, tchkNum, tchkNum}, &Gfx::opSetStrokeColor},
    colorNRow("SCN", &Gfx::opSetStrokeColorN),
    {"T*", 0, {}, &Gfx::opTextNextLine},
    {"TD", 2, {tchkNum, tchkNum}, &Gfx::opTextMoveSet},
    {"TJ", 1, {tchkArray}, &Gfx::opShowSpaceText},
    {"TL", 1, {tchkNum}, &Gfx::opSetTextLeading},
    {"Tc", 1, {tchkNum}, &Gfx::opSetCharSpacing},
    {"Td", 2, {tchkNum, tchkNum}, &Gfx::opTextMove},
    {"Tf", 2, {tchkName, tchkNum}, &Gfx::opSetFont},
    {"Tj", 1, {tchkString}, &Gfx::opShowText},
    {"Tm", 6, {tchkNum, tchkNum, tchkNum, tchkNum, tchkNum, tchkNum}, &Gfx::opSetTextMatrix},
    {"Tr", 1, {tchkInt}, &Gfx::opSetTextRender},
    {"Ts", 1, {tchkNum}, &Gfx::opSetTextRise},
    {"Tw", 1, {tchkNum}, &Gfx::opSetWordSpacing},
    {"Tz", 1, {tchkNum}, &Gfx::opSetHorizScaling},
    {"W", 0, {}, &Gfx::opClip},
    {"W*", 0, {}, &Gfx::opEOClip},
    {"b", 0, {}, &Gfx::opCloseFillStroke},
    {"b*", 0, {}, &Gfx::opCloseEOFillStroke},
    {"c", 6, {tchkNum, tchkNum, tchkNum, tchkNum, tchkNum, tchkNum}, &Gfx::opCurveTo},
    {"cm", 6, {tchkNum, tchkNum, tchkNum, tchkNum, tchkNum, tchkNum}, &Gfx::opConcat},
    {"cs", 1, {tchkName}, &Gfx::opSetFillColorSpace},
    {"d", 2, {tchkArray, tchkNum}, &Gfx::opSetDash},
    {"d0", 2, {tchkNum, tchkNum}, &Gfx::opSetCharWidth},
    {"d1", 6, {tchkNum, tchkNum, tchkNum, tchkNum, tchkNum, tchkNum}, &Gfx::opSetCacheDevice},
    {"f", 0, {}, &Gfx::opFill},
    {"f*", 0, {}, &Gfx::opEOFill},
    {"g", 1, {tchkNum}, &Gfx::opSetFillGray},
    {"gs", 1, {tchkName}, &Gfx::opSetExtGState},
    {"h", 0, {}, &Gfx::opClosePath},
    {"i", 1, {tchkNum}, &Gfx::opSetFlat},
    {"j", 1, {tchkInt}, &Gfx::opSetLineJoin},
    {"k", 4, {tchkNum, tchkNum, tchkNum, tchkNum}, &Gfx::opSetFillCMYKColor},
    {"l", 2, {tchkNum, tchkNum}, &Gfx::opLineTo},
    {"m", 2, {tchkNum, tchkNum}, &Gfx::opMoveTo},
    {"n", 0, {}, &Gfx::opEndPath},
    {"q", 0, {}, &Gfx::opSave},
    {"re", 4, {tchkNum, tchkNum, tchkNum, tchkNum}, &Gfx::opRectangle},
    {"rg", 3, {tchkNum, tchkNum, tchkNum}, &Gfx::opSetFillRGBColor},
    {"ri", 1, {tchkName}, &Gfx::opSetRenderingIntent},
    {"s", 0, {}, &Gfx::opCloseStroke},
    {"sc", -4, {tchkNum, tchkNum, tchkNum, tchkNum}, &Gfx::opSetFillColor},
    colorNRow("scn", &Gfx::opSetFillColorN),
    {"sh", 1, {tchkName}, &Gfx::opShFill},
    {"v", 4, {tchkNum, tchkNum, tchkNum, tchkNum}, &Gfx::opCurveTo1},
    {"w", 1, {tchkNum}, &Gfx::opSetLineWidth},
    {"y", 4, {tchkNum, tchkNum, tchkNum, tchkNum}, &Gfx::opCurveTo2},
};

constexpr int Gfx::numOps = sizeof(opTab) / sizeof(opTab[0]);

// Returns null for unknown names, including the empty one, whose key of 0 lies below that of every
// row. The length test reads left to right and stops at the first zero byte, so short names are
// not read past their end.
const GfxOpEntry *Gfx::findOp(const char *name)
{
    // Adding or removing an operator means changing this count as well as the table.
    static_assert(numOps == 73);
    static_assert(
        [] {
            for (int i = 0; i < numOps; ++i) {
                // Comparing with >= demands strictly rising keys, so a duplicate name fails the
                // build just as a misplaced one does.
                if (opTab[i].name[3] != 0 || (i > 0 && packedName(opTab[i - 1].name) >= packedName(opTab[i].name))) {
                    return false;
                }
            }
            return true;
        }(),
        "the table is bisected, so it must stay sorted");
    // Every name of the table has at most three bytes, so a name zero-padded to four bytes, read big-endian,
    // orders as strcmp orders the names and compares in one step.
    if (name[0] != 0 && name[1] != 0 && name[2] != 0 && name[3] != 0) {
        return nullptr;
    }
    // The keys on their own fit in a few cache lines, where the rows of the table span many.
    static constexpr std::array<std::uint32_t, numOps> keys = [] {
        std::array<std::uint32_t, numOps> k{};
        for (int i = 0; i < numOps; ++i) {
            k[i] = packedName(opTab[i].name);
        }
        return k;
    }();
    const std::uint32_t key = packedName(name);
    // With 73 rows at most seven probes are needed. For "cm" they are rows 36 (Tm), 54 (gs), 45
    // (c), 49 (d0), 47 (cs) and 46, the match. Upper-case names come before lower-case ones, as in
    // ASCII.
    int lo = 0;
    int hi = numOps - 1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const std::uint32_t midKey = keys[mid];
        if (midKey == key) {
            return &opTab[mid];
        }
        if (midKey < key) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    return nullptr;
}

// Tests the operand's type only, not its value, so handlers must still check ranges. Positions
// that a table row leaves out hold tchkBool rather than tchkNone, but execOp never looks at them
// because it stops at the row's operand count.
bool Gfx::checkArg(Object *arg, TchkType type)
{
    switch (type) {
    case tchkBool:
        return arg->isBool();
    case tchkInt:
        return arg->isInt();
    case tchkNum:
        return arg->isNum();
    case tchkString:
        return arg->isString();
    case tchkName:
        return arg->isName();
    case tchkArray:
        return arg->isArray();
    case tchkProps:
        return arg->isDictObject() || arg->isName();
    case tchkSCN:
        return arg->isNum() || arg->isName();
    case tchkNone:
        return false;
    }
    return false;
}

//------------------------------------------------------------------------
// Construction
//------------------------------------------------------------------------

Gfx::Gfx(PDFDoc *docA, OutputDev *outA, int pageNum, Dict *resDict, double hDPI, double vDPI, const PDFRectangle *box,
         const PDFRectangle *cropBox, int rotate, PageAbortCheck abortCheckCbkA, void *abortCheckCbkDataA, XRef *xrefA)
    : doc(docA), xref(xrefA ? xrefA : (docA ? docA->getXRef() : nullptr)), catalog(docA ? docA->getCatalog() : nullptr),
      out(outA), subPage(false), printCommands(globalParams && globalParams->getPrintCommands()),
      profileCommands(globalParams && globalParams->getProfileCommands()),
      fontDicts(std::make_shared<GfxFontDictCache>(docA ? GfxDocFonts::of(docA) : nullptr)),
      res(std::make_unique<GfxResources>(xref, resDict, nullptr, fontDicts.get())),
      budget(std::make_shared<GfxPageBudget>())
{
    // The page's state follows the device's y direction, whereas a child's state below always has
    // y up. This object owns the state and deletes it in the destructor.
    state = new GfxState(hDPI, vDPI, box, rotate, out->usesTopDownYAxis());
    out->prepareGfxState(state);
    stackHeight = 1;
    // The guard sits at height 1, so a restore with nothing saved is refused and the page's
    // initial state stays in place.
    pushStateGuard();
    out->startPage(pageNum, state, xref);
    out->setDefaultCTM(state->getCTM());
    out->updateAll(state);
    // This comes after startPage because it may already send the crop clip to the device.
    initCommon(cropBox, abortCheckCbkA, abortCheckCbkDataA);
}

// Builds an interpreter for content inside a page. With a parent, its XRef is used even if docA
// has another, and its font cache and budget are shared rather than copied. Without one, the
// content gets a fresh budget. The device is given neither startPage nor, in the destructor,
// endPage.
Gfx::Gfx(PDFDoc *docA, OutputDev *outA, Dict *resDict, const PDFRectangle *box, const PDFRectangle *cropBox,
         PageAbortCheck abortCheckCbkA, void *abortCheckCbkDataA, Gfx *parent)
    : doc(docA), xref(parent ? parent->xref : (docA ? docA->getXRef() : nullptr)),
      catalog(docA ? docA->getCatalog() : nullptr), out(outA), subPage(true),
      printCommands(globalParams && globalParams->getPrintCommands()),
      profileCommands(globalParams && globalParams->getProfileCommands()),
      fontDicts(parent ? parent->fontDicts
                       : std::make_shared<GfxFontDictCache>(docA ? GfxDocFonts::of(docA) : nullptr)),
      res(std::make_unique<GfxResources>(xref, resDict, nullptr, fontDicts.get())),
      budget(parent ? parent->budget : std::make_shared<GfxPageBudget>())
{
    if (parent) {
        // The child takes copies of both sets, so content already being drawn further up is still
        // recognised as such when the device comes back through a child. What the child adds does
        // not reach the parent.
        formsDrawing = parent->formsDrawing;
        charProcDrawing = parent->charProcDrawing;
        // A device drawing a glyph or pattern cell through a child is one more level of nesting: without
        // this, a chain of distinct patterns or glyphs would recurse through device and child without end.
        displayDepth = parent->displayDepth + 1;
    }
    const double hDPI = parent ? parent->state->getHDPI() : 72;
    const double vDPI = parent ? parent->state->getVDPI() : 72;
    state = new GfxState(hDPI, vDPI, box, 0, false);
    stackHeight = 1;
    pushStateGuard();
    initCommon(cropBox, abortCheckCbkA, abortCheckCbkDataA);
}

// Finishes both constructors once the state exists and its bottom guard is in place.
void Gfx::initCommon(const PDFRectangle *cropBox, PageAbortCheck abortCheckCbkA, void *abortCheckCbkDataA)
{
    const double *ctm = state->getCTM();
    // The values are copied because the state's own matrix changes as the content runs, while
    // baseMatrix has to keep the initial mapping.
    std::copy(ctm, ctm + 6, baseMatrix);
    abortCheckCbk = abortCheckCbkA;
    abortCheckCbkData = abortCheckCbkDataA;
    if (cropBox) {
        // The crop clip goes into the bottom state without a save, so every later state inherits
        // it and no restore in the content can lift it. The path must last until the device has
        // clipped to it, and is then cleared so that it does not become part of the first path the
        // content builds.
        state->moveTo(cropBox->x1, cropBox->y1);
        state->lineTo(cropBox->x2, cropBox->y1);
        state->lineTo(cropBox->x2, cropBox->y2);
        state->lineTo(cropBox->x1, cropBox->y2);
        state->closePath();
        state->clip();
        out->clip(state);
        state->clearPath();
    }
    initDisplayProfile();
}

void Gfx::initDisplayProfile()
{
    if (!catalog) {
        return;
    }
    // A set built without a profile holds no transforms; installing it would also take away the display
    // profile the device gave the state.
    std::shared_ptr<GfxXYZ2DisplayTransforms> transforms = catalog->getXYZ2DisplayTransforms();
    if (transforms && transforms->getDisplayProfile()) {
        state->setXYZ2DisplayTransforms(std::move(transforms));
    }
}

// Unwinds in the reverse order of construction. The guards go first, so the device gets its
// outstanding restores while its page is still open. The state is deleted only after the device
// has finished with it, and the resource nodes are freed from the innermost outwards.
Gfx::~Gfx()
{
    while (!stateGuards.empty()) {
        popStateGuard();
    }
    if (!subPage) {
        out->endPage();
    }
    // The loop above has already restored down to the lowest guard, so this finds something only
    // if states were saved beneath it.
    while (state->hasSaves()) {
        error(errSyntaxError, -1, "Found state under last state guard. Popping.");
        state = state->restore();
        out->restoreState(state);
        --stackHeight;
    }
    delete state;
    while (res) {
        popResources();
    }
}

//------------------------------------------------------------------------
// Running content
//------------------------------------------------------------------------

bool Gfx::checkContents(Object *obj)
{
    // One element that is not a stream rejects the whole array, so nothing of such a page is
    // drawn. An empty array passes and simply runs no operators.
    if (obj->isArray()) {
        for (int i = 0; i < obj->arrayGetLength(); ++i) {
            if (!obj->getArrayItem(i).isStream()) {
                error(errSyntaxError, -1, "Weird page contents");
                return false;
            }
        }
        return true;
    }
    if (!obj->isStream()) {
        error(errSyntaxError, -1, "Weird page contents");
        return false;
    }
    return true;
}

// Runs obj to its end or until something stops it. When the page's budget is already spent it
// returns without a message, since that was reported when it ran out.
void Gfx::display(Object *obj, DisplayType displayType)
{
    if (displayDepth > maxDisplayDepth || budget->exhausted) {
        return;
    }
    if (!checkContents(obj)) {
        return;
    }
    // The enclosing parser is set aside, not destroyed, because its stream continues after the
    // operator that led here. Meanwhile getPos reports positions in the nested stream.
    std::unique_ptr<Parser> enclosing = std::move(parser);
    parser = std::make_unique<Parser>(xref, *obj, false);
    go(displayType);
    parser = std::move(enclosing);
}

// The read loop of one stream. It is re-entered for nested content, so whatever it pushes at the
// start it must pop at the end, on every way out of the loop.
void Gfx::go(DisplayType displayType)
{
    displayTypes.push_back(displayType);
    if (displayType == DisplayType::type3Glyph) {
        charProcColorLocks.push_back(false);
    }
    pushStateGuard();
    // Starting at 1 makes even an empty top-level stream flush at its end, while one that ends
    // right after a periodic flush, at level 0, does not flush twice.
    updateLevel = 1;
    int lastAbortCheck = 0;
    // Reused for every operator of the stream.
    Object args[maxArgs];
    int numArgs = 0;

    while (true) {
        Object obj = parser->getObj();
        if (obj.isEOF()) {
            break;
        }
        commandAborted = false;
        if (obj.isCmd()) {
            if (!runOperator(&obj, args, numArgs, lastAbortCheck)) {
                break;
            }
        } else if (numArgs < maxArgs) {
            // Operands wait here until a command arrives. Of more than maxArgs the first 33 are
            // kept and each later one is dropped with an error, so the array cannot overflow.
            args[numArgs++] = std::move(obj);
        } else {
            error(errSyntaxError, getPos(), "Too many args in content stream");
            if (printCommands) {
                printf("throwing away arg: ");
                obj.print(stdout);
                printf("\n");
                fflush(stdout);
            }
        }
    }

    // Operands can be left only at the end of the stream, because runOperator empties the list
    // before it returns false.
    if (numArgs > 0) {
        error(errSyntaxError, getPos(), "Leftover args in content stream");
        if (printCommands) {
            printf("%d leftovers:", numArgs);
            for (int i = 0; i < numArgs; ++i) {
                printf(" ");
                args[i].print(stdout);
            }
            printf("\n");
            fflush(stdout);
        }
    }

    // Restores whatever the stream saved and did not restore, before the final flush shows the
    // result.
    popStateGuard();
    if (displayType == DisplayType::topLevel && updateLevel > 0) {
        out->flushUpdates();
    }
    displayTypes.pop_back();
    if (displayType == DisplayType::type3Glyph) {
        charProcColorLocks.pop_back();
    }
}

// Runs one operator and then does the bookkeeping between operators. The operator has already
// taken effect when this returns false; only what follows it is skipped.
bool Gfx::runOperator(Object *cmd, Object args[], int &numArgs, int &lastAbortCheck)
{
    if (printCommands) {
        printCommand(cmd, args, numArgs);
    }
    if (profileCommands) {
        // The time of an operator that runs nested content includes the operators inside, which
        // are also recorded under their own names, so the totals overlap.
        GooTimer timer;
        execOp(cmd, args, numArgs);
        recordProfile(cmd, timer.getElapsed());
    } else {
        execOp(cmd, args, numArgs);
    }
    // Released now rather than when overwritten, so large strings and arrays do not outlive their
    // operator.
    for (int i = 0; i < numArgs; ++i) {
        args[i] = Object();
    }
    numArgs = 0;

    // The 1 taken off stands for the current operator, which has not been added yet: at level
    // 19999 it is the 20000th unit.
    if (updateLevel >= flushInterval - 1) {
        out->flushUpdates();
        updateLevel = 0;
        // Must go back to zero along with updateLevel. If it stayed at, say, 19990, the difference
        // below would be negative and the callback would not be asked for almost a whole interval.
        lastAbortCheck = 0;
    } else {
        updateLevel += operatorUnits;
    }
    if (commandAborted) {
        // Clearing the flag confines the abort to this stream: when a form's stream ends here, the
        // stream that drew the form goes on.
        commandAborted = false;
        return false;
    }
    // Once the budget is spent this fails in the enclosing streams too, so each of them ends right
    // after the operator that ran the nested content.
    if (!chargeOperator()) {
        return false;
    }
    // Counting from level 1 with no flush, nested stream or image in between, the first poll
    // follows the tenth operator, at level 11, and the next comes at level 22.
    if (abortCheckCbk && updateLevel - lastAbortCheck >= abortCheckInterval) {
        if (abortCheckCbk(abortCheckCbkData)) {
            return false;
        }
        lastAbortCheck = updateLevel;
    }
    return true;
}

void Gfx::printCommand(const Object *cmd, const Object args[], int numArgs) const
{
    cmd->print(stdout);
    for (int i = 0; i < numArgs; ++i) {
        printf(" ");
        args[i].print(stdout);
    }
    printf("\n");
    fflush(stdout);
}

// Adds one timing to the device's table, or does nothing when the device has none. Names without a
// table row are recorded too, because the caller does not know whether execOp found one.
void Gfx::recordProfile(const Object *cmd, double seconds)
{
    ProfileTable *table = out->getProfileTable();
    if (!table) {
        return;
    }
    const std::string_view name = cmd->getCmd();
    // Looked up by view, so a string is built only the first time a name is seen.
    auto it = table->find(name);
    if (it == table->end()) {
        it = table->emplace(std::string(name), ProfileRecord()).first;
    }
    it->second.addTiming(seconds);
}

// Validates an operator and calls its handler. An unknown name, a wrong type or too many operands
// for a variable-count operator skips just that operator, but too few operands for a fixed-count
// one ends the whole stream. Handlers can therefore rely on the count and types that their row
// promises.
void Gfx::execOp(Object *cmd, Object args[], int numArgs)
{
    const char *name = cmd->getCmd();
    const GfxOpEntry *op = findOp(name);
    if (!op) {
        // Inside a compatibility section unknown operators are skipped without a message.
        if (ignoreUndef == 0) {
            error(errSyntaxError, getPos(), "Unknown operator '{0:s}'", name);
        }
        return;
    }

    Object *argPtr = args;
    if (op->numArgs >= 0) {
        if (numArgs < op->numArgs) {
            error(errSyntaxError, getPos(), "Too few ({0:d}) args to '{1:s}' operator", numArgs, name);
            commandAborted = true;
            return;
        }
        if (numArgs > op->numArgs) {
            // Some writers put the slash of a font name apart from the name: "/ /F1 12 Tf".
            if (op->func == &Gfx::opSetFont && numArgs == 3 && args[0].isName() && args[0].getNameString().empty() &&
                args[1].isName()) {
                // The joined name is stored in args[1] because the trim below drops args[0], which
                // leaves the name and the size as the two operands.
                args[1] = Object(objName, "/" + args[1].getNameString());
            }
            // The operands nearest the operator win: "9 1 0 0 RG" has four for a row of three, so
            // the pointer moves by one and the colour is 1 0 0.
            argPtr += numArgs - op->numArgs;
            numArgs = op->numArgs;
        }
    } else if (numArgs > -op->numArgs) {
        error(errSyntaxError, getPos(), "Too many ({0:d}) args to '{1:s}' operator", numArgs, name);
        return;
    }

    // After the tests above numArgs is at most the row's count, so tchk is not read beyond the
    // row's own checks. The index in the message starts at 0 and counts from the first operand
    // used, not from a surplus one.
    for (int i = 0; i < numArgs; ++i) {
        if (!checkArg(&argPtr[i], op->tchk[i])) {
            error(errSyntaxError, getPos(), "Arg #{0:d} to '{1:s}' operator is wrong type ({2:s})", i, name,
                  argPtr[i].getTypeName());
            return;
        }
    }

    (this->*op->func)(argPtr, numArgs);
}

Goffset Gfx::getPos()
{
    return parser ? parser->getPos() : -1;
}

//------------------------------------------------------------------------
// The page's work budget
//------------------------------------------------------------------------

bool Gfx::chargeBudget(long long *used, long long max, const char *exceeded, long long units)
{
    // Nothing is counted or reported after the budget is spent, so the page gives one message
    // whichever limit it hit first.
    if (budget->exhausted) {
        return false;
    }
    *used += units;
    // The limit itself is still allowed: with a maximum of 1,000,000 the 1,000,001st unit is the
    // first to be refused.
    if (*used > max) {
        // The flag lies in the shared budget, so running out of one kind of work stops every kind,
        // in parents and children alike.
        budget->exhausted = true;
        error(errSyntaxError, getPos(), exceeded, max);
        return false;
    }
    return true;
}

bool Gfx::chargeOperator()
{
    return chargeBudget(&budget->operators, budget->maxOperators,
                        "Page content runs more than {0:lld} operators; the rest is not drawn");
}

bool Gfx::chargeXObject()
{
    return chargeBudget(&budget->xObjects, budget->maxXObjects,
                        "Page content draws more than {0:lld} XObjects; the rest is not drawn");
}

//------------------------------------------------------------------------
// State stack
//------------------------------------------------------------------------

void Gfx::saveState()
{
    // The device is told first, while the state is still the one being saved. restoreState goes
    // the other way round and passes the device the state it has returned to.
    out->saveState(state);
    state = state->save();
    ++stackHeight;
}

// Pops one saved state unless that would go below the innermost guard. After a guard at height 1,
// "q Q Q" goes to 2 and back to 1, and the second Q is reported and ignored.
void Gfx::restoreState()
{
    if (stackHeight <= bottomGuard() || !state->hasSaves()) {
        error(errSyntaxError, -1, "Restoring state when no valid states to pop");
        return;
    }
    state = state->restore();
    out->restoreState(state);
    --stackHeight;
    // A clip still waiting for its path to be painted or ended is dropped with the state it was
    // requested in.
    clip = clipNone;
}

// Records the present height as the floor for restores until the matching popStateGuard.
void Gfx::pushStateGuard()
{
    stateGuards.push_back(stackHeight);
}

void Gfx::popStateGuard()
{
    // Both conditions repeat those of restoreState. Without the second, a refused restore would
    // leave stackHeight unchanged and the loop would never end.
    while (stackHeight > bottomGuard() && state->hasSaves()) {
        restoreState();
    }
    if (!stateGuards.empty()) {
        stateGuards.pop_back();
    }
}

// The device gets one save for the whole separate stack, which the last line of restoreStateStack
// balances. The copy is not counted in stackHeight, and the caller must hand the returned state
// back, as nothing else here keeps it.
GfxState *Gfx::saveStateStack()
{
    out->saveState(state);
    GfxState *oldState = state;
    state = new GfxState(state, true);
    return oldState;
}

// Call it with the pointer from the matching saveStateStack, innermost first. States saved on the
// copy are unwound one by one, so that the device sees as many restores as saves, before the copy
// itself is deleted.
void Gfx::restoreStateStack(GfxState *oldState)
{
    while (state->hasSaves()) {
        state = state->restore();
        out->restoreState(state);
        --stackHeight;
        clip = clipNone;
    }
    delete state;
    state = oldState;
    out->restoreState(state);
}

//------------------------------------------------------------------------
// Resources
//------------------------------------------------------------------------

void Gfx::pushResources(Dict *resDict)
{
    // release hands the current node to the new one as its next before res is assigned; otherwise
    // the assignment would destroy the node that the new one points to.
    res = std::make_unique<GfxResources>(xref, resDict, res.release());
}

// Needs a current node. The next pointer is read before reset deletes the node that holds it, and
// after the outermost node res is null, which ends the destructor's loop.
void Gfx::popResources()
{
    res.reset(res->getNext());
}
