/*
 * Reads a PDF's optional content groups (layers) and decides whether content marked with them is
 * drawn. The OCGs constructor first fills the group map and then applies the default
 * configuration, in that order because the ON and OFF lists find their groups in the map.
 * optContentIsVisible later takes a listed group's own state, or for a membership dictionary
 * evaluates its visibility expression or its policy. States are read afresh in each test, so a
 * setState call shows in later tests.
 */
#include "document/OptionalContent.h"

#include "base/Error.h"
#include "objects/Array.h"
#include "objects/Dict.h"

namespace {

// Visibility expressions may nest (and refer back to themselves); deeper than this counts as a loop.
constexpr int maxVisibilityExprDepth = 50;

// Operands that refer to one shared sub-expression twice make the work grow as 2^depth within the depth
// limit; a layer condition written by a real producer has a handful of terms, so this bound costs nothing.
constexpr int maxVisibilityExprSteps = 1000;

// A missing or wrongly typed entry gives ocUsageUnset, which keeps it apart from a stated
// preference. A name other than ON counts as off.
OptionalContentGroup::UsageState readUsageState(const Dict &usage, const char *key, const char *stateKey)
{
    Object intent = usage.lookup(key);
    if (!intent.isDictObject()) {
        return OptionalContentGroup::ocUsageUnset;
    }
    Object state = intent.getDictPtr()->lookup(stateKey);
    if (!state.isName()) {
        return OptionalContentGroup::ocUsageUnset;
    }
    return state.isNameEqual("ON") ? OptionalContentGroup::ocUsageOn : OptionalContentGroup::ocUsageOff;
}

void reportInvalidExpr()
{
    error(errSyntaxError, -1, "Invalid optional content visibility expression");
}

} // namespace

// A group begins On, so a configuration that says nothing about it leaves it visible. ref stays
// invalid until readGroupList calls setRef, and a missing name costs only a warning.
OptionalContentGroup::OptionalContentGroup(Dict *ocgDict)
    : ref(Ref::INVALID()), state(On), viewState(ocUsageUnset), printState(ocUsageUnset)
{
    Object nameObj = ocgDict->lookup("Name");
    if (nameObj.isString()) {
        name = nameObj.getString()->copy();
    } else {
        error(errSyntaxWarning, -1, "Expected the name of the OCG, but wasn't able to find it, or it isn't a String");
    }

    Object usage = ocgDict->lookup("Usage");
    if (usage.isDictObject()) {
        viewState = readUsageState(*usage.getDictPtr(), "View", "ViewState");
        printState = readUsageState(*usage.getDictPtr(), "Print", "PrintState");
    }
}

OptionalContentGroup::~OptionalContentGroup() = default;

// One visibility test's share of work. Once it is spent, or a loop is found, the test reports the loop a
// single time: a hostile expression would otherwise repeat the message for every path through it.
struct OCGs::ExprBudget
{
    // Counts evalExpr calls, not nesting: 1000 of them pass and the next one exhausts the budget.
    int stepsLeft = maxVisibilityExprSteps;
    bool exhausted = false;
    bool loopReported = false;

    void noteLoop()
    {
        if (!loopReported) {
            error(errSyntaxError, -1, "Loop detected in optional content visibility expression");
            loopReported = true;
        }
    }
};

OCGs::OCGs(const Object &ocProperties, XRef *xrefA) : ok(true), xref(xrefA)
{
    if (!ocProperties.isDictObject()) {
        ok = false;
        return;
    }
    const Dict &dict = *ocProperties.getDictPtr();
    if (!readGroupList(dict)) {
        error(errSyntaxError, -1,
              "Expected the optional content group list, but wasn't able to find it, or it isn't an Array");
        ok = false;
        return;
    }

    // Groups are already in the map at this point and stay there if the configuration turns out to
    // be missing, so hasOCGs can be true while isOk is false.
    Object config = dict.lookup("D");
    if (!config.isDictObject()) {
        error(errSyntaxError, -1, "Expected the default config, but wasn't able to find it, or it isn't a Dictionary");
        ok = false;
        return;
    }
    readDefaultConfig(*config.getDictPtr());
}

OCGs::~OCGs() = default;

