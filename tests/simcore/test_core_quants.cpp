// Tests of the core's quantities and the user layer's outputs in the data dictionary: names, units,
// types, states, attributes, write points and the variables they point at; external writes; the
// dictionary overrides taken from the simulation parameters once per program run.
#include "simcore_test_util.h"

#include "DataDict.h"
#include "InfoParam.h"

#include <string>

namespace {

// Each test gets a freshly initialised data dictionary, lets the core or the user layer declare
// its quantities into it, and then looks entries up by name. The checks compare an entry's
// variable pointer with the address of the live variable, so they cover the link to the
// simulation's own memory as well as the labels. Declaration has to follow the dictionary's
// initialisation, and the override test also loads its parameters before declaring.
class CoreQuants : public coretest::CoreTestWithZaf {
protected:
    void SetUp() override
    {
        CoreTestWithZaf::SetUp();
        // A fatal failure here makes GoogleTest skip the test body, so no test declares into a
        // dictionary that failed to initialise.
        ASSERT_EQ(DDictInit(), 0);
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse order: the dictionary goes before the base fixture.
        DDictUninit();
        CoreTestWithZaf::TearDown();
    }
    // An unknown name is recorded as a non-fatal failure and yields a zeroed static entry, so
    // callers can go on comparing fields without a null check.
    const tDDictEntry &entry(const char *name)
    {
        static const tDDictEntry missing{};
        const tDDictEntry *e = DDictGetEntry(name);
        EXPECT_NE(e, nullptr) << name;
        return e != nullptr ? *e : missing;
    }
};

TEST_F(CoreQuants, CoreQuantitiesPointIntoTheCoreRecords)
{
    ASSERT_EQ(SimCore_DeclQuants(), 0);
    EXPECT_TRUE(capture->problems().empty());
    struct Want {
        const char *name;
        const void *var;
        int type;
        const char *unit;
        unsigned flags;
        int place;
    };
    const Want wants[] = {
        {"Time", &SimCore.Time, DDType_Double, "s", DDICT_ATTR_TIME, DVA_None},
        {"Time.WC", &SimCore.TimeWC, DDType_Double, "s", DDICT_ATTR_TIME, DVA_None},
        {"Time.Global", &TimeGlobal, DDType_Double, "s", DDICT_ATTR_TIME, DVA_None},
        {"DeltaTPeak", &simCore.DeltaTPeak, DDType_Double, "s", DDICT_FLAG_DOUBLE4, DVA_None},
        {"DeltaT", &DeltaT, DDType_Double, "s", DDICT_FLAG_DOUBLE4, DVA_None},
        {"SC.State", &SimCore.State, DDType_UInt, "", 0, DVA_None},
        {"SC.Start.No", &SimCore.StartNo, DDType_UInt, "", DDICT_ATTR_TIME, DVA_None},
        {"SC.TAccel", &SimCore.TAccel, DDType_Double, "", DDICT_FLAG_DOUBLE4, DVA_IO_In},
        {"SC.SimLoad.Mode", &SimCore.SimLoadMode, DDType_UInt, "", 0, DVA_IO_In},
        {"SC.SimLoad.Time", &SimCore.SimLoadTime, DDType_Double, "ms", 0, DVA_IO_In},
        {"TCPU.Cycle", &SimCore.TCPU.Cycle, DDType_Double, "s", DDICT_FLAG_DOUBLE4, DVA_None},
        {"TCPU.VehicleControl", &SimCore.TCPU.VehicleControl, DDType_Double, "s", DDICT_FLAG_DOUBLE4, DVA_None},
        {"TCPU.ZafsEvalSend", &SimCore.TCPU.ZafsEvalSend, DDType_Double, "s", DDICT_FLAG_DOUBLE4, DVA_None},
        {"TCPU.Total", &SimCore.TCPU.Total, DDType_Double, "s", DDICT_FLAG_DOUBLE4, DVA_None},
        {"SC.MemFree", &simCore.MemFree, DDType_UInt, "Byte", 0, DVA_None},
        {"SC.MemUsed", &simCore.MemUsed, DDType_UInt, "Byte", 0, DVA_None},
        {"SC.MemUsed.TRNo", &simCore.MemUsedTRNo, DDType_UInt, "", 0, DVA_None},
        {"Log.nLog", &Log_nLog, DDType_Int, "", DDICT_ATTR_TIME, DVA_None},
        {"Log.nWarn", &Log_nWarn, DDType_Int, "", DDICT_ATTR_TIME, DVA_None},
        {"Log.nError", &Log_nError, DDType_Int, "", DDICT_ATTR_TIME, DVA_None},
    };
    for (const Want &w : wants) {
        SCOPED_TRACE(w.name);
        const tDDictEntry &e = entry(w.name);
        EXPECT_EQ(e.Var, w.var);
        EXPECT_EQ(e.Type, w.type);
        EXPECT_STREQ(e.Unit, w.unit);
        // Compared as a whole, so an extra flag fails just as a missing one does.
        EXPECT_EQ(e.Flags, w.flags);
        EXPECT_EQ(e.DVAPlace, w.place);
    }
    EXPECT_EQ(entry("SC.State").nStates, 17);
    EXPECT_EQ(entry("SC.State").FirstState, 0);
    // The sum is 34, while the table above checks 20 names; a quantity added or dropped among the
    // others is noticed through this count, which must change with the declarations.
    EXPECT_EQ(DDictGetCount(), 3 + 25 + 3 + 3); // the dictionary's own, the table, memory, log

    const char *version = nullptr;
    ASSERT_EQ(InfoGetStr(&version, SimCore.ConfigExport, "Velmotra.Version"), 0);
    EXPECT_STREQ(version, "6.0.3");
}

TEST_F(CoreQuants, ExternalWriteChangesTheTimeAcceleration)
{
    ASSERT_EQ(SimCore_DeclQuants(), 0);
    SimCore.TAccel = 1.0;
    // The request only queues the value. It stays pending through the handler of another place and
    // takes effect at DVA_IO_In, the place declared for this quantity: 1.0 remains after DVA_DM,
    // then becomes 5.0.
    ASSERT_EQ(DVA_WriteRequest("SC.TAccel", 0, 1, 0, 0.0, 5.0), 0);
    DVA_HandleWriteAccess(DVA_DM);
    EXPECT_EQ(SimCore.TAccel, 1.0); // another write point
    DVA_HandleWriteAccess(DVA_IO_In);
    EXPECT_EQ(SimCore.TAccel, 5.0);
    // Time is declared with DVA_None, and the refusal comes from the request itself, before any
    // write point is handled.
    EXPECT_EQ(DVA_WriteRequest("Time", 0, 1, 0, 0.0, 5.0), -1); // read-only
}

TEST_F(CoreQuants, UserOutputsAreWritableQuantities)
{
    ASSERT_EQ(User_Init_First(), 0);
    ASSERT_EQ(User_DeclQuants(), 0);
    for (int i = 0; i < 10; i++) {
        // The fixed zero in the prefix gives two-digit names only for i from 0 to 9.
        std::string name = "UserOut_0" + std::to_string(i);
        SCOPED_TRACE(name);
        const tDDictEntry &e = entry(name.c_str());
        EXPECT_EQ(e.Var, &UserOut[i]);
        EXPECT_EQ(e.DVAPlace, DVA_IO_In);
        EXPECT_STREQ(e.Unit, "");
    }
    // A non-zero value is planted first, so the zero read afterwards proves that the start of a
    // test run clears the outputs.
    UserOut[3] = 7.0;
    EXPECT_EQ(User_TestRun_Start_atBegin(), 0);
    EXPECT_EQ(UserOut[3], 0.0);
}

TEST_F(CoreQuants, OverridesFromTheSimulationParametersApplyOnce)
{
    InfoParam_Init();
    // One line targets a core quantity and the other a user output, so both declaring functions
    // have to apply overrides.
    InfoSetTxtV(SimCore.SimParam, "DataDict.Override", "SC.SimLoad.Mode nStates=3 FirstState=1", "UserOut_02 Unit=kN",
                nullptr);
    ASSERT_EQ(SimCore_Param_Update_Get(), 0);
    ASSERT_EQ(SimCore_DeclQuants(), 0);
    ASSERT_EQ(User_DeclQuants(), 0);
    EXPECT_EQ(entry("SC.SimLoad.Mode").nStates, 3);
    EXPECT_STREQ(entry("UserOut_02").Unit, "kN");

    // Read once per program run: a later update with new overrides leaves the dictionary alone.
    DDictUninit();
    // With a new dictionary, the empty unit below cannot come from an entry left over from the
    // first declaration.
    ASSERT_EQ(DDictInit(), 0);
    InfoSetTxtV(SimCore.SimParam, "DataDict.Override", "UserOut_03 Unit=Nm", nullptr);
    ASSERT_EQ(SimCore_Param_Update_Get(), 0);
    ASSERT_EQ(User_DeclQuants(), 0);
    EXPECT_STREQ(entry("UserOut_03").Unit, "");
    InfoParam_Cleanup();
}

} // namespace
