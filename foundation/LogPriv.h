// LogPriv.h — what the log (Log.cpp) and its error classes (LogErrClass.cpp) share: the one lock
// of all log state and the table of error classes it guards. Private to the foundation.
#pragma once

#include <mutex>
#include <vector>

namespace vqlog {

struct ErrClassRec {
    int action;
    double abortDelay;
    double warnInterval;
    int warnLimit;
    int warnCount;
    double windowStart;
    signed char saveMode;
    char text[80];
    int defAction;
    double defAbortDelay;
    signed char defSaveMode;
};

// Every thread logs: one lock guards all log state. Recursive: the output hook may log again.
extern std::recursive_mutex logLock;
using Guard = std::lock_guard<std::recursive_mutex>;

// The class table, under the lock; its size is the capacity maxErrClass.
extern std::vector<ErrClassRec> errClasses;

void initClassesLocked(); // the built-in classes, once
int defineClassLocked(int ec, int action, const char *text, int saveMode);
ErrClassRec *classLocked(int ec); // null: outside the table
void resetClassesLocked();        // a test run begins: the defaults
void freeClassesLocked();         // the log closes: capacity 0
void printClassesLocked();        // the classes part of LogPrint

} // namespace vqlog