bool OCGs::readGroupList(const Dict &ocProperties)
{
    Object list = ocProperties.lookup("OCGs");
    if (!list.isArray()) {
        return false;
    }
    const Array &array = *list.getArray();
    for (int i = 0; i < array.getLength(); ++i) {
        // Both forms are needed: the resolved dictionary supplies the group's contents, and the
        // stored reference is the key by which content and the ON and OFF lists name it.
        Object ocg = array.get(i);
        const Object &stored = array.getNF(i);
        // Real files end their list at the first odd element; what follows it is not read.
        if (!ocg.isDictObject() || !stored.isRefObject()) {
            break;
        }
        auto group = std::make_unique<OptionalContentGroup>(ocg.getDictPtr());
        group->setRef(stored.getRefValue());
        // A group listed twice keeps its first entry.
        groups.try_emplace(stored.getRefValue(), std::move(group));
    }
    return true;
}

void OCGs::readDefaultConfig(const Dict &config)
{
    // Only OFF needs work, since the groups are On from construction. It has to run before the two
    // lists, which name the exceptions to it.
    if (config.lookup("BaseState").isNameEqual("OFF")) {
        for (auto &entry : groups) {
            entry.second->setState(OptionalContentGroup::Off);
        }
    }
    // OFF comes second, so a group named in both lists ends off.
    applyStateList(config, "ON", OptionalContentGroup::On, "Couldn't find group for reference");
    applyStateList(config, "OFF", OptionalContentGroup::Off, "Couldn't find group for reference to set OFF");

    order = config.lookup("Order");
    rbgroups = config.lookup("RBGroups");
}

void OCGs::applyStateList(const Dict &config, const char *key, OptionalContentGroup::State stateA,
                          const char *missingMessage)
{
    Object list = config.lookup(key);
    if (!list.isArray()) {
        return;
    }
    const Array &array = *list.getArray();
    for (int i = 0; i < array.getLength(); ++i) {
        const Object &stored = array.getNF(i);
        // The list ends at the first element that is not a reference; groups set before it keep
        // their new state.
        if (!stored.isRefObject()) {
            break;
        }
        OptionalContentGroup *group = findOcgByRef(stored.getRefValue());
        if (!group) {
            error(errSyntaxWarning, -1, missingMessage);
            break;
        }
        group->setState(stateA);
    }
}

OptionalContentGroup *OCGs::findOcgByRef(Ref ref) const
{
    auto it = groups.find(ref);
    return it == groups.end() ? nullptr : it->second.get();
}

// Groups are keyed by reference, so callers must pass the entry unresolved; a fetched dictionary
// would match no group.
OptionalContentGroup *OCGs::groupOf(const Object &entry) const
{
    return entry.isRefObject() ? findOcgByRef(entry.getRefValue()) : nullptr;
}

bool OCGs::optContentIsVisible(const Object &dictRef) const
{
    if (dictRef.isNullObject()) {
        return true;
    }
    if (const OptionalContentGroup *group = groupOf(dictRef)) {
        return group->getState() == OptionalContentGroup::On;
    }

    Object target = dictRef.fetch(xref);
    if (!target.isDictObject()) {
        error(errSyntaxWarning, -1, "Unexpected oc reference target: {0:d}", static_cast<int>(target.getType()));
        return true;
    }
    const Dict &dict = *target.getDictPtr();
    // A group that is not listed (Type OCG), or any other type, does not hide anything.
    if (!dict.lookup("Type").isNameEqual("OCMD")) {
        return true;
    }
    return membershipIsVisible(dict);
}

bool OCGs::membershipIsVisible(const Dict &ocmd) const
{
    // An expression array takes precedence: OCGs and P are then not looked at.
    Object expr = ocmd.lookup("VE");
    if (expr.isArray()) {
        return evalOCVisibilityExpr(expr, 0);
    }

    const Object &members = ocmd.lookupNF("OCGs");
    if (members.isArray()) {
        return policyIsVisible(ocmd.lookup("P"), *members.getArray());
    }
    if (members.isRefObject()) {
        const OptionalContentGroup *group = groupOf(members);
        return !group || group->getState() == OptionalContentGroup::On;
    }
    return true;
}

