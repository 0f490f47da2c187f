// DrvRecord.h — a zero-filled driver record as the library's frame makes one, for tests that work
// on the record's blocks directly.
#pragma once

#include "KVTDrvPriv.h"

#include <cstdlib>
#include <memory>

namespace drvtest {

struct FreeRecord {
    void operator()(tKVTDrv *drv) const { std::free(drv); }
};
using DrvPtr = std::unique_ptr<tKVTDrv, FreeRecord>;

inline DrvPtr newRecord()
{
    DrvPtr drv(static_cast<tKVTDrv *>(std::calloc(1, sizeof(tKVTDrv))));
    drv->Self = drv.get();
    drv->OperatingMode = 1;
    drv->Vehicle.LenFront = 1.2;
    drv->Vehicle.LenRear = 1.6;
    drv->Vehicle.Mass = 1500;
    return drv;
}

} // namespace drvtest
