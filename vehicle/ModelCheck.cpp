// ModelCheck.cpp — the frame all model checks share: the design file "ModelCheck.txt" in the
// model-check output directory that every component writes its summary into while a check phase
// runs, the result files of the checks with the test run's header lines, and the progress shown to
// the front end with the weight sum of the checks that run.
#include "ModelCheck.h"

#include "DataDict.h"
#include "InfoUtils.h"
#include "Log.h"
#include "ParamGet.h"
#include "PathUtils.h"
#include "SimCore.h"
#include "Vehicle.h"

#include <cstdio>
#include <string>

namespace {

constexpr const char *DesignFName = "ModelCheck.txt";
// Written beside its place and renamed over it when a check phase ends, so that a link there is
// replaced, never followed; appended to, a FIFO or a directory there is refused.
tPathOut DesignOut{};
FILE *DesignFile = nullptr; // DesignOut.fp while open
std::string DesignFPath;    // empty: none held

void closeDesignFile()
{
    if (DesignFile == nullptr)
        return;
    const char *why = "";
    if (PathOutClose(&DesignOut, 1, &why) != 0)
        LogErrF(EC_Init, "Can't write file '%s': %s", DesignFPath.c_str(), why);
    DesignFile = nullptr;
}

void setDesignPath()
{
    DesignFPath = std::string(SimCore.ModelCheckDir != nullptr ? SimCore.ModelCheckDir : "") + "/" + DesignFName;
}

// Anew, or with the text the file holds already first.
FILE *openDesignFile(bool append)
{
    if (DesignFPath.empty())
        setDesignPath();
    const char *why = "";
    const char *path = DesignFPath.c_str();
    if ((append ? PathOutOpenAppend(&DesignOut, path, &why) : PathOutOpen(&DesignOut, path, &why)) != 0) {
        LogErrF(EC_Init, "Can't open file '%s' for %s: %s", path, append ? "appending" : "writing", why);
        DesignFile = nullptr;
    } else {
        DesignFile = DesignOut.fp;
    }
    return DesignFile;
}

// A check of the weight table: its key, weight, the value it takes when the key is missing (the
// check's own default, so that a check that runs by default is counted) and whether it counts
// only for the value 1.
struct Weight {
    const char *key;
    int weight;
    int missing;
    bool onlyOne;
};

} // namespace