bool OCGs::policyIsVisible(const Object &policy, const Array &ocgArray) const
{
    // A policy that is absent or not a name is taken as AnyOn, the PDF default. A name that
    // matches none of the four gives visible.
    if (!policy.isName() || policy.isNameEqual("AnyOn")) {
        return anyOn(ocgArray);
    }
    if (policy.isNameEqual("AllOn")) {
        return allOn(ocgArray);
    }
    if (policy.isNameEqual("AllOff")) {
        return allOff(ocgArray);
    }
    if (policy.isNameEqual("AnyOff")) {
        return anyOff(ocgArray);
    }
    return true;
}

// The four policies all reduce to this search. Since a state is either On or Off, "all on" is the
// same as "no listed group is off". For one group on and one off, anyOn and anyOff are true while
// allOn and allOff are false.
bool OCGs::someGroupIs(const Array &ocgArray, OptionalContentGroup::State stateA) const
{
    for (int i = 0; i < ocgArray.getLength(); ++i) {
        const OptionalContentGroup *group = groupOf(ocgArray.getNF(i));
        if (group && group->getState() == stateA) {
            return true;
        }
    }
    return false;
}

bool OCGs::allOn(const Array &ocgArray) const
{
    return !someGroupIs(ocgArray, OptionalContentGroup::Off);
}

bool OCGs::allOff(const Array &ocgArray) const
{
    return !someGroupIs(ocgArray, OptionalContentGroup::On);
}

bool OCGs::anyOn(const Array &ocgArray) const
{
    return someGroupIs(ocgArray, OptionalContentGroup::On);
}

bool OCGs::anyOff(const Array &ocgArray) const
{
    return someGroupIs(ocgArray, OptionalContentGroup::Off);
}

bool OCGs::evalOCVisibilityExpr(const Object &expr, int depth) const
{
    // Each test gets a fresh budget. Exhaustion has to be checked apart from the result, because a
    // true returned deep inside may have been turned into false by a Not on the way up.
    ExprBudget budget;
    const bool visible = evalExpr(expr, depth, budget);
    // Whatever the spent test computed on its way is doubtful as a whole.
    return budget.exhausted || visible;
}

bool OCGs::evalExpr(const Object &expr, int depth, ExprBudget &budget) const
{
    // Depth 50 is still evaluated, 51 is not. This check and the step limit below are what end an
    // expression that contains itself.
    if (depth > maxVisibilityExprDepth) {
        budget.noteLoop();
        return true;
    }
    if (budget.exhausted || --budget.stepsLeft < 0) {
        budget.exhausted = true;
        budget.noteLoop();
        return true;
    }
    // Tested before fetching: a reference to a listed group is a leaf of the expression, while
    // anything else must resolve to a nested array.
    if (const OptionalContentGroup *group = groupOf(expr)) {
        return group->getState() == OptionalContentGroup::On;
    }

    Object resolved = expr.fetch(xref);
    if (!resolved.isArray()) {
        reportInvalidExpr();
        return true;
    }
    return evalExprArray(*resolved.getArray(), depth, budget);
}

bool OCGs::evalExprArray(const Array &expr, int depth, ExprBudget &budget) const
{
    Object op = expr.getLength() > 0 ? expr.get(0) : Object(objNull);
    if (op.isNameEqual("Not")) {
        if (expr.getLength() != 2) {
            reportInvalidExpr();
            return true;
        }
        return !evalExpr(expr.getNF(1), depth + 1, budget);
    }
    if (op.isNameEqual("And")) {
        // And holds when no operand is false: with two groups, the second one off, the search
        // finds a false at index 2 and the result is false. Without operands And gives true and Or
        // gives false.
        return !anyOperandIs(false, expr, depth, budget);
    }
    if (op.isNameEqual("Or")) {
        return anyOperandIs(true, expr, depth, budget);
    }
    reportInvalidExpr();
    return true;
}

// Index 0 holds the operator, so operands start at 1. The search stops at the first match or once
// the budget is spent; the value returned in that second case does not matter, because
// evalOCVisibilityExpr overrides it.
bool OCGs::anyOperandIs(bool stopAt, const Array &expr, int depth, ExprBudget &budget) const
{
    for (int i = 1; i < expr.getLength() && !budget.exhausted; ++i) {
        if (evalExpr(expr.getNF(i), depth + 1, budget) == stopAt) {
            return true;
        }
    }
    return false;
}
