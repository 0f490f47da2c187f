// DrvHost.h — a host of the driver library in the tests: it makes the simulation program's calls in
// their order (message handler, verbosity, new driver, configuration, parameters, road) and answers
// the road callbacks from a real road file read by the road library, the way the program's driver
// interface does: route evaluation at (s, t), widths, length less 1 cm, closed-course query, and the
// environment (speed regions walked along the route, driver pylons of the route).
#pragma once

#include "KVTDriver.h"
#include "KVTDrvPriv.h"
#include "Road.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace drvtest {

// A file under the test data directory, or a path as it stands when it begins with '/'.
inline std::string dataFile(const std::string &name)
{
    return name.rfind('/', 0) == 0 ? name : std::string(VQ_TEST_DATA_DIR) + "/" + name;
}

// A road file and one of its routes (none when the name is not there), with the driver's own
// evaluation handle bound to it on the route's path (the program's output mask: slopes,
// curvatures and widths). A road file that cannot be read stops the program: the fixtures are
// the tests' own.
class TestRoad {
public:
    TestRoad(const std::string &file, const char *route)
    {
        road_ = RoadNew();
        if (RoadReadInfoFile(road_, dataFile(file).c_str()) != 0) {
            fprintf(stderr, "road file '%s' not read\n", file.c_str());
            std::abort();
        }
        routeId_ = route != nullptr ? RoadRouteGetIdByName(road_, route) : -1;
        eval_ = RoadNewRoadEval(road_, 1, 376, "KVTDriver");
        if (routeId_ >= 0 && RoadEvalSetRoute(eval_, routeId_, 1) < 0) {
            fprintf(stderr, "route '%s' of '%s' not bound\n", route, file.c_str());
            std::abort();
        }
    }
    ~TestRoad()
    {
        RoadDeleteRoadEval(eval_);
        RoadDelete(road_);
    }
    TestRoad(const TestRoad &) = delete;
    TestRoad &operator=(const TestRoad &) = delete;

    tRoad *road() const { return road_; }
    int route() const { return routeId_; }
    tRoadEval *eval() const { return eval_; }
    double length() const { return RoadRouteGetLength(road_, routeId_); }

    // The route point at (s, t) as the driver callback hands it.
    bool point(double s, double t, double out[9]) const
    {
        tRoadRouteEvalIn in{s, t, 0, 0, 0};
        tRoadRouteEvalResult r{};
        if (RoadRouteEval(eval_, "Driver_RoadRouteEvalST: ", 0, &in, &r) != 0)
            return false;
        const double v[9] = {r.xyz[0],  r.xyz[1], r.xyz[2],    r.slope,     r.camber,
                             r.curveXY, r.curveZ, r.widthLeft, r.widthRight};
        std::copy(v, v + 9, out);
        return true;
    }

private:
    tRoad *road_ = nullptr;
    int routeId_ = -1;
    tRoadEval *eval_ = nullptr;
};

// The host: one at a time (the callbacks carry no context, as in the program).
class Host {
public:
    explicit Host(TestRoad *road = nullptr) : road_(road) { current() = this; }
    ~Host()
    {
        if (drv != nullptr)
            KVTDrv_Finish(drv);
        current() = nullptr;
    }
    Host(const Host &) = delete;
    Host &operator=(const Host &) = delete;

    // The host's configuration as the program's driver interface fills it.
    tKVTDrvConfig config() const
    {
        tKVTDrvConfig c{};
        c.MemSizeLimit = 50000000;
        c.ParamRead = readParams;
        c.KnowlWrite = writeKnowledge;
        c.SDCVWrite = nullptr;
        c.RoadHandle = road_ != nullptr ? road_->road() : nullptr;
        c.RoadRouteEvalST = routeEvalST;
        c.RoadEnv = roadEnv;
        c.RoadRouteLength = routeLength;
        c.RoadRouteClosed = routeClosed;
        c.RoadRouteGetWidth = routeWidth;
        c.ThreadPolicy = 0;
        c.ThreadPrio = 0;
        c.MultiThread = multiThread;
        c.ThreadCreate = KVTDrv_thread_Create;
        c.ThreadDetach = KVTDrv_thread_Detach;
        c.ThreadDelete = KVTDrv_thread_Delete;
        return c;
    }

    // Routes the library's messages to this host.
    void listen() const { KVTDrv_LogInitExtern(errorHandler); }

    // A new driver with this host's handler and configuration: the configuration's result.
    int create()
    {
        drv = KVTDrv_New();
        listen();
        tKVTDrvConfig c = config();
        return KVTDrv_Config(drv, &c);
    }

    // The program's start of a driver up to its road (without a road, up to its parameters): 0, or
    // the first failing call's result.
    int start(bool debug = false)
    {
        listen();
        if (debug)
            KVTDrv_LogEverything();
        else
            KVTDrv_LogNothing();
        drv = KVTDrv_New();
        if (drv == nullptr)
            return -1;
        tKVTDrvConfig c = config();
        if (int rc = KVTDrv_Config(drv, &c); rc != 0)
            return rc;
        if (int rc = KVTDrv_ParamRead(drv, "TestRun"); rc != 0)
            return rc;
        return road_ != nullptr ? KVTDrv_RoadGet(drv, 0) : 0;
    }

    int finish()
    {
        const int rc = KVTDrv_Finish(drv);
        drv = nullptr;
        return rc;
    }

    tKVTDrv *rec() const { return reinterpret_cast<tKVTDrv *>(drv); }

