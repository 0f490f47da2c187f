// traffic_test_util.h — roads for the traffic tests, defined as a test run defines its road
// (lines of the old text format, with the routes "Route" and "ReverseRoute"), and the set-up of
// the dictionary and the core's clock that the traffic modules read.
#pragma once

#include "DataDict.h"
#include "EnvRecord.h"
#include "InfoParam.h"
#include "InfoUtils.h"
#include "Road.h"
#include "SimCore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trftest {

class DefRoad {
public:
    explicit DefRoad(const std::vector<std::string> &lines)
    {
        std::vector<const char *> p;
        for (const std::string &l : lines)
            p.push_back(l.c_str());
        p.push_back(nullptr);
        InfoSetTxt(inf_, "Road.Definition", p.data());
        ok_ = RoadReadDefIs45Inf(road_, inf_) >= 0;
    }
    ~DefRoad()
    {
        if (Env.Road == road_)
            Env.Road = nullptr;
        RoadDelete(road_);
        InfoDelete(inf_);
    }
    DefRoad(const DefRoad &) = delete;
    DefRoad &operator=(const DefRoad &) = delete;
    bool ok() const { return ok_; }
    tRoad *road() const { return road_; }

private:
    tInfos *inf_ = InfoNew();
    tRoad *road_ = RoadNew();
    bool ok_ = false;
};

// A parameter set from keys.
inline tInfos *keys(const std::string &text)
{
    const std::string all = "#INFOFILE1.1 - Do not remove this line!\n" + text;
    tInfos *inf = InfoNew();
    EXPECT_EQ(InfoReadMem(nullptr, inf, all.c_str(), all.size()), 0);
    return inf;
}

// Names for the objects first..last - 1 ("T<i>"): every traffic object needs one of its own.
inline std::string names(int last, int first = 0)
{
    std::string out;
    for (int i = first; i < last; i++)
        out += "Traffic." + std::to_string(i) + ".Name = T" + std::to_string(i) + "\n";
    return out;
}

inline void coreSetUp()
{
    InfoParam_Init();
    DDictInit();
    SimCore.DeltaT = 0.001;
    SimCore.Time = 0;
}

} // namespace trftest
