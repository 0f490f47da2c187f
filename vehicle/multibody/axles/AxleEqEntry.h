// AxleEqEntry.h — the C entry points of a multibody axle kind's two equation sets, declared and
// defined from one pattern under the kind's names (Susp_<Kind>_Eq_New, _MV_Kin_Calc, ...): the
// explicit set (MV) and the linear-implicit one (LEIF) on the kind's record.
#pragma once

// The declarations of kind Kind on its record type Record (a C++ name).
//   Susp_<Kind>_Eq_New: the tables of the explicit (useLEIF 0) or the linear-implicit set on the
//     record's fields, made once its geometry is known; 0, or -1 after a message naming the table.
//   Susp_<Kind>_MV_Kin_Calc, _MV_Dyn_Calc: the explicit set's kinematics and dynamics (A qpp = B
//     solved, the accelerations written through the pointer table; B alone before the run).
//   Susp_<Kind>_LEIF_MS_Kin_Calc, _LEIF_MS_Dyn_Calc(model, dt, c): the linear-implicit set's, with
//     the iteration matrix of h = c dt and the record's Jacobians.
//   Susp_<Kind>_LEIF_MS_Jacobi_Calc: the Jacobians of the set's springs at the present state into
//     the record.
//   _Log_AnB: the set's A and B into the log; _Fr1_Tr2Fr0_Calc: nothing (the frames are the tables').
//   Each does nothing, or returns 0, for a set not made.
#define VQ_AXLE_EQ_DECLARE(Kind, Record)                                     \
    extern "C" {                                                             \
    int Susp_##Kind##_Eq_New(Record *model, int useLEIF);                    \
    void Susp_##Kind##_Eq_Delete(Record *model);                             \
    void Susp_##Kind##_MV_Kin_Calc(Record *model);                           \
    void Susp_##Kind##_MV_Dyn_Calc(Record *model);                           \
    void Susp_##Kind##_MV_Fr1_Tr2Fr0_Calc(void);                             \
    int Susp_##Kind##_Log_AnB(const char *label, Record *model);             \
    void Susp_##Kind##_LEIF_MS_Kin_Calc(Record *model);                      \
    void Susp_##Kind##_LEIF_MS_Dyn_Calc(Record *model, double dt, double c); \
    void Susp_##Kind##_LEIF_MS_Jacobi_Calc(Record *model);                   \
    void Susp_##Kind##_LEIF_MS_Fr1_Tr2Fr0_Calc(void);                        \
    int Susp_##Kind##_LEIF_Log_AnB(const char *label, Record *model);        \
    }

// The definitions of kind Kind from the operations of Ops (vq::mbt::AxleEqOps in AxleBuild.h).
#define VQ_AXLE_EQ_DEFINE(Kind, Ops)                                             \
    extern "C" {                                                                 \
    int Susp_##Kind##_Eq_New(Ops::Record *model, int useLEIF)                    \
    {                                                                            \
        return Ops::make(*model, useLEIF);                                       \
    }                                                                            \
    void Susp_##Kind##_Eq_Delete(Ops::Record *model)                             \
    {                                                                            \
        Ops::remove(*model);                                                     \
    }                                                                            \
    void Susp_##Kind##_MV_Kin_Calc(Ops::Record *model)                           \
    {                                                                            \
        Ops::kin(*model, false);                                                 \
    }                                                                            \
    void Susp_##Kind##_MV_Dyn_Calc(Ops::Record *model)                           \
    {                                                                            \
        Ops::dyn(*model);                                                        \
    }                                                                            \
    void Susp_##Kind##_MV_Fr1_Tr2Fr0_Calc(void) {}                               \
    int Susp_##Kind##_Log_AnB(const char *label, Ops::Record *model)             \
    {                                                                            \
        return Ops::log(*model, false, label);                                   \
    }                                                                            \
    void Susp_##Kind##_LEIF_MS_Kin_Calc(Ops::Record *model)                      \
    {                                                                            \
        Ops::kin(*model, true);                                                  \
    }                                                                            \
    void Susp_##Kind##_LEIF_MS_Dyn_Calc(Ops::Record *model, double dt, double c) \
    {                                                                            \
        Ops::leifDyn(*model, dt, c);                                             \
    }                                                                            \
    void Susp_##Kind##_LEIF_MS_Jacobi_Calc(Ops::Record *model)                   \
    {                                                                            \
        Ops::jacobian(*model);                                                   \
    }                                                                            \
    void Susp_##Kind##_LEIF_MS_Fr1_Tr2Fr0_Calc(void) {}                          \
    int Susp_##Kind##_LEIF_Log_AnB(const char *label, Ops::Record *model)        \
    {                                                                            \
        return Ops::log(*model, true, label);                                    \
    }                                                                            \
    }
