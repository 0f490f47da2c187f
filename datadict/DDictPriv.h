// DDictPriv.h — what the dictionary's own modules share behind DataDict.h: the override records
// consulted at every declaration, and the step that defines an entry in the Zaf dictionary.
#pragma once

#include "DataDict.h"
#include "VQThread.h"

#include <string>

// The thread that may change the dictionary and compile expressions (DDictClaimOwnership).
extern tVQThOwner DDictOwner;

namespace ddict {

// Override of one quantity name (from "DataDict.Override"); Set tells which fields apply.
enum : unsigned { OvUnit = 1u, OvNStates = 2u, OvFirstState = 4u, OvPlace = 8u };

struct Override {
    std::string name;
    unsigned set = 0;
    std::string unit;
    int nStates = 0;
    int firstState = 0;
    int place = 0;
};

const Override *findOverride(const char *fullName); // null when none
void clearOverrides();

// Replaces an owned text of an entry (Name, Unit) by a copy of text.
void setText(char *&field, const char *text);

} // namespace ddict

extern "C" int DDictZafsDef(tDDictEntry *entry); // 0, or the Zaf result after logging it
