// PiRegTree: an empty class whose only member is its virtual table, with one virtual operation, its
// destructor. It is exported with its constructor, destructor and virtual table so that sibling
// modules can derive from it; it carries no state and no operation of its own (the registry
// primitives of registry_primitives.h are free functions).
#pragma once

#include "os/win_types.h"

class HLX_EXPORT PiRegTree {
public:
    PiRegTree();
    virtual ~PiRegTree();
    PiRegTree(const PiRegTree&) = default;
    PiRegTree& operator=(const PiRegTree&) = default;
};
