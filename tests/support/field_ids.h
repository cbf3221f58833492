// SPDX-License-Identifier: MIT
// The control ids of a described field, by group and key: its value field in the main window
// and its slot in the settings editor. A key the group does not hold ends the test program
// with its name, never a quiet zero.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "module_groups.h"

namespace lumetra::test {

inline const FieldInfo& DescribedField(GroupId group, const char* key) {
    const FieldInfo* f = FindField(Group(group), key);
    if (!f) {
        std::fprintf(stderr, "test: the group %s has no field %s\n", Group(group).key, key);
        std::abort();
    }
    return *f;
}

// The main window's value field (and grid row) of the field.
inline int ValueId(GroupId group, const char* key) { return DescribedField(group, key).controlId; }

// The field's slot in the settings editor of its read; the field must have one.
inline int EditorId(GroupId group, const char* key) {
    const FieldInfo& f = DescribedField(group, key);
    if (f.editor.controlId == 0) {
        std::fprintf(stderr, "test: %s.%s has no editor control\n", Group(group).key, key);
        std::abort();
    }
    return f.editor.controlId;
}

}  // namespace lumetra::test
