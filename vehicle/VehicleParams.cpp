// VehicleParams.cpp — the parameter set of a vehicle component: the vehicle's own set, or a
// separate file named by "<prefix>.FName", handed to its parameter-file id or freed again.
#include "VehiclePriv.h"

#include "InfoParam.h"
#include "InfoUtils.h"
#include "SimCore.h"

namespace vq::vehicle {

bool getComponentParams(tInfos *vehicleInf, const char *prefix, ComponentParams &out)
{
    out = ComponentParams{};
    tInfos *inf = SimCore_GetParamHandle(vehicleInf, prefix);
    if (inf == nullptr)
        return false;
    out.inf = inf;
    out.separate = inf != vehicleInf;
    return true;
}

void bindComponentParams(const ComponentParams &params, int fileId)
{
    if (fileId >= 0 && params.inf != nullptr)
        InfoParam_Bind(fileId, params.inf);
}

void releaseComponentParams(ComponentParams &params, int fileId)
{
    if (params.separate && params.inf != nullptr) {
        if (fileId >= 0 && InfoParam_GetInf(fileId) == params.inf)
            InfoParam_MarkForDeletion(fileId);
        else
            InfoDelete(params.inf);
    }
    params = ComponentParams{};
}

} // namespace vq::vehicle
