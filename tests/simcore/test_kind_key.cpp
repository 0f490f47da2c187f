// Tests of kind keys and file identifications: kinds and versions read from "<prefix>.Kind" and
// "FileIdent", the version ranges, the exact messages, the variants that report by error code, and
// words too long for a kind name.
#include "simcore_test_util.h"

#include <string>
#include <vector>

using coretest::CoreTest;

namespace {

const char *const kMissing = nullptr;

std::vector<std::string> one(const std::string &msg)
{
    return msg.empty() ? std::vector<std::string>{} : std::vector<std::string>{msg};
}

// The logged line of an expected message: an error of class 1 unless it is marked a warning.
std::string logged(const std::string &msg)
{
    return msg.empty() || msg.rfind("W1 ", 0) == 0 ? msg : "E1 " + msg;
}

struct KindCase {
    const char *label;
    const char *value; // of "Tire.Kind"; kMissing: no such key
    const char *defText;
    int lowest, highest;
    const char *wantKind; // null: failure
    int wantVersion;      // what the version output holds afterwards (it starts at -99)
    int wantError;
    const char *wantMsg; // logged by SimCore_ParseKindKey, class 1
};

const KindCase kindCases[] = {
    {"kind only", "RTTire", nullptr, -1, -1, "RTTire", 0, 0, ""},
    {"kind and version", "MF52 3", nullptr, 1, 3, "MF52", 3, 0, ""},
    // Read as "%s %d": what stands behind is not read, and the user is told so.
    {"version glued to garbage", "MF52 12abc", nullptr, -1, -1, "MF52", 12, 0,
     "W1 Tire: 'Tire.Kind' holds more than a kind and its version: 'MF52 12abc', read as 'MF52 12', the rest is "
     "ignored, file ''"},
    {"version that is no whole number", "MF52 1.5", nullptr, -1, -1, "MF52", 1, 0,
     "W1 Tire: 'Tire.Kind' holds more than a kind and its version: 'MF52 1.5', read as 'MF52 1', the rest is "
     "ignored, file ''"},
    {"a word behind the version, checked", "MF52 3 more", nullptr, 2, 3, "MF52", 3, 0,
     "W1 Tire: 'Tire.Kind' holds more than a kind and its version: 'MF52 3 more', read as 'MF52 3', the rest is "
     "ignored, file ''"},
    {"a word in place of the version", "MF52 three", nullptr, -1, -1, "MF52", 0, 0,
     "W1 Tire: 'Tire.Kind' holds more than a kind and its version: 'MF52 three', read as 'MF52 0', the rest is "
     "ignored, file ''"},
    {"blanks behind the version", "MF52 3 \t", nullptr, -1, -1, "MF52", 3, 0, ""},
    {"no version against a range", "RTTire", nullptr, 1, 3, nullptr, 0, -3,
     "Tire: Unsupported version (got 0, expected 1..3)"},
    {"single version", "RTTire 2", nullptr, 3, 3, nullptr, 2, -3, "Tire: Unsupported version (got 2, expected 3)"},
    {"upper end open", "RTTire 9", nullptr, 3, -1, "RTTire", 9, 0, ""},
    {"lower end open", "RTTire 9", nullptr, -1, 3, "RTTire", 9, 0, ""},
    {"only blanks", "   ", "MF52 1", -1, -1, nullptr, -99, -2, "Tire: Illegal value for key 'Tire.Kind'"},
    {"missing with default", kMissing, "MF52 2", 1, 2, "MF52", 2, 0, ""},
    {"empty with default", "", "Fiala", -1, -1, "Fiala", 0, 0, ""},
    {"missing without default", kMissing, nullptr, -1, -1, nullptr, -99, -1, "Tire: Missing parameter 'Tire.Kind'"},
    {"empty without default", "", nullptr, -1, -1, nullptr, -99, -1, "Tire: Missing parameter 'Tire.Kind'"},
};

class KindKey : public CoreTest {
protected:
    tInfos *inf = nullptr;
    void SetUp() override
    {
        CoreTest::SetUp();
        inf = InfoNew();
    }
    void TearDown() override
    {
        InfoDelete(inf);
        CoreTest::TearDown();
    }
    // A start of its own: what a start said once it says again.
    void newStart() { SimCore.StartNo++; }
};

TEST_F(KindKey, KindKeysParseOrFailWithTheirMessage)
{
    for (const KindCase &c : kindCases) {
        SCOPED_TRACE(c.label);
        InfoDelKey(inf, "Tire.Kind");
        if (c.value != kMissing)
            InfoSetStr(inf, "Tire.Kind", c.value);

        capture->clear();
        newStart();
        int version = -99;
        const char *kind = SimCore_ParseKindKey(inf, "Tire", c.defText, c.lowest, c.highest, &version);
        EXPECT_EQ(kind != nullptr ? std::string(kind) : "(null)", c.wantKind ? c.wantKind : "(null)");
        EXPECT_EQ(version, c.wantVersion);
        EXPECT_EQ(capture->problems(), one(logged(c.wantMsg)));

        capture->clear();
        int error = 1;
        version = -99;
        kind = SimCore_ParseKindKeyNoLogErr(inf, "Tire", c.defText, c.lowest, c.highest, &version, &error);
        EXPECT_EQ(error, c.wantError);
        EXPECT_EQ(kind != nullptr, c.wantKind != nullptr);
        EXPECT_TRUE(capture->problems().empty());
    }
}

// A word longer than a kind name may be is an illegal value; nothing is cut or overrun.
TEST_F(KindKey, OverlongKindWordIsIllegal)
{
    std::string longWord(5000, 'T');
    InfoSetStr(inf, "Tire.Kind", (longWord + " 1").c_str());
    int version = -99;
    EXPECT_EQ(SimCore_ParseKindKey(inf, "Tire", nullptr, -1, -1, &version), nullptr);
    EXPECT_EQ(version, -99);
    EXPECT_EQ(capture->problems(), one("E1 Tire: Illegal value for key 'Tire.Kind'"));

    std::string longest(127, 'T');
    InfoSetStr(inf, "Tire.Kind", (longest + " 1").c_str());
    const char *kind = SimCore_ParseKindKey(inf, "Tire", nullptr, -1, -1, &version);
    ASSERT_NE(kind, nullptr);
    EXPECT_EQ(std::string(kind), longest);
}

TEST_F(KindKey, ResultBufferIsReusedByTheNextCall)
{
    InfoSetStr(inf, "A.Kind", "First 1");
    InfoSetStr(inf, "B.Kind", "Second 1");
    const char *first = SimCore_ParseKindKey(inf, "A", nullptr, -1, -1, nullptr);
    SimCore_ParseKindKey(inf, "B", nullptr, -1, -1, nullptr);
    EXPECT_STREQ(first, "Second");
}

struct IdentCase {
    const char *label;
    const char *ident; // "FileIdent"; kMissing: no such key
    int lowest, highest;
    int wantRc;
    int wantVersion;
    const char *wantMsg;
    const char *wantWarning = ""; // logged before wantMsg
};

const IdentCase identCases[] = {
    {"current", "Velmotra-SimParameters 3", 2, 3, 0, 3, ""},
    {"older accepted", "Velmotra-SimParameters 2", 2, 3, 0, 2, ""},
    {"version glued to the name", "Velmotra-SimParameters3", 2, 3, 0, 3, ""},
    {"blanks before the version", "Velmotra-SimParameters \t 3", 2, 3, 0, 3, ""},
    {"no check", "Velmotra-SimParameters 17", -1, -1, 0, 17, ""},
    {"too old", "Velmotra-SimParameters 1", 2, 3, -1, 0, "SimParameters: Unsupported version (got 1, expected 2..3)"},
    {"no version", "Velmotra-SimParameters", 2, 3, -1, 0,
     "SimParameters: Unsupported file format (got 'Velmotra-SimParameters', expected 'Velmotra-SimParameters...')"},
    {"other file", "Velmotra-TestRun 6", 2, 3, -1, 0,
     "SimParameters: Unsupported file format (got 'Velmotra-TestRun 6', expected 'Velmotra-SimParameters...')"},
    {"leading blank", " Velmotra-SimParameters 3", 2, 3, -1, 0,
     "SimParameters: Unsupported file format (got ' Velmotra-SimParameters 3', expected 'Velmotra-SimParameters...')"},
    {"missing", kMissing, 2, 3, -1, 0, "SimParameters: Missing FileIdent"},
    // Read as "Velmotra-SimParameters %d": what stands behind the version is not read.
    {"a number behind the version", "Velmotra-SimParameters 3 9999", 2, 3, 0, 3, "",
     "W1 SimParameters: 'FileIdent' holds more than the kind and its version: 'Velmotra-SimParameters 3 9999', read "
     "as version 3, the rest is ignored, file ''"},
    {"version glued to garbage", "Velmotra-SimParameters 3x", 2, 3, 0, 3, "",
     "W1 SimParameters: 'FileIdent' holds more than the kind and its version: 'Velmotra-SimParameters 3x', read as "
     "version 3, the rest is ignored, file ''"},
    {"a word behind a version out of range", "Velmotra-SimParameters 7 copy", 2, 3, -1, 0,
     "SimParameters: Unsupported version (got 7, expected 2..3)",
     "W1 SimParameters: 'FileIdent' holds more than the kind and its version: 'Velmotra-SimParameters 7 copy', read "
     "as version 7, the rest is ignored, file ''"},
    {"blanks behind the version", "Velmotra-SimParameters 3  ", 2, 3, 0, 3, ""},
};

TEST_F(KindKey, SimulationFileIdentsParseOrFailWithTheirMessage)
{
    for (const IdentCase &c : identCases) {
        SCOPED_TRACE(c.label);
        InfoDelKey(inf, "FileIdent");
        if (c.ident != kMissing)
            InfoSetStr(inf, "FileIdent", c.ident);
        capture->clear();
        newStart();
        int version = -99;
        EXPECT_EQ(SimCore_ParseFileIdent(inf, "SimParameters", c.lowest, c.highest, &version), c.wantRc);
        EXPECT_EQ(version, c.wantVersion);
        std::vector<std::string> want;
        for (const char *m : {c.wantWarning, c.wantMsg})
            if (m[0] != '\0')
                want.push_back(logged(m));
        EXPECT_EQ(capture->problems(), want);
    }
}

struct ExtCase {
    const char *label;
    std::string ident;
    int lowest, highest;
    const char *wantKind;
    int wantVersion;
    int wantError;
    const char *wantMsg;
};

TEST_F(KindKey, ComponentFileIdentsParseOrFailWithTheirMessage)
{
    const std::string longKind(300, 'K');
    const ExtCase cases[] = {
        {"kind and version", "Velmotra-Tire-RTTire 2", -1, -1, "RTTire", 2, 0, ""},
        {"in range", "Velmotra-Tire-MF52 5", 4, 6, "MF52", 5, 0, ""},
        {"out of range", "Velmotra-Tire-MF52 7", 4, 6, nullptr, 0, -3,
         "Tire: Unsupported version (got 7, expected 4..6)"},
        {"no version", "Velmotra-Tire-RTTire", -1, -1, nullptr, 0, -2,
         "Tire: Unsupported file format (got 'Velmotra-Tire-RTTire', expected 'Velmotra-Tire...')"},
        {"other class", "Velmotra-Aero-Coeff6x1 1", -1, -1, nullptr, 0, -2,
         "Tire: Unsupported file format (got 'Velmotra-Aero-Coeff6x1 1', expected 'Velmotra-Tire...')"},
        {"overlong kind", "Velmotra-Tire-" + longKind + " 1", -1, -1, nullptr, 0, -2, nullptr},
        {"a version that is no whole number", "Velmotra-Tire-Dummy 1e308", -1, -1, "Dummy", 1, 0,
         "W1 Tire: 'FileIdent' holds more than the kind and its version: 'Velmotra-Tire-Dummy 1e308', read as kind "
         "'Dummy', version 1, the rest is ignored, file ''"},
    };
    for (const ExtCase &c : cases) {
        SCOPED_TRACE(c.label);
        InfoSetStr(inf, "FileIdent", c.ident.c_str());
        capture->clear();
        newStart();
        int version = -99;
        const char *kind = SimCore_ParseExtFileIdent(inf, "Tire", c.lowest, c.highest, &version);
        EXPECT_EQ(kind != nullptr ? std::string(kind) : "(null)", c.wantKind ? c.wantKind : "(null)");
        EXPECT_EQ(version, c.wantVersion);
        std::string msg = c.wantMsg
                              ? c.wantMsg
                              : "Tire: Unsupported file format (got '" + c.ident + "', expected 'Velmotra-Tire...')";
        EXPECT_EQ(capture->problems(), one(logged(msg)));

        capture->clear();
        int error = 1;
        SimCore_ParseExtFileIdentNoLogErr(inf, "Tire", c.lowest, c.highest, nullptr, &error);
        EXPECT_EQ(error, c.wantError);
        EXPECT_TRUE(capture->problems().empty());
    }
    InfoDelKey(inf, "FileIdent");
    int error = 0;
    EXPECT_EQ(SimCore_ParseExtFileIdentNoLogErr(inf, "Tire", -1, -1, nullptr, &error), nullptr);
    EXPECT_EQ(error, -1);
}

// The tires of a car read one file: what its FileIdent holds beyond the version is said once a
// start, and again at the next.
TEST_F(KindKey, WhatAFileIdentHoldsBeyondItsVersionIsSaidOnceAStart)
{
    InfoSetStr(inf, "FileIdent", "Velmotra-Tire-Dummy 1 copy");
    newStart();
    for (int start = 0; start < 2; start++, newStart()) {
        capture->clear();
        for (int tire = 0; tire < 4; tire++)
            EXPECT_STREQ(SimCore_ParseExtFileIdent(inf, "Tire", -1, -1, nullptr), "Dummy");
        EXPECT_EQ(capture->problems().size(), 1u) << start;
    }
}

TEST_F(KindKey, KindInfoTakesEitherRoad)
{
    EXPECT_EQ(SimCore_KindKeyMeansExtFile(""), 1);
    EXPECT_EQ(SimCore_KindKeyMeansExtFile("FileIdent"), 1);
    EXPECT_EQ(SimCore_KindKeyMeansExtFile("Steering.Kind"), 0);

    InfoSetStr(inf, "Steering.Kind", "GenTorque 2");
    InfoSetStr(inf, "FileIdent", "Velmotra-Steering-Pfeffer 1");
    int version = 0;
    EXPECT_STREQ(SimCore_GetKindInfo(inf, ModelClass_Steering, "Steering.Kind", 0, 2, &version), "GenTorque");
    EXPECT_EQ(version, 2);
    EXPECT_STREQ(SimCore_GetKindInfo(inf, ModelClass_Steering, "Steering", -1, -1, &version), "GenTorque");
    EXPECT_STREQ(SimCore_GetKindInfo(inf, ModelClass_Steering, "FileIdent", 1, 1, &version), "Pfeffer");
    EXPECT_EQ(version, 1);
    EXPECT_STREQ(SimCore_GetKindInfo(inf, ModelClass_Steering, "", -1, -1, &version), "Pfeffer");
    EXPECT_EQ(SimCore_GetKindInfo(inf, ModelClass_Brake, "FileIdent", -1, -1, &version), nullptr);
    EXPECT_EQ(
        capture->problems(),
        one("E1 Brake: Unsupported file format (got 'Velmotra-Steering-Pfeffer 1', expected 'Velmotra-Brake...')"));
}

// A prefix that merely holds ".Kind" is a prefix, not a kind key: cutting it would read another key.
TEST_F(KindKey, KindInfoCutsOnlyATrailingKind)
{
    InfoSetStr(inf, "Plugin.Kinds.0.Kind", "Lin 3");
    int version = 0;
    EXPECT_STREQ(SimCore_GetKindInfo(inf, ModelClass_Steering, "Plugin.Kinds.0", -1, -1, &version), "Lin");
    EXPECT_EQ(version, 3);
    EXPECT_STREQ(SimCore_GetKindInfo(inf, ModelClass_Steering, "Plugin.Kinds.0.Kind", -1, -1, &version), "Lin");
    EXPECT_TRUE(capture->problems().empty());
}

} // namespace
