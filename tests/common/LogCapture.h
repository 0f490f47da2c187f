// LogCapture.h — a capture of everything the log is handed, for the test programs that check what
// a module logs (errors, warnings and informational lines with their error classes).
#pragma once

#include "Log.h"

#include <string>
#include <vector>

namespace vqtest {

struct LoggedLine {
    int kind;     // LogKind_Info, LogKind_Warn, LogKind_Err
    int errClass; // -1 for informational lines
    std::string text;
};

// Collects everything the log is handed while it lives; the log still counts and keeps the lines.
class LogCapture {
public:
    LogCapture()
    {
        lines().clear();
        ignored().clear();
        quiet() = false;
        LogOutputHook = hook;
    }
    // Takes lines that contain the text away from the log (not captured, written or counted); with
    // beQuiet the log prints nothing else either.
    LogCapture(const std::string &ignore, bool beQuiet) : LogCapture()
    {
        ignored() = ignore;
        quiet() = beQuiet;
    }
    ~LogCapture() { LogOutputHook = nullptr; }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    static std::vector<LoggedLine> &lines()
    {
        static std::vector<LoggedLine> all;
        return all;
    }
    // True when a line of that kind (or any kind for -1) contains the text.
    bool has(const std::string &text, int kind = -1) const
    {
        for (const LoggedLine &l : lines())
            if ((kind < 0 || l.kind == kind) && l.text.find(text) != std::string::npos)
                return true;
        return false;
    }
    int count(const std::string &text) const
    {
        int n = 0;
        for (const LoggedLine &l : lines())
            n += l.text.find(text) != std::string::npos;
        return n;
    }
    // Errors and warnings only, as "<E|W><class> <text>".
    std::vector<std::string> problems() const
    {
        std::vector<std::string> out;
        for (const LoggedLine &l : lines())
            if (l.kind != LogKind_Info)
                out.push_back((l.kind == LogKind_Err ? "E" : "W") + std::to_string(l.errClass) + " " + l.text);
        return out;
    }
    std::string infoText() const
    {
        std::string all;
        for (const LoggedLine &l : lines())
            if (l.kind == LogKind_Info)
                all += l.text;
        return all;
    }
    void clear() { lines().clear(); }

private:
    static std::string &ignored()
    {
        static std::string text;
        return text;
    }
    static bool &quiet()
    {
        static bool on = false;
        return on;
    }
    static int hook(int ec, const char *text, int kind)
    {
        std::string t = text != nullptr ? text : "";
        if (!ignored().empty() && t.find(ignored()) != std::string::npos)
            return 1; // taken: neither written nor counted, so it fails no operation under test
        lines().push_back(LoggedLine{kind, ec, t});
        return quiet() ? 1 : 0;
    }
};

} // namespace vqtest
