// How a string variable keeps its text, in both FMI layers: a copy in a
// block of the layer's memory, or no block at all for no text. A layer
// passes its memory as an object with obtain(bytes), which may answer null,
// and release(block).
#ifndef BRIMGATE_TEXT_STORE_H
#define BRIMGATE_TEXT_STORE_H

#include <stddef.h>
#include <string.h>

#include "platform.h"

BRIMGATE_HIDDEN_BEGIN

// Hands a stored text back; the variable then holds no text.
template <typename Memory>
void releaseStored(const Memory& memory, char*& stored) {
    if (stored)
        memory.release(stored);
    stored = nullptr;
}

// Stores a copy of a text that is not null. A text that fits the stored one
// is written over it; a longer one gets a block of its own. False when that
// block cannot be had: the variable then holds no text.
template <typename Memory>
bool storeText(const Memory& memory, char*& stored, const char* text) {
    const size_t length = strlen(text);
    if (stored && strlen(stored) >= length) {
        // The text may be the stored one or lie inside it.
        memmove(stored, text, length + 1);
        return true;
    }
    // Copied before the old block goes back: the text may lie in that block
    // beyond the stored text's end.
    char* copy = static_cast<char*>(memory.obtain(length + 1));
    if (copy)
        memcpy(copy, text, length + 1);
    releaseStored(memory, stored);
    stored = copy;
    return copy != nullptr;
}

BRIMGATE_HIDDEN_END

#endif
