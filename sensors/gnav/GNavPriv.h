// GNavPriv.h — what the GNSS receiver shares with its satellite computations inside the sensors:
// the normal random numbers of the error processes and the two signal delay models.
#pragma once

struct tgnavSensor;

namespace gnav {

constexpr double kDeg2Rad = 0.017453292;
constexpr double kRad2Deg = 180 / 3.141592653589793;
constexpr double kPi = 3.141592653589793;
constexpr int kSecsOfWeek = 604800;

// A standard normal number from the receiver's generator (polar method), and its seed.
double normal();
void seedNoise(unsigned seed);
// The broadcast (Klobuchar) ionosphere delay, s, at the receiver's latitude and longitude (rad)
// for a satellite at elevation and azimuth (deg) at GPS time gpsTime (s of week).
double klobucharDelay(const tgnavSensor &priv, double lat, double lon, double elevDeg, double azimDeg, double gpsTime);
// The troposphere delay at sea level, m (modified Hopfield, standard atmosphere).
double hopfieldDelay(double elevDeg);

} // namespace gnav
