#ifndef CORVANE_DOCUMENT_KIDSTREEWALK_H
#define CORVANE_DOCUMENT_KIDSTREEWALK_H

#include <utility>
#include <vector>

#include "objects/Array.h"
#include "objects/Dict.h"
#include "objects/Object.h"

// Walks a tree of dictionaries linked through Kids arrays depth first, in the order a recursive reader meets
// them, on an explicit work list: real name and number trees are a few levels deep, but a hostile file can nest
// Kids a hundred thousand levels, which would overflow the stack of a recursive reader.
//
// visitNode(node), given the Dict of a node, reads it and returns its Kids object (anything but an array ends the
// branch). Each kid stored as a reference is recorded in `visited`, which covers the whole tree: a kid whose object
// number was met anywhere before is handed to reportLoop(number) and not read again. Kids that are no dictionaries are
// skipped.
template <typename VisitNode, typename ReportLoop>
void walkKidsTree(const Dict &root, RefRecursionChecker *visited, VisitNode &&visitNode, ReportLoop &&reportLoop)
{
    // Each level: the Kids array and the index of its next kid.
    std::vector<std::pair<Object, int>> levels;
    Object kids = visitNode(root);
    if (kids.isArray()) {
        levels.emplace_back(std::move(kids), 0);
    }
    while (!levels.empty()) {
        auto &level = levels.back();
        const Array *array = level.first.getArray();
        if (level.second >= array->getLength()) {
            levels.pop_back();
            continue;
        }
        Ref kidRef;
        Object kid = array->get(level.second++, &kidRef);
        if (!visited->insert(kidRef)) {
            reportLoop(kidRef.num);
            continue;
        }
        if (!kid.isDictObject()) {
            continue;
        }
        Object grandKids = visitNode(*kid.getDictPtr());
        if (grandKids.isArray()) {
            levels.emplace_back(std::move(grandKids), 0);
        }
    }
}

#endif
