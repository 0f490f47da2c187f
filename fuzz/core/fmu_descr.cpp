// Fuzz target for the reader of FMU model descriptions: any bytes as "modelDescription.xml" of an
// FMU whose wiring file connects one registered OSMP input and output.
#include "FMUPriv.h"
#include "quiet_log.h"

#include "InfoUtils.h"

#include <cstdint>
#include <cstdio>

namespace {

void create(void **buffer, int *size)
{
    *buffer = nullptr;
    *size = 0;
}
void release(void *) {}
void receive(void *, int) {}

tInfos *wiring()
{
    static tInfos *inf = [] {
        InfoSetup();
        FMU_Register_OSMP_Input(create, release, "SensorIn");
        FMU_Register_OSMP_Output(receive, "SensorOut");
        tInfos *w = InfoNew();
        InfoSetTxtV(w, "OSMP.Inputs", "SensorIn", nullptr);
        InfoSetStr(w, "SensorIn.Index", "2");
        InfoSetTxtV(w, "OSMP.Outputs", "SensorOut", nullptr);
        InfoSetStr(w, "SensorOut.Index", "1");
        return w;
    }();
    return inf;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    quietLog();
    tFMU fmu;
    fmu.name = "Fuzz";
    fmu.descrPath = "Plugins/Fuzz/modelDescription.xml";
    fmu.wiring = wiring();
    FILE *fp = fmemopen(const_cast<uint8_t *>(data), size, "rb");
    if (fp == nullptr)
        return 0;
    if (fmuDescr_Read(&fmu, fp) == 0) {
        // What a slave relies on: every variable has a role and a type the host knows.
        for (const tFMUVar &v : fmu.vars)
            if (v.role >= FMURole_Count || v.type < FMUType_Real || v.type > FMUType_Enumeration)
                __builtin_trap();
    }
    fclose(fp);
    delete fmu.osmp;
    fmu.wiring = nullptr;
    return 0;
}
