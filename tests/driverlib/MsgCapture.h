// MsgCapture.h — collects every message the driver library reports (code and text) while it
// lives; messages may come from job threads.
#pragma once

#include "KVTDriverLog.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace drvtest {

struct Msg {
    int code;
    std::string text;
};

class MsgCapture {
public:
    MsgCapture()
    {
        std::lock_guard lk(mutex());
        all().clear();
        KVTDrv_LogInitExtern(handler);
    }
    ~MsgCapture() { KVTDrv_LogDelete(); }
    MsgCapture(const MsgCapture &) = delete;
    MsgCapture &operator=(const MsgCapture &) = delete;

    std::vector<Msg> messages() const
    {
        std::lock_guard lk(mutex());
        return all();
    }
    // Number of messages whose text contains the given part (and have the code, when given).
    int count(const std::string &part, int code = -1) const
    {
        int n = 0;
        for (const Msg &m : messages())
            if (m.text.find(part) != std::string::npos && (code < 0 || m.code == code))
                n++;
        return n;
    }
    void clear()
    {
        std::lock_guard lk(mutex());
        all().clear();
    }

private:
    static std::mutex &mutex()
    {
        static std::mutex m;
        return m;
    }
    static std::vector<Msg> &all()
    {
        static std::vector<Msg> v;
        return v;
    }
    static int handler(int code, const char *format, ...)
    {
        char text[1100];
        va_list ap;
        va_start(ap, format);
        vsnprintf(text, sizeof text, format, ap);
        va_end(ap);
        std::lock_guard lk(mutex());
        all().push_back({code, text});
        return 0;
    }
};

} // namespace drvtest