    struct Msg {
        int code;
        std::string text;
    };
    std::vector<Msg> messages() const
    {
        std::lock_guard lk(mutex_);
        return msgs_;
    }
    // Messages whose text contains the part (and that have the code, when given).
    int count(const std::string &part, int code = -1) const
    {
        int n = 0;
        for (const Msg &m : messages())
            n += m.text.find(part) != std::string::npos && (code < 0 || m.code == code);
        return n;
    }
    void clearMessages()
    {
        std::lock_guard lk(mutex_);
        msgs_.clear();
    }

    tKVTDrvDr *drv = nullptr;
    int multiThread = 0;
    std::function<int(tKVTDrvParam *)> reader; // the test run's "Driver." keys
    std::vector<tKVTDrvParam> knowledge;       // what the knowledge writer received
    // Answers that replace the road's (to show the library's handling of odd hosts).
    std::function<int(double *, double *)> closedAnswer;
    std::vector<std::pair<double, double>> extraVelExt;
    int envResult = 0; // not 0: the environment query fails with it
    int evalCalls = 0;

private:
    static Host *&current()
    {
        static Host *h = nullptr;
        return h;
    }
    static TestRoad &road() { return *current()->road_; }

    // The program's message handler: one text of at most 1023 characters, line ends removed.
    static int errorHandler(int code, const char *format, ...)
    {
        char text[1024];
        va_list ap;
        va_start(ap, format);
        vsnprintf(text, sizeof text, format, ap);
        va_end(ap);
        size_t len = strlen(text);
        while (len > 0 && (text[len - 1] == '\n' || text[len - 1] == '\r'))
            text[--len] = '\0';
        if (Host *h = current()) {
            std::lock_guard lk(h->mutex_);
            h->msgs_.push_back({code, text});
        }
        return 0;
    }

    static int readParams(tKVTDrvParam *p) { return current()->reader ? current()->reader(p) : 0; }
    static int writeKnowledge(tKVTDrvDr *, tKVTDrvParam *p)
    {
        current()->knowledge.push_back(*p);
        return 0;
    }
    static int routeEvalST(double out[9], double s, double t)
    {
        current()->evalCalls++;
        return road().point(s, t, out) ? 0 : -1;
    }
    static int routeWidth(double out[2], double s) { return RoadRouteGetWidth(road().eval(), out, s) == 0 ? 0 : -1; }
    static float routeLength() { return (float)(RoadRouteGetLength(road().road(), road().route()) - 0.01); }
    static int routeClosed(double *lapStart, double *lapLength)
    {
        if (current()->closedAnswer)
            return current()->closedAnswer(lapStart, lapLength);
        return RoadRouteClosed(road().road(), road().route(), lapStart, lapLength);
    }
    // Speed regions walked along the route (a region without limit as 999), pylon markers of the
    // route with their gate widths; arrays from malloc, handed over to the library.
    static int roadEnv(tKVTDrvRoadEnv *env, double length)
    {
        if (current()->envResult != 0)
            return current()->envResult;
        TestRoad &r = road();
        std::vector<std::pair<double, double>> speeds;
        if (tRoadSpeedEval *h = RoadRouteGetSpeedEval(r.road(), r.route(), "Driver_RoadEnv", length)) {
            // One region without a limit gives no entries; otherwise every region, 999 for none.
            tRoadSpeedLimit out[3];
            double s = 0.0;
            for (int guard = 0; guard < 1000; guard++) {
                const int n = RoadRouteGetSpeed(h, out, s);
                if (n <= 0 || (n == 1 && speeds.empty() && out[0].speed < 0))
                    break;
                const double v = out[0].speed < 0 ? 999.0 : out[0].speed;
                if (speeds.empty() || speeds.back().second != v)
                    speeds.push_back({out[0].s, v});
                if (n == 1)
                    break;
                s = out[1].s + 0.001;
            }
            RoadRouteDeleteSpeedEval(h);
        }
        env->nSpeedLim = (int)speeds.size();
        env->SpeedLim = static_cast<double(*)[2]>(std::malloc(speeds.size() * sizeof(double[2]) + 1));
        for (size_t i = 0; i < speeds.size(); i++) {
            env->SpeedLim[i][0] = speeds[i].first;
            env->SpeedLim[i][1] = speeds[i].second;
        }
        const auto &vel = current()->extraVelExt;
        env->nVelExt = (int)vel.size();
        env->VelExt = static_cast<double(*)[2]>(std::malloc(vel.size() * sizeof(double[2]) + 1));
        for (size_t i = 0; i < vel.size(); i++) {
            env->VelExt[i][0] = vel[i].first;
            env->VelExt[i][1] = vel[i].second;
        }
        tRoadMarkerInfo *markers = nullptr;
        const int n = RoadGetAllMarker(r.road(), r.route(), 1u << ROAD_MARKER_DRVPYLON, &markers);
        env->nPylon = n > 0 ? n : 0;
        env->Pylon = static_cast<tKVTDrvPylon *>(std::malloc((size_t)env->nPylon * sizeof(tKVTDrvPylon) + 1));
        for (int i = 0; i < env->nPylon; i++) {
            double width = 0.0; // the marker's first parameter
            std::memcpy(&width, markers[i].params, sizeof width);
            env->Pylon[i] = {markers[i].x, markers[i].y, markers[i].z, markers[i].sStart, width};
        }
        std::free(markers);
        return 0;
    }

    TestRoad *road_;
    mutable std::mutex mutex_;
    std::vector<Msg> msgs_;
};

} // namespace drvtest
