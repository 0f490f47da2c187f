// RoadFileTestUtil.h - helpers of the road file tests: fixture paths, roads read from infofile
// text held in the test, the road library's log hooks caught into lists, and object counts.
#pragma once

#include "InfoUtils.h"
#include "RoadTestFiles.h"

#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace roadfiletest {

inline std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void spit(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// An infofile handle parsed from text; deleted with the holder.
struct Inf {
    tInfos *inf = InfoNew();
    explicit Inf(const std::string &text = "")
    {
        if (!text.empty()) {
            tInfoErrMsg *errs = nullptr;
            EXPECT_GE(InfoReadMem(&errs, inf, text.c_str(), text.size()), 0);
        }
    }
    Inf(const Inf &) = delete;
    Inf &operator=(const Inf &) = delete;
    ~Inf() { InfoDelete(inf); }
    operator tInfos *() const { return inf; }
};

// The first line of a road file with the format's identification.
inline std::string roadHead(const char *version = "6.0")
{
    return std::string("#INFOFILE1.1 - Do not remove this line!\nFileIdent = KVTRoad ") + version + "\n";
}

// A straight free link of the given length as road file keys of link n.
inline std::string straightLink(int n, double length, double y = 0.0)
{
    char buf[256];
    snprintf(buf, sizeof(buf), "Link.%d.Node0 = 0 %g 0 0\nLink.%d.Seg.0.Type = Straight\nLink.%d.Seg.0.Param = %g\n", n,
             y, n, n, length);
    return buf;
}

// The log hooks of the road library, caught while the object lives.
struct LogCatcher {
    static std::vector<std::string> &lines()
    {
        static std::vector<std::string> all;
        return all;
    }
    static void add(const char *kind, const char *fmt, va_list ap)
    {
        char buf[2048];
        vsnprintf(buf, sizeof(buf), fmt, ap);
        lines().push_back(std::string(kind) + buf);
    }
    static void info(const char *fmt, ...)
    {
        va_list ap;
        va_start(ap, fmt);
        add("INFO ", fmt, ap);
        va_end(ap);
    }
    static void warn(int, const char *fmt, ...)
    {
        va_list ap;
        va_start(ap, fmt);
        add("WARN ", fmt, ap);
        va_end(ap);
    }
    static void err(int, const char *fmt, ...)
    {
        va_list ap;
        va_start(ap, fmt);
        add("ERR ", fmt, ap);
        va_end(ap);
    }
    void (*oldInfo)(const char *, ...) = RoadLogInfo;
    void (*oldWarn)(int, const char *, ...) = RoadLogWarn;
    void (*oldErr)(int, const char *, ...) = RoadLogErr;
    LogCatcher()
    {
        lines().clear();
        RoadLogInfo = info;
        RoadLogWarn = warn;
        RoadLogErr = err;
    }
    ~LogCatcher()
    {
        RoadLogInfo = oldInfo;
        RoadLogWarn = oldWarn;
        RoadLogErr = oldErr;
    }
    bool has(const std::string &part) const
    {
        for (const std::string &l : lines())
            if (l.find(part) != std::string::npos)
                return true;
        return false;
    }
    std::string all() const
    {
        std::string out;
        for (const std::string &l : lines())
            out += l + "\n";
        return out;
    }
};

// A road read from infofile text; the result of the read.
inline int readText(tRoad *road, const std::string &text)
{
    Inf inf(text);
    return RoadReadInf(road, inf);
}

// Frees the texts of a traffic sign record handed out by the road.
inline void freeSign(tRoadTrafficSign &sign)
{
    for (char *t : {sign.type, sign.Attr, sign.variant, sign.options, sign.Suppl0.type, sign.Suppl0.Attr,
                    sign.Suppl0.variant, sign.Suppl1.type, sign.Suppl1.Attr, sign.Suppl1.variant})
        free(t);
}

// Number of registered objects of a type.
inline int countOf(const tRoad *road, int type)
{
    int n = 0;
    for (int id = 0; id <= road->maxUsedObjId; ++id)
        n += RoadGetObjectType(road, id) == type;
    return n;
}

} // namespace roadfiletest
