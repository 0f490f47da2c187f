// GNavSat.cpp — the GPS satellites as a receiver sees them: calendar to GPS time, orbit position
// and velocity from the broadcast ephemeris (the user algorithm of the GPS interface
// specification), the earth's rotation during the signal's travel, elevation, azimuth and
// visibility, the error processes and delay models, and the pseudorange and range rate iterated
// on the travel time.
#include "GNavPriv.h"
#include "GNavSensor.h"

#include <cmath>
#include <cstdlib>
#include <initializer_list>

// Turns a reception time and the stored ephemerides into each satellite's entry in the sensor.
// calcSat drives the sequence: orbit at the transmit time, turn for the earth's rotation,
// visibility, then rounds in which the pseudorange supplies the next travel time. Each step reads
// what the one before left in the satellite's record, so the order matters. A PRN counts from 1:
// its results sit at sensor->Sat[prn - 1], its ephemeris and error states at priv->Sat[prn]. All
// random errors draw on one generator state, so the sequence of calls decides the numbers.
tWGS84 WGS84 = {299792458.0,          7.2921151467e-5,      6378137.0,  6356752.3142,
                0.006694380004260827, 0.006739496756586903, 3.986005e14};

namespace {

bool leapYear(int y)
{
    return y % 400 == 0 || (y % 4 == 0 && y % 100 != 0);
}

// The receiver's own generator: the C library's one is drawn from by other modules too, so a run
// would not repeat itself.
unsigned noiseState = 1;

double uniform()
{
    // Maps 0 to 2147483647 onto -1 to 1, both ends included, which is the square normal() samples
    // from.
    return 2.0 * rand_r(&noiseState) / 2147483647.0 - 1;
}

// One pass of the Hopfield delay: a layer of height h (km) and refractivity factor N.
double hopfieldPass(double s, double c2, double h, double N)
{
    constexpr double ae = 6378.137; // km
    // Path length in km from the ground to the top of the layer: h at the zenith (s = 1, c2 = 0),
    // growing towards the horizon.
    const double r = std::sqrt(std::fmax(0.0, (ae + h) * (ae + h) - ae * ae * c2)) - ae * s;
    const double a = -s / h, b = -7.839257e-5 * c2 / h;
    // Coefficients of a power series in r; k[0] goes with r and k[8] with r to the ninth. At the
    // zenith a = -1/h and b = 0, so the terms are h - 2h + 2h - h + h/5 and the sum is h/5.
    double k[9] = {1,
                   2 * a,
                   2 * a * a + 4 * b / 3,
                   a * (a * a + 3 * b),
                   std::pow(a, 4) / 5 + 2.4 * a * a * b + 1.2 * b * b,
                   2 * a * b * (a * a + 3 * b) / 3,
                   b * b * (6 * a * a + 4 * b) * 0.1428571,
                   0,
                   0};
    // Near the zenith b vanishes and the two highest terms stay 0.
    if (b * b > 1e-35) {
        k[7] = a * b * b * b / 2;
        k[8] = std::pow(b, 4) / 9;
    }
    double sum = 0, rn = r;
    for (double c : k) {
        sum += c * rn;
        rn *= r;
    }
    // The factor 1000 turns km into m.
    return sum * N * 1000;
}

} // namespace

void gnav::seedNoise(unsigned seed)
{
    noiseState = seed;
}

double gnav::normal()
{
    double u1, u2, s;
    // Points outside the unit circle are drawn again, so one call takes a varying number of draws
    // from the generator.
    do {
        u1 = uniform();
        u2 = uniform();
        s = u1 * u1 + u2 * u2;
    } while (s >= 1);
    // s = 0 would give log(0) and a division by zero. The second normal number the pair could
    // yield is not kept.
    return s == 0 ? 0 : u1 * std::sqrt(-2 * std::log(s) / s);
}

