// ModelCheck.cpp — model checks in their least form: the progress field of the vehicle record; the
// checks themselves write nothing yet.
#include "ModelCheck.h"

#include "Vehicle.h"

extern "C" {

void ModelCheck_SetProgress(int progress)
{
    Vehicle.MdlChkProgress = progress;
}

void ModelCheck_BeforePre_Begin(void) {}
void ModelCheck_AfterPre_Begin(void) {}
void ModelCheck_End(void) {}

} // extern "C"
