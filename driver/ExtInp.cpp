// ExtInp.cpp — external-input replay in its least form: no input files are replayed yet.
#include "ExtInp.h"

extern "C" {

int ExtInp_Init(void)
{
    ExtInp_IF = tExtInp_IF{};
    return 0;
}

void ExtInp_Cleanup(void)
{
}

int ExtInp_File_New(void)
{
    return 0;
}

void ExtInp_File_Calc2(int, double, double)
{
}

void ExtInp_File_Delete(void)
{
}

} // extern "C"
