// Finding a log category by its name, in both FMI layers: each has its own
// table of names, and the index of a name in it is the category.
#ifndef BRIMGATE_CATEGORY_NAMES_H
#define BRIMGATE_CATEGORY_NAMES_H

#include <string.h>

#include "platform.h"

BRIMGATE_HIDDEN_BEGIN

// The category's index, or -1 for a name the table does not hold and for a
// null name.
template <int count>
int categoryIndexOf(const char* const (&names)[count], const char* name) {
    if (!name)
        return -1;
    for (int i = 0; i < count; ++i)
        if (strcmp(name, names[i]) == 0)
            return i;
    return -1;
}

BRIMGATE_HIDDEN_END

#endif
