// The FMU adapters' declarations against their tables (tests/data/cosim/adapter_decls.txt): every
// class's variables in order with direction, type and unit, its configuration keys with their
// documentation, the same lists in the plug-interfaces file, and bindings that lie inside the
// class's interface record without two names sharing a member.
#include "core_run_util.h"
#include "cosim_test_util.h"

#include "FMUPriv.h"

#include "Aero.h"
#include "Battery.h"
#include "Brake.h"
#include "CarRecord.h"
#include "DriveLineGen.h"
#include "ParamGet.h"
#include "PowerTrain.h"
#include "PowerTrainXWD.h"
#include "Steering.h"
#include "SuspExtFrcs.h"
#include "TireShell.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// One variable as the table declares it. The flags are a union of FMUIF_ bits, so a name listed
// both as input and as output is one Var with both bits.
struct Var {
    std::string name, type, unit;
    unsigned flags = 0;
};
// A configuration key. Its kind is the word that opens its table line, "string" or "text", and doc
// holds one entry per "doc" line.
struct Key {
    std::string name, kind;
    std::vector<std::string> doc;
};
// Both lists keep the order of the file, because the tests compare them with the program's lists
// index by index.
struct ClassTable {
    std::vector<Var> vars;
    std::vector<Key> keys;
};

// The tables, a name declared again adding its direction to the first declaration.
std::map<std::string, ClassTable> readTables()
{
    std::map<std::string, ClassTable> tables;
    std::ifstream in(std::string(VQ_TEST_DATA_DIR) + "/cosim/adapter_decls.txt");
    // Points into the map, whose elements stay in place when others are inserted. The other line
    // kinds write through it, so a "class" line has to come first.
    ClassTable *t = nullptr;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream s(line);
        std::string word;
        s >> word;
        if (word == "class") {
            s >> word;
            t = &tables[word];
        } else if (word == "doc") {
            // Belongs to the key read last. The text after "doc " is kept verbatim, so an empty
            // documentation line still needs its trailing blank: on a bare "doc" substr(4) would
            // throw.
            t->keys.back().doc.push_back(line.substr(4));
        } else if (word == "string" || word == "text") {
            t->keys.push_back({line.substr(word.size() + 1), word, {}});
        } else {
            Var v;
            // The unit is one token without blanks, with a delimiter at each end that the next
            // line strips: "[m/s]" becomes "m/s" and "[]" becomes empty. A unitless variable
            // therefore still needs the token.
            s >> v.name >> v.type >> v.unit;
            v.unit = v.unit.substr(1, v.unit.size() - 2);
            v.flags = word == "param" ? FMUIF_Param : word == "in" ? FMUIF_In : FMUIF_Out;
            // On a repeated name the first declaration keeps its position, type and unit; those of
            // the later line are dropped.
            auto same = std::find_if(t->vars.begin(), t->vars.end(), [&](const Var &x) { return x.name == v.name; });
            if (same != t->vars.end())
                same->flags |= v.flags;
            else
                t->vars.push_back(v);
        }
    }
    return tables;
}

class AdapterDecls : public coretest::CoreRun {
protected:
    void SetUp() override
    {
        CoreRun::SetUp();
        // Has to precede startUp(): the suspension proxy is registered at program start, and only
        // with this variable set.
        setenv("SUSPKNCFMU", "1", 1); // the suspension adapter too
        startUp();
        tables = readTables();
    }
    void TearDown() override
    {
        unsetenv("SUSPKNCFMU");
        CoreRun::TearDown();
    }
    std::map<std::string, ClassTable> tables;
};

