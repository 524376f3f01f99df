#ifndef CORVANE_FORMS_FORMFIELDTREE_H
#define CORVANE_FORMS_FORMFIELDTREE_H

// What the field trees of one form share, and what the fields of one tree share, for the limits that keep a
// hostile field tree from costing time and memory out of proportion to the file. Internal to the form code.

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <unordered_set>

#include "objects/Object.h"

class Dict;
class PDFDoc;
class XRef;

// The longest Parent chain an inherited lookup or a name walks: the depth at which Kids are cut.
inline constexpr int maxFieldParents = 501;

// Shared by every tree a form reads (or by one tree read outside a form): the faults reported once per form,
// the fields and widgets the trees may still make, and the number made.
class FormFieldTrees
{
public:
    explicit FormFieldTrees(PDFDoc *doc);
    FormFieldTrees(const FormFieldTrees &) = delete;
    FormFieldTrees &operator=(const FormFieldTrees &) = delete;

    void reportRepeatedKid(Ref kid);
    void reportDeepParents();
    // One more field or widget; false (reported the first time) when the trees have made all they may.
    bool takeNode();
    bool isExhausted() const { return nodesLeft.load(std::memory_order_relaxed) <= 0; }
    void widgetMade() { widgetCount.fetch_add(1, std::memory_order_relaxed); }
    unsigned getWidgetCount() const { return widgetCount.load(std::memory_order_relaxed); }

    // The state of the trees read on this thread within a Scope, or null.
    static const std::shared_ptr<FormFieldTrees> &current();

    // While it lives, the root fields made on this thread share `trees`, and the parents that inherited lookups
    // fetch are kept: nothing changes while trees are read, and every field looks its attributes up through the
    // same chains.
    class Scope
    {
    public:
        explicit Scope(std::shared_ptr<FormFieldTrees> trees);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

        // The object behind a Parent reference, fetched once while the scope lives.
        Object fetchParent(Ref ref, XRef *xref);

    private:
        std::shared_ptr<FormFieldTrees> previous;
        Scope *previousScope;
        std::map<Ref, Object> parents;
    };

private:
    std::atomic<bool> repeatedKidReported{false};
    std::atomic<bool> deepParentsReported{false};
    std::atomic<bool> exhaustedReported{false};
    std::atomic<long> nodesLeft;
    std::atomic<unsigned> widgetCount{0};
};

// Shared by the fields of one root's tree.
struct FormFieldTree
{
    std::shared_ptr<FormFieldTrees> trees;
    // The objects read as fields or widgets anywhere in the tree.
    std::unordered_set<int> members;
};

// The value of `key` in `field` or its nearest ancestor that has it, following Parent for at most
// maxFieldParents parents; the null object when none has it, on a loop and past the limit (reported through
// `trees` when given, else each time).
Object lookupInheritedEntry(Dict *field, const char *key, std::set<int> *visitedParents, FormFieldTrees *trees);

#endif
