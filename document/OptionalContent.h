#ifndef CORVANE_DOCUMENT_OPTIONALCONTENT_H
#define CORVANE_DOCUMENT_OPTIONALCONTENT_H

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <unordered_map>

#include "base/GooString.h"
#include "objects/Object.h"

class Array;
class Dict;
class XRef;

// One optional-content group (a layer) of the document's configuration.
class OptionalContentGroup
{
public:
    enum State
    {
        On,
        Off
    };
    // The intent a group's Usage dictionary states for viewing or printing.
    enum UsageState
    {
        ocUsageOn,
        ocUsageOff,
        ocUsageUnset
    };

    explicit OptionalContentGroup(Dict *ocgDict);
    ~OptionalContentGroup();
    OptionalContentGroup(const OptionalContentGroup &) = delete;
    OptionalContentGroup &operator=(const OptionalContentGroup &) = delete;

    // The Name text string as stored (not converted); null when the group has none.
    const GooString *getName() const { return name.get(); }
    Ref getRef() const { return ref; }
    void setRef(Ref refA) { ref = refA; }

    // A viewer may switch a layer while another thread renders; the state is read and written atomically.
    State getState() const { return state.load(std::memory_order_relaxed); }
    void setState(State stateA) { state.store(stateA, std::memory_order_relaxed); }

    UsageState getViewState() const { return viewState; }
    UsageState getPrintState() const { return printState; }

private:
    std::unique_ptr<GooString> name;
    Ref ref;
    std::atomic<State> state;
    UsageState viewState;
    UsageState printState;
};

// The document's optional-content configuration: its groups, their states under the default configuration,
// and the visibility test for content marked as optional.
class OCGs
{
public:
    struct RefHash
    {
        size_t operator()(const Ref &r) const noexcept
        {
            return std::hash<int>()(r.num) * 31 + std::hash<int>()(r.gen);
        }
    };
    using GroupMap = std::unordered_map<Ref, std::unique_ptr<OptionalContentGroup>, RefHash>;

    // ocProperties is the catalog's OCProperties dictionary.
    OCGs(const Object &ocProperties, XRef *xrefA);
    ~OCGs();
    OCGs(const OCGs &) = delete;
    OCGs &operator=(const OCGs &) = delete;

    // False when the group list or the default configuration is missing; such a configuration is not used.
    bool isOk() const { return ok; }
    bool hasOCGs() const { return !groups.empty(); }
    // The groups by the reference they are listed under; walked in no particular order.
    const GroupMap &getOCGs() const { return groups; }
    OptionalContentGroup *findOcgByRef(Ref ref) const;
    // The Order and RBGroups entries of the default configuration, as read.
    const Object &getOrderArray() const { return order; }
    const Object &getRBGroupsArray() const { return rbgroups; }

    // Whether content marked with this optional-content object (as stored: null, a reference or a dictionary)
    // is drawn under the current states. Anything doubtful is visible.
    bool optContentIsVisible(const Object &dictRef) const;
    // A visibility expression (a group reference or an And, Or or Not array) evaluated at a nesting depth.
    bool evalOCVisibilityExpr(const Object &expr, int depth) const;

    // Policies over an array of group references; elements that are not listed groups do not count.
    bool allOn(const Array &ocgArray) const;
    bool allOff(const Array &ocgArray) const;
    bool anyOn(const Array &ocgArray) const;
    bool anyOff(const Array &ocgArray) const;

private:
    struct ExprBudget;

    bool readGroupList(const Dict &ocProperties);
    void readDefaultConfig(const Dict &config);
    void applyStateList(const Dict &config, const char *key, OptionalContentGroup::State stateA,
                        const char *missingMessage);
    bool membershipIsVisible(const Dict &ocmd) const;
    bool policyIsVisible(const Object &policy, const Array &ocgArray) const;
    // The listed group an entry refers to, as stored; null for anything else.
    OptionalContentGroup *groupOf(const Object &entry) const;
    // Whether some listed group of the array is in that state.
    bool someGroupIs(const Array &ocgArray, OptionalContentGroup::State stateA) const;
    bool evalExpr(const Object &expr, int depth, ExprBudget &budget) const;
    bool evalExprArray(const Array &expr, int depth, ExprBudget &budget) const;
    // The first operand (from index 1) whose value equals `stopAt`, as And and Or look for.
    bool anyOperandIs(bool stopAt, const Array &expr, int depth, ExprBudget &budget) const;

    bool ok;
    GroupMap groups;
    Object order;
    Object rbgroups;
    XRef *xref;
};

#endif
