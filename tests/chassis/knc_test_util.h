// knc_test_util.h — a KnC kind driven through its registered descriptor, the way an axle drives it:
// one instance per wheel of an axle made from a parameter text, their Calc with the interface
// records of both wheels, and their deletion; plus the helpers that write parameter tables.
#pragma once

#include "susp_test_util.h"

#include <sstream>
#include <vector>

namespace susptest {

// A parameter handle read from text (the first line of a parameter file is not needed).
inline tInfos *infoFromText(const std::string &text)
{
    tInfos *inf = InfoNew();
    EXPECT_EQ(InfoReadMem(nullptr, inf, text.data(), text.size()), 0) << text;
    return inf;
}

// "key:" followed by one tab-indented line per row.
inline std::string tableKey(const std::string &key, const std::vector<std::vector<double>> &rows)
{
    std::ostringstream s;
    s.precision(17);
    s << key << ":\n";
    for (const auto &r : rows) {
        s << "\t";
        for (double v : r)
            s << v << " ";
        s << "\n";
    }
    return s.str();
}

inline std::string columnKey(const std::string &key, const std::vector<double> &values)
{
    std::vector<std::vector<double>> rows;
    for (double v : values)
        rows.push_back({v});
    return tableKey(key, rows);
}

// Both wheels of the front axle (module indices 0 and 1) with one kind's instances.
struct KindPair {
    const tModelDescr *d = nullptr;
    void *mdl[2] = {nullptr, nullptr};
    tSuspKnC_CfgIF cfg[2];
    tSuspKnCIF IF[2];

    KindPair()
    {
        memset(cfg, 0, sizeof cfg);
        memset(IF, 0, sizeof IF);
        cfg[1].SuspNo = 1;
    }
    ~KindPair() { clear(); }
    KindPair(const KindPair &) = delete;
    KindPair &operator=(const KindPair &) = delete;

    void clear()
    {
        for (void *&m : mdl) {
            if (m != nullptr)
                reinterpret_cast<tSuspKnCDeleteFunc>(d->Std.Delete)(m);
            m = nullptr;
        }
    }
    // New for both wheels; true when both gave an instance.
    bool make(tInfos *inf, int modelClass, const char *kind, const char *kindKey, const char *prefix)
    {
        clear();
        d = Model_Lookup(modelClass, kind);
        EXPECT_NE(d, nullptr) << kind;
        if (d == nullptr)
            return false;
        for (int s = 0; s < 2; s++) {
            IF[s].CfgIF = &cfg[s];
            mdl[s] = reinterpret_cast<tSuspKnCNewFunc>(d->Std.New)(inf, &cfg[s], kindKey, prefix);
        }
        return mdl[0] != nullptr && mdl[1] != nullptr;
    }
    // One cycle as the axle runs it: outputs cleared (unless a model before this one added to them),
    // then left and right.
    void calc(double dt, bool clearOutputs = true)
    {
        for (tSuspKnCIF &f : IF) {
            if (!clearOutputs)
                break;
            memset(f.Kin, 0, sizeof f.Kin);
            memset(f.Com, 0, sizeof f.Com);
            memset(f.dqComp, 0, sizeof f.dqComp);
            memset(f.dqSteer, 0, sizeof f.dqSteer);
            memset(f.dqCompOpp, 0, sizeof f.dqCompOpp);
        }
        calcOn(IF, dt);
    }
    // The same on interface records of another pair (models of one axle share them).
    void calcOn(tSuspKnCIF *records, double dt)
    {
        auto calcFn = reinterpret_cast<tSuspKnCCalcFunc>(d->Std.Calc);
        for (int s = 0; s < 2; s++) {
            if (mdl[s] != nullptr) {
                EXPECT_EQ(calcFn(mdl[s], &records[s], &records[1 - s], dt), 0);
            }
        }
    }
};

// Quantity signs of the other wheel side.
inline constexpr double kSide[10] = {1, -1, 1, -1, 1, -1, 1, 1, 1, 1};

} // namespace susptest
