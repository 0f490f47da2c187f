// ModelCheck.cpp — model checks in their least form: the progress field of the vehicle record and
// the design file the components write their summaries into, and the result files of the checks;
// the weight sum comes with the checks.
#include "ModelCheck.h"

#include "DataDict.h"
#include "Log.h"
#include "ParamGet.h"
#include "PathUtils.h"
#include "SimCore.h"
#include "Vehicle.h"

#include <cstdio>
#include <string>

namespace {

FILE *designFile = nullptr;
std::string designPath;

void closeDesignFile()
{
    if (designFile != nullptr)
        fclose(designFile);
    designFile = nullptr;
}

void setDesignPath()
{
    designPath = PathJoin(2, SimCore.ModelCheckDir != nullptr ? SimCore.ModelCheckDir : "", "ModelCheck.txt");
}

void openDesignFile(const char *mode, const char *what)
{
    if (designPath.empty())
        setDesignPath();
    designFile = fopen(designPath.c_str(), mode);
    if (designFile == nullptr)
        LogErrF(EC_Init, "Can't open file '%s' for %s", designPath.c_str(), what);
}

} // namespace

extern "C" {

void ModelCheck_SetProgress(int progress)
{
    // Written by the start work, read by the main loop's state messages.
    __atomic_store_n(&Vehicle.MCProgress, progress, __ATOMIC_RELAXED);
}

void ModelCheck_BeforePre_Begin(void)
{
    closeDesignFile();
    setDesignPath();
    remove(designPath.c_str());
    if (PathCreateWOFN(designPath.c_str()) < 0)
        LogErrF(EC_Init, "ModelCheck: Can't create directory, file '%s'", designPath.c_str());
    openDesignFile("w", "writing");
}

void ModelCheck_AfterPre_Begin(void)
{
    if (designFile == nullptr)
        openDesignFile("a", "appending");
}

void ModelCheck_End(void)
{
    closeDesignFile();
    designPath.clear();
}

FILE *ModelCheck_GetDesignFile(void)
{
    return designFile;
}

int ModelCheck_CreateFile(const char *name)
{
    std::string format = iGetStrOpt(SimCore.SimParam, "ModelCheck.Format", "");
    if (format.empty())
        format = iGetStrOpt(SimCore.ModelCheck, "Format", "");
    if (format.empty())
        format = "ascii";
    std::string path = std::string(SimCore.ModelCheckDir != nullptr ? SimCore.ModelCheckDir : ".") + "/" +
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

void ModelCheck_IncrProgress(int delta)
{
    ModelCheck_SetProgress(Vehicle.MCProgress + delta);
}

} // extern "C"
