// sensor_keys.h — parameter keys for the sensor tests: a sensor's default keys with some of them
// replaced by a test case's lines.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace sensortest {

inline std::string keyOf(const std::string &line)
{
    return line.substr(0, line.find_first_of(" :"));
}

// The lines of base whose keys `over` does not name, then the lines of over (with their table rows).
inline std::string merge(const std::string &base, const std::string &over)
{
    std::vector<std::string> replaced;
    for (size_t pos = 0; pos < over.size();) {
        const size_t end = over.find('\n', pos);
        if (over[pos] != '\t')
            replaced.push_back(keyOf(over.substr(pos, end - pos)));
        pos = end == std::string::npos ? over.size() : end + 1;
    }
    std::string out;
    for (size_t pos = 0; pos < base.size();) {
        const size_t end = base.find('\n', pos);
        const std::string line = base.substr(pos, end == std::string::npos ? std::string::npos : end - pos + 1);
        if (std::find(replaced.begin(), replaced.end(), keyOf(line)) == replaced.end())
            out += line;
        pos = end == std::string::npos ? base.size() : end + 1;
    }
    return out + over;
}

} // namespace sensortest
