// TrailerRecord.cpp — storage of the trailers' records: they keep their addresses for the whole
// program run, since quantities and the body equations' tables point into them.
#include "TrailerRecord.h"

tTrailer Trailer, Trailer2;
tTrailerModel trailer, trailer2;
tVehicleTr VehicleTr[2];
