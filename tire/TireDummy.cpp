// TireDummy.cpp — the kind "Dummy": a tire without grip for wheels without usable tire data; the
// shell's vertical load still carries the wheel.
#include "Tire.h"
#include "TirePriv.h"

#include <cstdlib>

extern "C" {

// Any version of the file will do: the kind reads nothing of it.
void *Dummy_New(tInfos *, const char *, int tireNo, int side, int twin)
{
    auto *head = static_cast<tTireHead *>(std::calloc(1, sizeof(tTireHead)));
    if (head == nullptr)
        return nullptr;
    head->TireNo = tireNo;
    head->Side = side;
    head->Twin = twin;
    head->KinRollRadius = 0.31;
    head->Radial_Stiffness = 200000;
    head->Radial_Damping = 2000;
    head->FLoadMax = 6000;
    head->NomWidth = 0.2;
    head->NomRadius = 0.31;
    head->RimRadius = 0.2;
    return head;
}

int Dummy_Calc(void *, tTireIF *IF, double)
{
    IF->Frc_W[0] = IF->Frc_W[1] = 0;
    IF->Trq_W[0] = IF->Trq_W[1] = IF->Trq_W[2] = 0;
    IF->Slp = IF->Alpha = 0;
    return 0;
}

void Dummy_Delete(void *inst)
{
    std::free(inst);
}

int Tire_Register_Dummy(void)
{
    return vq::tire::registerTireKind("Dummy", 1, 1, Dummy_New, Dummy_Calc, Dummy_Delete, nullptr,
                                      ParamsChanged_IgnoreCheck);
}

} // extern "C"