TEST_F(AdapterDecls, EveryClassDeclaresItsTable)
{
    // Guards the loops as well: a table file that cannot be opened gives an empty map, over which
    // they would pass without checking anything.
    ASSERT_EQ(tables.size(), 30u);
    for (const auto &[name, want] : tables) {
        SCOPED_TRACE(name);
        const int c = Model_LookupClass(name.c_str());
        ASSERT_NE(c, 0);
        const tFMUProxy *p = FMU_GetProxy(c);
        ASSERT_TRUE(p->registered);
        EXPECT_EQ(p->descr.Std.DeclQuants, nullptr);
        // Fatal on purpose, since the loop below indexes both lists with the same i.
        ASSERT_EQ(p->vars.size(), want.vars.size());
        for (size_t i = 0; i < want.vars.size(); i++) {
            const tFMUIFVar &got = p->vars[i];
            const Var &w = want.vars[i];
            EXPECT_EQ(got.name, w.name) << i;
            EXPECT_EQ(got.flags, w.flags) << w.name;
            // The program stores the type as an index into DDTypeInfo, the table as a name, so the
            // comparison goes through the name.
            EXPECT_EQ(DDTypeInfo[got.type].Name, w.type) << w.name;
            EXPECT_EQ(got.unit, w.unit) << w.name;
        }
        ASSERT_EQ(p->keys.size(), want.keys.size());
        for (size_t i = 0; i < want.keys.size(); i++) {
            EXPECT_EQ(p->keys[i].name, want.keys[i].name);
            EXPECT_EQ(p->keys[i].kind == 2 ? "text" : "string", want.keys[i].kind) << want.keys[i].name;
            EXPECT_EQ(p->keys[i].doc, want.keys[i].doc) << want.keys[i].name;
        }
    }
    EXPECT_EQ(sessionLog().find("Invalid redefinition"), std::string::npos) << sessionLog();
}

// Reads a text entry as lines. When InfoGetTxt fails the result is empty, so a key without
// documentation compares equal to an empty doc list.
std::vector<std::string> txt(tInfos *inf, const std::string &key)
{
    std::vector<std::string> lines;
    char **l = nullptr;
    if (InfoGetTxt(&l, inf, key.c_str()) == 0) {
        for (char **p = l; *p != nullptr; p++)
            lines.emplace_back(*p);
        free(l);
    }
    return lines;
}

// What outside tools read: per class the variables from and to the program, sorted, with units,
// and the documented keys in their order.
TEST_F(AdapterDecls, ThePlugInterfacesFileListsTheTables)
{
    const fs::path file = project / "PlugIFs";
    ASSERT_EQ(FMU_WritePlugIFs(file.c_str()), 0);
    tInfos *inf = InfoNew();
    ASSERT_EQ(InfoRead(nullptr, inf, file.c_str()), 0);
    for (const auto &[name, want] : tables) {
        SCOPED_TRACE(name);
        std::vector<std::string> from, to;
        for (const Var &v : want.vars) {
            const std::string line = v.name + " \"" + v.unit + "\"";
            // Two separate tests rather than an else: a variable with both directions has to
            // appear in both lists. Parameters count as coming from the program.
            if (v.flags & (FMUIF_In | FMUIF_Param))
                from.push_back(line);
            if (v.flags & FMUIF_Out)
                to.push_back(line);
        }
        // Sorts the whole line, unit included. A name that is the beginning of another still comes
        // first, as the blank after it sorts before letters, digits and '_': "Trq" before
        // "Trq_out".
        std::sort(from.begin(), from.end());
        std::sort(to.begin(), to.end());
        const std::string m = "Modelclass." + name + ".";
        EXPECT_EQ(txt(inf, m + "FromVQ"), from);
        EXPECT_EQ(txt(inf, m + "ToVQ"), to);
        for (size_t i = 0; i < want.keys.size(); i++) {
            const std::string k = m + "Param." + std::to_string(i) + ".";
            EXPECT_STREQ(iGetStrOpt(inf, (k + "Name").c_str(), ""), want.keys[i].name.c_str());
            EXPECT_STREQ(iGetStrOpt(inf, (k + "Kind").c_str(), ""), want.keys[i].kind.c_str());
            EXPECT_EQ(txt(inf, k + "Doc"), want.keys[i].doc);
        }
        // The index after the last key must be absent, which shows that the file lists no extra
        // keys: with three keys, 0 to 2 are compared and "Param.3.Name" must be missing.
        EXPECT_EQ(iGetStrOpt(inf, (m + "Param." + std::to_string(want.keys.size()) + ".Name").c_str(), nullptr),
                  nullptr);
    }
    InfoDelete(inf);
}

