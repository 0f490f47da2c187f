// Fuzz target: a vehicle file whose steering keys go through the steering frame: kind selection,
// the ratio the sign uses, and the kind's New with its ratio tables, mechanics, maps and joint; a
// created steering is stepped by angle and by torque and deleted. Input: an infofile text; when it
// does not parse, the raw bytes are a "Mapping" ratio table of the kind GenAngle.
#include "CarRecord.h"
#include "DataDict.h"
#include "DrivManRecord.h"
#include "InfoUtils.h"
#include "quiet_log.h"
#include "ModelManager.h"
#include "Steering.h"
#include "VehicleControlRecord.h"

#include <cstdint>
#include <string>

namespace {

void setUpOnce()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    quietLog();
    DDictInit();
    Model_Init();
    Steering_Register_Dummy();
    Steering_Register_GenAngle();
    Steering_Register_GenTorque();
    Steering_Register_Pfeffer();
    Steering_Init();
    Steering_DeclQuants();
    Car.SimPhase = 7;
}

void stepAll()
{
    Steering.L.Inert = Steering.R.Inert = 40;
    const double angles[] = {0, 0.5, -3, 12};
    for (int k = 0; k < 8; k++) {
        DrivMan.SteerBy = k < 4 ? 1 : 2;
        VehicleControl.Steering.Ang = angles[k % 4];
        VehicleControl.Steering.AngVel = 2;
        VehicleControl.Steering.Trq = 5.0 * (k - 5);
        Steering.L.Frc = Steering.R.Frc = -1000 * Steering.L.q;
        Steering_Calc(0.001);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    setUpOnce();
    quietLog();
    std::string text(reinterpret_cast<const char *>(data), size);
    tInfos *inf = InfoNew();
    if (InfoReadMem(nullptr, inf, text.c_str(), text.size()) != 0) {
        InfoDelete(inf);
        inf = InfoNew();
        InfoSetStr(inf, "Steering.Kind", "GenAngle");
        InfoSetStr(inf, "Steering.Ratio.Kind", "Mapping");
        InfoSetStr(inf, "Steering.Rack2StWhl", text.substr(0, text.find('\0')).c_str());
    }
    if (Steering_New(inf) == 0)
        stepAll();
    Steering_Delete();
    InfoDelete(inf);
    return 0;
}