double gnav::klobucharDelay(const tgnavSensor &p, double lat, double lon, double elevDeg, double azimDeg,
                            double gpsTime)
{
    // The model works in semicircles (1 = 180 deg) for elevation, latitude and longitude; only the
    // azimuth is turned into radians.
    const double E = elevDeg / 180, A = azimDeg * kDeg2Rad;
    const double psi = 0.0137 / (E + 0.11) - 0.022;
    double phi = lat / kPi + psi * std::cos(A);
    double cosPhi;
    // The latitude where the signal pierces the ionosphere is held within 0.416 semicircles (74.88
    // deg). The constant is the cosine there, so the division by cosPhi below stays away from
    // zero.
    if (phi > 0.416 || phi < -0.416) {
        phi = phi > 0 ? 0.416 : -0.416;
        cosPhi = 0.260841506289897;
    } else {
        cosPhi = std::cos(phi * kPi);
    }
    const double lambda = lon / kPi + psi * std::sin(A) / cosPhi;
    const double phiM = phi + 0.064 * std::cos((lambda - 1.617) * kPi);
    // Local time at the pierce point in seconds of the day. fmod keeps the sign of its first
    // argument, so a western longitude can give a negative value: 3600 s at lambda -0.5 gives
    // -18000, which becomes 68400.
    double tl = std::fmod(gpsTime + 43200 * lambda, 86400.0);
    if (tl < 0)
        tl += 86400;
    const double amp =
        std::fmax(p.Alpha1 + p.Alpha2 * phiM + p.Alpha3 * phiM * phiM + p.Alpha4 * phiM * phiM * phiM, 0.0);
    const double per =
        std::fmax(p.Beta1 + p.Beta2 * phiM + p.Beta3 * phiM * phiM + p.Beta4 * phiM * phiM * phiM, 72000.0);
    // Phase of the daily cosine, which peaks at 50400 s (14:00 local time). The floors above keep
    // the amplitude from going negative and the period at 72000 s or more, so per is never zero
    // here.
    const double x = 6.283185307179586 * (tl - 50400) / per;
    const double F = 1 + 16 * std::pow(0.53 - E, 3);
    // Outside the daytime half wave only the constant 5 ns remains, about 1.5 m of range. F
    // stretches it for slanted paths, from about 1.0 at the zenith to 3.4 at the horizon.
    return std::fabs(x) < 1.57 ? F * (5e-9 + amp * (1 - x * x / 2 + std::pow(x, 4) / 24)) : F * 5e-9;
}

double gnav::hopfieldDelay(double elevDeg)
{
    double s = std::sin(elevDeg * kDeg2Rad);
    // A satellite below the horizon gets the horizon's delay.
    if (s < 0)
        s = 0;
    const double c2 = 1 - s * s;
    // The dry layer (about 43 km high) plus the wet one (about 11.5 km); at the zenith they give
    // about 2.31 m + 0.11 m = 2.42 m.
    return hopfieldPass(s, c2, 42.97388694218283, 0.0002683723959044369) +
           hopfieldPass(s, c2, 11.50540255429806, 0.000049682229801733296);
}