// Every input and output lies inside the record its class passes to Calc, and no two names share a
// byte of it.
TEST_F(AdapterDecls, BindingsLieInsideTheRecordWithoutOverlap)
{
    // Upper bound in bytes for the offsets of each class. The four SuspEF_ parts share one record
    // type. UserDriver is not listed, as its fields are bound by address and not by offset.
    const std::map<std::string, size_t> recordSize = {
        {"Brake", sizeof(tBrakeIF)},
        {"HydBrakeSystem", sizeof(tHydBrakeSystem_IF)},
        {"HydBrakeControl", sizeof(tHydBrakeControl_IF)},
        {"Steering", sizeof(tSteering_IF)},
        {"PowerTrain", sizeof(tPowerTrain_IF)},
        {"PTDriveLine", sizeof(tPTDriveLine_IF)},
        {"PTGenCoupling", sizeof(tPTGenCoupling_IF)},
        {"PTBattery", sizeof(tPTBattery_IF)},
        {"PTBatteryCU", sizeof(tPTBatteryCU_IF)},
        {"PTDriveLineXWD", sizeof(tPTDriveLineXWD_IF)},
        {"PowerTrainXWD", sizeof(tPowerTrainXWD_IF)},
        {"PTEngine", sizeof(tPTEngine_IF)},
        {"PTClutch", sizeof(tPTClutch_IF)},
        {"PTGearBox", sizeof(tPTGearBox_IF)},
        {"PTMotor", sizeof(tPTMotor_IF)},
        {"PTPowerSupply", sizeof(tPTPowerSupply_IF)},
        {"PTEngineCU", sizeof(tPTEngineCU_IF)},
        {"PTMotorCU", sizeof(tPTMotorCU_IF)},
        {"PTTransmCU", sizeof(tPTTransmCU_IF)},
        {"PTControl", sizeof(tPTControl_IF)},
        {"PTControlOSM", sizeof(tPTControlOSM_IF)},
        {"Aero", sizeof(tAeroIF)},
        {"SuspExtFrcs", sizeof(tSuspExtFrcs_IF)},
        {"SuspEF_Spring", sizeof(tSuspEF_IF)},
        {"SuspEF_Damper", sizeof(tSuspEF_IF)},
        {"SuspEF_Buffer", sizeof(tSuspEF_IF)},
        {"SuspEF_Stabi", sizeof(tSuspEF_IF)},
        {"Tire", sizeof(tTireIF)},
        {"TireCPMod", sizeof(tTireCPModIF)},
        // The suspension's record is its adapter's block: the creation record, six bodies, two sides.
        {"SuspKnC", sizeof(tSuspKnC_CfgIF) + 6 * sizeof(tBdy) + 2 * sizeof(tSuspKnCIF)},
    };
    for (const auto &[name, size] : recordSize) {
        SCOPED_TRACE(name);
        const tFMUProxy *p = FMU_GetProxy(Model_LookupClass(name.c_str()));
        // Byte ranges as start and end, the end exclusive.
        std::vector<std::pair<long, long>> spans;
        for (const tFMUIFVar &v : p->vars) {
            EXPECT_EQ(v.addr, nullptr) << v.name;
            // Parameters have no place in the record. They all carry offset 0, so adding their
            // spans would report overlaps that do not exist.
            if (v.flags & FMUIF_Param) {
                EXPECT_EQ(v.offset, 0) << v.name;
                continue;
            }
            EXPECT_GE(v.offset, 0) << v.name;
            // The end may equal the record size: an 8-byte value in an 80-byte record can start at
            // 72 at the latest.
            EXPECT_LE(v.offset + DDTypeInfo[v.type].Size, (long)size) << v.name;
            spans.emplace_back(v.offset, v.offset + DDTypeInfo[v.type].Size);
        }
        // Once sorted by start, comparing neighbours is enough to rule out an overlap between any
        // two spans. Touching is allowed: 0-8 and 8-16 pass, 0-8 and 4-12 fail.
        std::sort(spans.begin(), spans.end());
        for (size_t i = 1; i < spans.size(); i++)
            EXPECT_LE(spans[i - 1].second, spans[i].first) << "at offset " << spans[i].first;
    }
}

} // namespace
