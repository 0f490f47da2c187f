// ModelCheck.cpp — model checks in their least form: the progress field of the vehicle record and
// the design file the components write their summaries into; the checks themselves write nothing
// yet.
#include "ModelCheck.h"

#include "Log.h"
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
    Vehicle.MCProgress = progress;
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

} // extern "C"