extern "C" {

double convertToGpsTime(int year, int month, int day, int hour, int minute, int second, tGpsTime *out)
{
    static const int common[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    static const int leap[12] = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335};
    // Keeps the table index in range for a bad month; the day is taken as given.
    const int m = month < 1 ? 1 : month > 12 ? 12 : month;
    const int yday = day + (leapYear(year) ? leap : common)[m - 1];
    const long long Y = year - 1;
    // Days since 6 January 1980, the start of GPS time: that date has yday 6 and gives exactly 0.
    const long long days =
        146097 * (Y / 400) + 36524 * ((Y % 400) / 100) + 1461 * ((Y % 100) / 4) + 365 * (Y % 4) + yday - 1 - 722819;
    // Rounds down for dates before the start too, so secsOfWeek does not go negative there: day -1
    // is week -1 with 6 * 86400 s.
    const long long week = days >= 0 ? days / 7 : -((-days + 6) / 7);
    out->GPSWeek = (int)week;
    out->secsOfWeek = (int)((days - 7 * week) * 86400 + 3600LL * hour + 60LL * minute + second);
    out->yday = yday;
    return (double)week;
}

// Writes PosECEF, VelECEF and RelClockCorr for time t in seconds of week, in the earth-fixed frame
// of that same instant. sqrtA must not be 0, as the mean motion divides by its cube.
void calcSatPosVelEcef(tGNavSat *s, const tGNavEphemeris *eph, double t)
{
    const double MU = WGS84.MU, OMEGA_E = WGS84.OMEGA_E;
    // Only seconds of week are compared, so a difference over half a week means the week changed
    // in between: t = 100 with toe = 604000 gives -603900, which becomes 900.
    double tk = t - eph->toe_secsOfWeek;
    if (tk > 302400)
        tk -= 604800;
    else if (tk < -302400)
        tk += 604800;
    const double sqrtA = eph->sqrtA, A = sqrtA * sqrtA, e = eph->e;
    const double n = std::sqrt(MU) / (sqrtA * sqrtA * sqrtA) + eph->delta_n;
    const double M = eph->M_0 + n * tk;
    // Kepler's equation E = M + e sin E has no closed solution. It is iterated from this first
    // guess until a step is at most 1e-10 rad, or for 22 passes.
    double E = M + e * std::sin(M) / (std::sin(M) + 1 - std::sin(M + e));
    for (int k = 0; k < 22; k++) {
        const double next = M + e * std::sin(E);
        const bool done = std::fabs(next - E) <= 1e-10;
        E = next;
        if (done)
            break;
    }
    const double sinE = std::sin(E), cosE = std::cos(E);
    const double root = std::sqrt(1 - e * e);
    const double v = std::atan2(root * sinE, cosE - e);
    const double PHI = v + eph->omega;
    const double s2 = std::sin(2 * PHI), c2 = std::cos(2 * PHI);
    const double r = A * (1 - e * cosE) + eph->C_rc * c2 + eph->C_rs * s2;
    const double u = PHI + eph->C_uc * c2 + eph->C_us * s2;
    const double i = eph->i_0 + eph->iDot * tk + eph->C_ic * c2 + eph->C_is * s2;
    // The node's angle includes the earth's rotation since the start of the week, which is what
    // makes the position earth-fixed.
    const double OMEGA = eph->omega_0 + (eph->omegaDot - OMEGA_E) * tk - OMEGA_E * eph->toe_secsOfWeek;
    const double xp = r * std::cos(u), yp = r * std::sin(u);
    const double cO = std::cos(OMEGA), sO = std::sin(OMEGA), ci = std::cos(i), si = std::sin(i);
    s->PosECEF[0] = xp * cO - yp * ci * sO;
    s->PosECEF[1] = xp * sO + yp * ci * cO;
    s->PosECEF[2] = yp * si;
    // Clock correction in seconds for the orbit's eccentricity; calcGpsSatObsPsrRr adds it to the
    // broadcast clock polynomial.
    s->RelClockCorr = -2 * std::sqrt(MU) / (WGS84.c * WGS84.c) * e * sqrtA * sinE;

    const double Edot = n / (1 - e * cosE);
    // dv/dE = sqrt(1 - e^2) / (1 - e cos E): the same as sin v / sin E, also where sin E is 0.
    const double vdot = root / (1 - e * cosE) * Edot;
    const double rdot = A * e * sinE * Edot + 2 * vdot * (eph->C_rs * c2 - eph->C_rc * s2);
    const double udot = vdot * (1 + 2 * eph->C_us * c2 - 2 * eph->C_uc * s2);
    const double idot = eph->iDot + 2 * vdot * (eph->C_is * c2 - eph->C_ic * s2);
    const double Odot = eph->omegaDot - OMEGA_E;
    const double xpdot = rdot * std::cos(u) - r * udot * std::sin(u);
    const double ypdot = rdot * std::sin(u) + r * udot * std::cos(u);
    // Derivative of the position formulas above by the product rule. The Odot terms carry the
    // node's motion less the earth's rotation, so the velocity is relative to the turning earth.
    s->VelECEF[0] = xpdot * cO - ypdot * ci * sO + yp * si * sO * idot - Odot * s->PosECEF[1];
    s->VelECEF[1] = xpdot * sO + ypdot * ci * cO - yp * si * cO * idot + Odot * s->PosECEF[0];
    s->VelECEF[2] = ypdot * si + yp * ci * idot;
}

// Turns position and velocity in place into the earth-fixed frame at reception, tau later. Call it
// once after each calcSatPosVelEcef, since a second call would add another turn. For 0.08 s the
// angle is 5.8e-6 rad, up to about 155 m at the satellite.
void transformSatPosVeloEcef(int prn, tGNavSensor *sensor, double tau)
{
    tGNavSat &s = sensor->Sat[prn - 1];
    const double th = WGS84.OMEGA_E * tau, c = std::cos(th), sn = std::sin(th);
    for (double *v : {s.PosECEF, s.VelECEF}) {
        const double x = v[0], y = v[1];
        v[0] = c * x + sn * y;
        v[1] = -sn * x + c * y;
    }
}

// Takes latitude and longitude in radians; the rows of T are the east, north and up directions in
// ECEF axes.
void Tne_from_llh(const double latLon[2], double T[3][3])
{
    const double sp = std::sin(latLon[0]), cp = std::cos(latLon[0]);
    const double sl = std::sin(latLon[1]), cl = std::cos(latLon[1]);
    const double rows[3][3] = {{-sl, cl, 0}, {-sp * cl, -sp * sl, cp}, {cp * cl, cp * sl, sp}};
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            T[r][c] = rows[r][c];
}

// Needs the position already turned to the reception frame, and sensor->LLH and sensor->ECEF
// describing the same place. Angles are stored in degrees.
void calcSatVisibility(int prn, tGNavSensor *sensor)
{
    tGNavSat &s = sensor->Sat[prn - 1];
    const double d[3] = {s.PosECEF[0] - sensor->ECEF[0], s.PosECEF[1] - sensor->ECEF[1],
                         s.PosECEF[2] - sensor->ECEF[2]};
    const double latLon[2] = {sensor->LLH.Lat, sensor->LLH.Long};
    double T[3][3];
    Tne_from_llh(latLon, T);
    const double east = T[0][0] * d[0] + T[0][1] * d[1] + T[0][2] * d[2];
    const double north = T[1][0] * d[0] + T[1][1] * d[1] + T[1][2] * d[2];
    const double up = T[2][0] * d[0] + T[2][1] * d[1] + T[2][2] * d[2];
    s.geometricRange = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // With no distance there is no direction; straight up is taken and the division below avoided.
    if (s.geometricRange < 1e-20) {
        s.azim = 0;
        s.elev = 90;
    } else {
        // Clockwise from north: due west gives -90 from atan2 and is stored as 270.
        s.azim = std::atan2(east, north) * gnav::kRad2Deg;
        s.elev = std::asin(std::fmin(std::fmax(up / s.geometricRange, -1.0), 1.0)) * gnav::kRad2Deg;
        if (s.azim < 0)
            s.azim += 360;
    }
    s.isVisible = s.elev > sensor->ElevationMask ? 1 : 0;
    const double el = s.elev * gnav::kDeg2Rad, az = s.azim * gnav::kDeg2Rad;
    // Unit direction to the satellite in the order north, east, up, unlike the rows of T.
    s.LOS[0] = std::cos(el) * std::cos(az);
    s.LOS[1] = std::cos(el) * std::sin(az);
    s.LOS[2] = std::sin(el);
}

double getGaussMarkov(double rate, double sigma, double tau, double previous)
{
    if (previous == 0) {
        (void)gnav::normal(); // a process that has not begun starts at 0 (the draw is taken all the same)
        previous = 0;
    }
    const double dt = 1 / rate;
    // The old value decays while the fresh noise is scaled so that the spread settles at sigma.
    // With rate 1 Hz and tau 100 s, 0.990 of the old value stays and 0.141 sigma of noise joins.
    // rate and tau must not be 0.
    return previous * std::exp(-dt / tau) + sigma * std::sqrt(1 - std::exp(-2 * dt / tau)) * gnav::normal();
}

void calcGpsSatObsPsrRr(int prn, tGNavSensor *sensor, tgnavSensor *priv)
{
    tGNavSat &s = sensor->Sat[prn - 1];
    const tGNavEphemeris &eph = priv->Sat[prn].Eph;
    const double d[3] = {s.PosECEF[0] - sensor->ECEF[0], s.PosECEF[1] - sensor->ECEF[1],
                         s.PosECEF[2] - sensor->ECEF[2]};
    const double rho = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const double dt = s.TransmitTime - eph.toc_secsOfWeek;
    s.SatelliteClockOffset = eph.clock_a2 * dt * dt + eph.clock_a1 * dt + eph.clock_a0 + s.RelClockCorr;
    // Everything is in metres, so the satellite's clock offset is multiplied by c: a clock 1e-4 s
    // ahead shortens the pseudorange by about 30 km.
    s.PseudoRange =
        s.ionoError + s.tropoError + s.ephError + sensor->ClockError + rho - s.SatelliteClockOffset * WGS84.c;
    double rate = 0;
    // Relative velocity along the line of sight, positive while the distance grows; at zero
    // distance the rate stays 0.
    for (int k = 0; rho > 0 && k < 3; k++)
        rate += (s.VelECEF[k] - sensor->ECEFVel[k]) * d[k] / rho;
    s.RangeRate = rate + sensor->ClockDrift;
    if (priv->ReceiverNoise) {
        s.PseudoRange += gnav::normal() * priv->Noise_stdPsr;
        s.RangeRate += gnav::normal() * priv->Noise_stdRr;
    }
}

void calcSat(int prn, tGNavSensor *sensor, tgnavSensor *priv, double t)
{
    tGNavSat &s = sensor->Sat[prn - 1];
    tGNavSatPriv &sp = priv->Sat[prn];
    const double c = WGS84.c;
    // First guess of the travel time in seconds, about 24000 km of range.
    double tau = 0.08;
    calcSatPosVelEcef(&s, &sp.Eph, t - tau);
    transformSatPosVeloEcef(prn, sensor, tau);
    calcSatVisibility(prn, sensor);
    // Below the mask the delays are cleared, but PseudoRange, RangeRate and ephError keep their
    // earlier values and the error processes do not advance.
    if (!s.isVisible) {
        s.ionoError = s.tropoError = 0;
        s.TransmitTime = t - tau;
        return;
    }
    // The processes advance once per call, ahead of the rounds, because getGaussMarkov takes one
    // update interval per step. A delay model, when chosen, replaces its random process.
    if (priv->CommonMode) {
        const double rate = sensor->UpdRate;
        if (priv->EphError_std != 0)
            s.ephError = sp.ephErrorState =
                getGaussMarkov(rate, priv->EphError_std, priv->EphError_corrTime, sp.ephErrorState);
        if (!priv->IonoModel && priv->IonoError_std != 0)
            s.ionoError = sp.ionoErrorState =
                getGaussMarkov(rate, priv->IonoError_std, priv->IonoError_corrTime, sp.ionoErrorState);
        if (!priv->TropoModel && priv->TropoError_std != 0)
            s.tropoError = sp.tropoErrorState =
                getGaussMarkov(rate, priv->TropoError_std, priv->TropoError_corrTime, sp.tropoErrorState);
    }
    for (int round = 1; round <= 10; round++) {
        s.TransmitTime = t - tau;
        // The modelled delays are computed anew in each round, since elevation, azimuth and
        // transmit time shift with tau.
        if (priv->CommonMode && priv->IonoModel)
            s.ionoError =
                c * gnav::klobucharDelay(*priv, sensor->LLH.Lat, sensor->LLH.Long, s.elev, s.azim, s.TransmitTime);
        if (priv->CommonMode && priv->TropoModel)
            s.tropoError = gnav::hopfieldDelay(s.elev);
        calcGpsSatObsPsrRr(prn, sensor, priv);
        // The travel time comes from the whole pseudorange, so clock offsets, delays and any
        // receiver noise enter it as well as the distance.
        const double next = s.PseudoRange / c;
        // Position and visibility are brought to the new travel time for the next round. After the
        // last round they are thus one step newer than PseudoRange and RangeRate.
        calcSatPosVelEcef(&s, &sp.Eph, t - next);
        transformSatPosVeloEcef(prn, sensor, next);
        calcSatVisibility(prn, sensor);
        const bool settled = (tau - next) * c < 0.01;
        tau = next;
        if (settled)
            break;
    }
    // Brings the transmit time in line with the final position.
    s.TransmitTime = t - tau;
}

} // extern "C"
