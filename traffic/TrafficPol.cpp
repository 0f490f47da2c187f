// TrafficPol.cpp — fifth-order motion profiles: a distance covered in a given time from a start
// speed and acceleration to an end speed with no end acceleration.
#include "TrafficPriv.h"

extern "C" {

void Get_PolVel(tTrafficPol *pol, double vStart, double vEnd, double aStart, double T, double D)
{
    pol->c1 = vStart;
    // No time to cover the distance in: the profile keeps the start speed instead of dividing by 0.
    if (!(T > 0)) {
        pol->c2 = pol->c3 = pol->c4 = pol->c5 = 0;
        return;
    }
    const double T2 = T * T, T3 = T2 * T;
    pol->c2 = aStart / 2;
    pol->c3 = (20 * D - (8 * vEnd + 12 * vStart) * T - 3 * aStart * T2) / (2 * T3);
    pol->c4 = ((14 * vEnd + 16 * vStart) * T + 3 * aStart * T2 - 30 * D) / (2 * T3 * T);
    pol->c5 = (12 * D - 6 * (vStart + vEnd) * T - aStart * T2) / (2 * T3 * T2);
}

void Get_PolDis(tTrafficPol *pol, double vStart, double vEnd, double aStart, double T, double xStart, double xEnd)
{
    Get_PolVel(pol, vStart, vEnd, aStart, T, xEnd - xStart);
    pol->c0 = xStart;
}

double Calc_PolVel(const tTrafficPol *p, double x)
{
    return (((5 * p->c5 * x + 4 * p->c4) * x + 3 * p->c3) * x + 2 * p->c2) * x + p->c1;
}

double Calc_PolDis(const tTrafficPol *p, double x)
{
    return ((((p->c5 * x + p->c4) * x + p->c3) * x + p->c2) * x + p->c1) * x + p->c0;
}

} // extern "C"
