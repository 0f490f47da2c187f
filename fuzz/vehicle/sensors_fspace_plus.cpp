// Fuzz target: a result message of the outside GPU sensor program, as the server hands it over
// whole, evaluated for a Plus free-space sensor of four segments that asks for every result field.
// Input: one byte choosing the sender (its low bit: the sensor's own program or another), then the
// message.
#include "FSpaceSensorPriv.h"
#include "Sensors.h"
#include "ZafServer.h"
#include "quiet_log.h"

#include "BdyFrame.h"
#include "DataDict.h"
#include "InfoUtils.h"
#include "VQThread.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

tBdyFrame frame;
tSimCoreSensorInst table[8];
constexpr int kClient = 3;

void setUpOnce()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    quietLog();
    VQTh_Init();
    DDictInit();
    DDictDisableSending();
    BdyFrame_Init();
    BdyFrame_Register("Vehicle_Fr1A", &frame);
    for (int i = 0; i < 3; i++)
        frame.Tr2Fr0[i][i] = 1;
    FSpaceSensor_Init();
    SimCore.SensorInst = table;
    SimCore_Sensors_Register("Raystel", 1, "", kClient);
    SimCore.NotFirstInit = 1;
    static const char keys[] =
        "#INFOFILE1.1 - Do not remove this line!\n"
        "Sensor.FSpace.N = 1\nSensor.FSpace.0.name = FP00\nSensor.FSpace.0.pos = 1 0 0.5\n"
        "Sensor.FSpace.0.rot = 0 0 0\nSensor.FSpace.0.range = 50\nSensor.FSpace.0.alpha = 60\n"
        "Sensor.FSpace.0.theta = 20\nSensor.FSpace.0.nHorSegm = 4\nSensor.FSpace.0.Plus.Active = 1\n"
        "Sensor.FSpace.0.Plus.AddQuants = ObjectId MaterialId NormalVec\n";
    tInfos *inf = InfoNew();
    InfoReadMem(nullptr, inf, keys, sizeof keys - 1);
    SimCore.VehicleInf = inf;
    FSpaceSensor_New();
    quietLog();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    setUpOnce();
    if (size < 1 || FSpaceSensorCount != 1)
        return 0;
    const int client = (data[0] & 1) ? kClient : kClient + 1;
    // The whole message in a buffer of its own size; the core is handed its first bytes.
    std::vector<char> msg(data + 1, data + size);
    zafs.LastAppMsgData = msg.data();
    zafs.LastAppMsgLen = (int)msg.size();
    const int head = (int)std::min<size_t>(msg.size(), 16);
    std::vector<char> first(msg.begin(), msg.begin() + head);
    table[0].State = SCSensor_Processing;
    FSpaceSensor_Plus_ZafMsg_Eval(first.data(), head, client);
    zafs.LastAppMsgData = nullptr;
    zafs.LastAppMsgLen = 0;
    return 0;
}
