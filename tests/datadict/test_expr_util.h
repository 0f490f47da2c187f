// test_expr_util.h — helpers of the run-time expression tests: compile and evaluate a text, print
// its byte code into a string, and an owning handle for compiled expressions.
#pragma once

#include "UDF.h"
#include "test_ddict_util.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace exprtest {

struct UDFDeleter {
    void operator()(tUDF *u) const { UDF_Free(u); }
};
using UDFPtr = std::unique_ptr<tUDF, UDFDeleter>;

// Compiles one line; the compile result goes to *rc when given.
inline UDFPtr compile(const std::string &text, int *rc = nullptr, const char *srcName = nullptr)
{
    tUDF *u = nullptr;
    int r = UDF_Compile(&u, text.c_str(), srcName);
    if (rc != nullptr)
        *rc = r;
    return UDFPtr(u);
}

inline UDFPtr compileLines(const std::vector<std::string> &lines, int *rc = nullptr, const char *srcName = nullptr)
{
    std::vector<char *> ptrs;
    for (const std::string &l : lines)
        ptrs.push_back(const_cast<char *>(l.c_str()));
    ptrs.push_back(nullptr);
    tUDF *u = nullptr;
    int r = UDF_CompileV(&u, ptrs.data(), srcName);
    if (rc != nullptr)
        *rc = r;
    return UDFPtr(u);
}

// Compiles and evaluates once; fails the test when either step fails.
inline double eval(const std::string &text)
{
    int rc = 0;
    UDFPtr u = compile(text, &rc);
    EXPECT_EQ(rc, 0) << text;
    EXPECT_NE(u, nullptr) << text;
    double v = -12345;
    if (u != nullptr) {
        EXPECT_EQ(UDF_Eval(u.get(), &v), 0) << text;
    }
    return v;
}

inline std::string byteCode(const tUDF *u)
{
    testing::internal::CaptureStdout();
    UDF_PrintByteCodes(u);
    return testing::internal::GetCapturedStdout();
}

using Bytes = std::vector<uint8_t>;

inline Bytes bytesOf(const std::string &s)
{
    return Bytes(s.begin(), s.end());
}

// A dictionary with a Zaf server and one connected client that receives what the program sends.
class ClientTest : public ddtest::DictTest {
protected:
    void SetUp() override
    {
        ddtest::DictTest::SetUp();
        ASSERT_EQ(ZafsReady(), 0);
        client = std::make_unique<zaftest::Client>(server->idle());
        ASSERT_TRUE(client->connect(zaftest::loopback(), server->port(), 126));
    }
    void TearDown() override
    {
        client.reset();
        ddtest::DictTest::TearDown();
    }
    // The next application message for the client on channel 2; empty when none comes.
    Bytes nextMessage(int timeoutMs = 2000)
    {
        zaftest::AppMsg m;
        if (!client->receiveAppMsg(&m, timeoutMs))
            return {};
        EXPECT_EQ(m.channel, 2);
        return m.data;
    }
    std::unique_ptr<zaftest::Client> client;
};

} // namespace exprtest