extern "C" {

void ModelCheck_SetProgress(int progress)
{
    // Written by the start work, read by the main loop's state messages.
    __atomic_store_n(&Vehicle.ModelCheckProgress, progress, __ATOMIC_RELAXED);
    if (progress != 0)
        SimCore_ZafMsg_ForceSend();
}

void ModelCheck_IncrProgress(int delta)
{
    ModelCheck_SetProgress(Vehicle.ModelCheckProgress + delta);
}

int ModelCheck_WeightSum(void)
{
    Vehicle.ModelCheckWeightSum = 0;
    tInfos *inf = InfoNew();
    const std::string fname = iGetStrOpt(SimCore.SimParam, "ModelCheck.FName", "ModelCheck");
    const std::string path = PathJoin(4, SimCore.AppDir != nullptr ? SimCore.AppDir : "",
                                      SimCore.DataDir != nullptr ? SimCore.DataDir : "", "Misc", fname.c_str());
    if (PathIsFile(path.c_str())) {
        if (iRead2(nullptr, inf, path.c_str(), "ModelCheck") != 0) {
            InfoDelete(inf);
            return 0;
        }
        InfoTraceReads(inf); // the start's own handle of the file reads the other keys
    }
    // A missing key counts as its check's default: the engine-torque and brake checks run
    // unless switched off, and the powertrain's follows the engine torque's.
    static const Weight table[] = {
        {"Driver.DoIt", 2, 0, false},
        {"VehicleChar_BeforePre.DoIt", 1, 0, false},
        {"Aero.DoIt", 1, 0, false},
        {"EngineTrq.DoIt", 1, 1, true},
        {"PowerTrain.DoIt", 10, 0, false},
        {"Tire.DoIt", 3, 0, false},
        {"SuspForceEl.DoIt", 1, 0, false},
        {"SuspKnC.DoIt", 1, 0, false},
        {"SPMM.DoIt", 170, 0, false},
        {"Brake.DoIt", 3, 1, false},
        {"VehicleChar_AfterPre.DoIt", 1, 0, false},
    };
    int sum = 0, engineTrq = 1;
    for (const Weight &w : table) {
        const bool powerTrain = std::string(w.key) == "PowerTrain.DoIt";
        const int value = iGetIntOpt(inf, w.key, powerTrain ? engineTrq : w.missing);
        if (std::string(w.key) == "EngineTrq.DoIt")
            engineTrq = value;
        if (w.onlyOne ? value == 1 : value != 0)
            sum += w.weight;
    }
    InfoDelete(inf);
    __atomic_store_n(&Vehicle.ModelCheckWeightSum, sum, __ATOMIC_RELAXED);
    return sum;
}

void ModelCheck_BeforePre_Begin(void)
{
    if (Vehicle.ModelCheckWeightSum == 0)
        ModelCheck_WeightSum();
    closeDesignFile();
    setDesignPath();
    // A new design file: whatever stands in its place goes first. remove() takes a link itself,
    // never what it leads to, and a directory only when empty; one that holds files stays and the
    // open below names it.
    remove(DesignFPath.c_str());
    if (PathCreateWOFN(DesignFPath.c_str()) < 0)
        LogErrF(EC_Init, "ModelCheck: Can't create directory, file '%s'", DesignFPath.c_str());
    openDesignFile(false);
}

void ModelCheck_AfterPre_Begin(void)
{
    if (DesignFile != nullptr)
        return;
    openDesignFile(true);
    if (Vehicle.ModelCheckWeightSum == 0)
        ModelCheck_WeightSum();
}

void ModelCheck_End(void)
{
    closeDesignFile();
    DesignFPath.clear();
}

const char *ModelCheck_GetDesignFName(void)
{
    return DesignFName;
}

FILE *ModelCheck_GetDesignFile(void)
{
    return DesignFile;
}

FILE *ModelCheck_OpenAppendDesignFile(void)
{
    if (DesignFile != nullptr)
        return DesignFile;
    return openDesignFile(true);
}

int ModelCheck_CreateFile(const char *name)
{
    std::string format = iGetStrOpt(SimCore.SimParam, "ModelCheck.Format", "");
    if (format.empty())
        format = iGetStrOpt(SimCore.ModelCheck, "Format", "");
    if (format.empty())
        format = "ascii";
    std::string path = std::string(SimCore.ModelCheckDir != nullptr ? SimCore.ModelCheckDir : "") + "/" +
                       (name != nullptr ? name : "") + (format == "ascii" ? ".dat" : ".erg");
    return OutQuant_CreateFiles(path.c_str(), format.c_str());
}

void ModelCheck_OutQuant_AppendTRInfo(void)
{
    auto text = [](const char *s) { return s != nullptr ? s : ""; };
    OutQuant_AppendLine("Velmotra.Version =\t%s", text(SimCoreInfo.Version));
    OutQuant_AppendLine("App.Version =\t\t%s", text(AppStartInfo.App_Version));
    OutQuant_AppendLine("App.BuildVersion =\t%s", text(AppStartInfo.App_BuildVersion));
    OutQuant_AppendLine("TestRun.Vehicle =\t%s", text(iGetStrOpt(SimCore.TestRun, "Vehicle", "")));
    char key[24];
    for (int i = 0; i < Vehicle.Cfg.nWheels && i < 8; i++) {
        snprintf(key, sizeof key, "Tire.%d", i);
        OutQuant_AppendLine("TestRun.%s =\t%s", key, text(iGetStrOpt(SimCore.TestRun, key, "")));
    }
}

} // extern "C"
