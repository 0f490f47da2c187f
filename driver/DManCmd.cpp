// DManCmd.cpp — the command lines of a maneuver: parsing each line into a stored form with its time,
// distance or condition trigger, and executing it once when the trigger fires (log lines, jumps,
// replay mode, direct variable access, result storage, key, starter, selector, vehicle operator).
#include "DrivManPriv.h"

#include "DStore.h"
#include "DataDict.h"
#include "ExtInp.h"
#include "Log.h"
#include "SimCore.h"
#include "UDF.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace dman;

namespace {

char *dupText(const std::string &s)
{
    return strdup(s.c_str());
}

void freeCmd(tDManCmd &c)
{
    UDF_Free(c.Prog);
    free(c.Arg);
    c.Prog = nullptr;
    c.Arg = nullptr;
}

bool tooLong(int manNo, const char *what, size_t len, size_t limit)
{
    if (len <= limit)
        return false;
    LogErrF(EC_Init, "Man %d: %s too long (%zu characters, at most %zu)", manNo, what, len, limit);
    return true;
}

std::string trim(std::string_view s)
{
    size_t b = 0, e = s.size();
    while (b < e && strchr(" \t\r\n", s[b]) != nullptr)
        b++;
    while (e > b && strchr(" \t\r\n", s[e - 1]) != nullptr)
        e--;
    return std::string(s.substr(b, e - b));
}

size_t skipBlanks(const std::string &s, size_t at)
{
    while (at < s.size() && (unsigned char)s[at] <= ' ')
        at++;
    return at;
}

// "Time=" or "Dist=" followed by a number (one extra '=' allowed); moves at past it and the blanks.
bool trigger(const std::string &s, size_t &at, const char *word, double &value)
{
    if (s.compare(at, 5, word) != 0)
        return false;
    size_t p = at + 5;
    if (p < s.size() && s[p] == '=')
        p++;
    char *end = nullptr;
    value = strtod(s.c_str() + p, &end);
    at = skipBlanks(s, (size_t)(end - s.c_str()));
    return true;
}

struct Parser {
    tDManeuver *man;
    int manNo;
    std::vector<tDManCmd> cmds;
    std::vector<std::string> block;
    int lineNo = 0;

    bool compile(tUDF **prog, char **lines, const char *text)
    {
        char name[64];
        snprintf(name, sizeof name, "Man %d, cmd line %d", manNo, lineNo);
        int rc = lines != nullptr ? UDF_CompileV(prog, lines, name) : UDF_Compile(prog, text, name);
        return rc >= 0;
    }
    bool flushBlock()
    {
        if (block.empty())
            return true;
        std::vector<char *> lines;
        for (std::string &l : block)
            lines.push_back(l.data());
        lines.push_back(nullptr);
        tDManCmd c{};
        c.Kind = 1;
        c.tTrigger = c.sTrigger = -1;
        bool ok = compile(&c.Prog, lines.data(), nullptr);
        block.clear();
        if (!ok)
            return false;
        cmds.push_back(c);
        return true;
    }
    void fail()
    {
        for (tDManCmd &c : cmds)
            freeCmd(c);
        cmds.clear();
    }
    int prepared(int rc, tDManCmd &c, int kind, char *stored)
    {
        if (rc < 0) {
            freeCmd(c);
            return -1;
        }
        if (rc == 0) {
            freeCmd(c);
            return 0;
        }
        c.Kind = kind;
        c.Arg = stored;
        cmds.push_back(c);
        return 0;
    }
    int vehicleCmd(tDManCmd &c, const std::string &stored)
    {
        if (tooLong(manNo, "Vehicle command", stored.size(), kMaxVhclCmd)) {
            freeCmd(c);
            return -1;
        }
        return prepared(1, c, 8, dupText(stored));
    }
    // One command after its trigger; -1 fails the list, 1 stops the reading, 0 goes on.
    int command(tDManCmd &c, const std::string &line, const std::string &cmd);
};

int Parser::command(tDManCmd &c, const std::string &line, const std::string &cmd)
{
    char *stored = nullptr;
    if (startsWith(cmd, "Log")) {
        int rc = CmdPrep_Log(manNo, cmd.c_str(), &stored);
        return prepared(rc, c, 2, stored);
    }
    if (startsWith(cmd, "DMjmp") || startsWith(cmd, "Jump")) {
        std::vector<std::string> w = splitWords(cmd);
        if (w.size() < 2) {
            LogErrF(EC_Init, "Man %d: command syntax error '%s'", manNo, cmd.c_str());
            freeCmd(c);
            return -1;
        }
        return prepared(1, c, 3, dupText(w[1]));
    }
    if (startsWith(cmd, "ExtInp")) {
        std::vector<std::string> w = splitWords(cmd);
        if (w[0] != "ExtInp") {
            LogErrF(EC_Init, "Man %d: Unknown command '%s'", manNo, cmd.c_str());
        } else if (w.size() < 2 || w[1] != "file") {
            LogErrF(EC_Init, "Man %d: Bad/missing argument for '%s'", manNo, cmd.c_str());
        } else if (ExtInp_File_Enabled && ExtInp_File_RefCh == ExtInpCh_Dist) {
            LogErrF(EC_Init, "Man %d: Command '%s' not supported for IFF distance based", manNo, cmd.c_str());
        } else {
            static const char *const modes[] = {"wait", "enable", "disable", "restart"};
            for (int k = 0; k < 4; k++)
                if (w.size() >= 3 && w[2] == modes[k]) {
                    man->ExtInpMode = 1;
                    return prepared(1, c, 4, dupText("f " + std::to_string(k + 2)));
                }
            LogErrF(EC_Init, "Man %d: Incomplete command '%s'", manNo, cmd.c_str());
        }
        freeCmd(c);
        return -1;
    }
    if (startsWith(cmd, "DVA")) {
        int rc = CmdPrep_DVA(manNo, cmd.c_str(), &stored);
        return prepared(rc, c, 5, stored);
    }
    if (startsWith(cmd, "DStor")) {
        int rc = CmdPrep_DStore(manNo, cmd.c_str(), &stored);
        return prepared(rc, c, 6, stored);
    }
    if (startsWith(cmd, "FST")) {
        freeCmd(c);
        return 0;
    }
    static const char *const flags[] = {"Kl15=", "Kl50=", "Engine=", "SST="};
    for (const char *f : flags)
        if (startsWith(cmd, f)) {
            size_t n = strlen(f);
            int flag = cmd.size() > n && cmd[n] == '0' ? 0 : 1;
            return vehicleCmd(c, cmd.substr(0, n - 1) + " " + std::to_string(flag));
        }
    if (startsWith(cmd, "Key") || startsWith(cmd, "VhclOp"))
        return vehicleCmd(c, cmd);
    if (startsWith(cmd, "SelectorCtrl="))
        return vehicleCmd(c, "SCtrl " + std::to_string(intOf(cmd.c_str() + 13)));
    if (startsWith(cmd, "Debug")) {
        std::string rest = cmd.substr(5);
        if (manNo == 0)
            SetDebugMode(rest.c_str());
        return vehicleCmd(c, "Debug" + rest);
    }
    // The commands read so far stay; the message fails the start all the same.
    LogErrF(EC_Init, "Man %d: Unknown command '%s'\n", manNo, line.c_str());
    freeCmd(c);
    return 1;
}

} // namespace

namespace dman {

void cmdLogWrite(const char *stored)
{
    if (stored[0] == 'L')
        Log("%s\n", stored + 1);
    else if (stored[0] == 'W')
        LogWarnF(EC_General, "%s", stored + 1);
    else
        LogErrF(EC_General, "%s", stored + 1);
}

} // namespace dman

namespace dman {

void cmdsFree(tDManeuver *m)
{
    for (int i = 0; i < m->nCmds; i++)
        freeCmd(m->Cmds[i]);
    free(m->Cmds);
    m->Cmds = nullptr;
    m->nCmds = 0;
}

} // namespace dman

extern "C" {

int DMan_TaskCmd_New_Txt(tDManeuver *man, char **lines)
{
    Parser p{man, man->Number, {}, {}, 0};
    bool stop = false, failed = false;
    for (int i = 0; !stop; i++) {
        const char *raw = lines != nullptr ? lines[i] : nullptr;
        p.lineNo = i;
        if (raw != nullptr) {
            while (*raw != '\0' && (unsigned char)*raw < '!')
                raw++;
            if (*raw == '\0' || *raw == '#')
                continue;
            if (strncmp(raw, "Eval ", 5) == 0 || strncmp(raw, "Exec ", 5) == 0) {
                if (p.block.size() >= kMaxExprLines) {
                    LogErrF(EC_Init, "Man %d: Expression block too long (more than %zu lines)", p.manNo, kMaxExprLines);
                    failed = true;
                    break;
                }
                p.block.emplace_back(raw + 5);
                continue;
            }
        }
        if ((int)p.cmds.size() >= kMaxCmds) {
            LogErrF(EC_Init, "Man %d: Too many commands", p.manNo);
            break;
        }
        if (!p.flushBlock()) {
            failed = true;
            break;
        }
        if (raw == nullptr)
            break;
        if ((int)p.cmds.size() >= kMaxCmds) {
            LogErrF(EC_Init, "Man %d: Too many commands", p.manNo);
            break;
        }
        std::string line = trim(raw);
        if (line.size() > kMaxCmdLine) {
            LogWarnF(EC_Init, "Man %d: command line of %zu characters cut to %zu: '%.40s...'", p.manNo, line.size(),
                     kMaxCmdLine, line.c_str());
            line.resize(kMaxCmdLine);
        }
        tDManCmd c{};
        c.tTrigger = c.sTrigger = -1;
        size_t at = 0, close = std::string::npos;
        if (!line.empty() && line[0] == '[' && (close = line.find(']')) != std::string::npos) {
            if (!p.compile(&c.Prog, nullptr, line.substr(1, close - 1).c_str())) {
                failed = true;
                break;
            }
            at = close + 1;
        } else {
            bool timed = trigger(line, at, "Time=", c.tTrigger);
            bool distance = trigger(line, at, "Dist=", c.sTrigger);
            if (!timed && !distance)
                c.tTrigger = 0;
        }
        at = skipBlanks(line, at);
        std::string cmd = line.substr(at);
        if (cmd.empty()) {
            freeCmd(c);
            continue;
        }
        bool startCmd = c.Prog == nullptr && c.tTrigger < 1e-10 && c.sTrigger < 1e-10;
        size_t before = p.cmds.size();
        int rc = p.command(c, line, cmd);
        if (rc < 0) {
            failed = true;
            break;
        }
        if (rc > 0)
            break;
        // A switching command at the very start of the run: the operator keeps still.
        if (p.cmds.size() > before && p.cmds.back().Kind == 8 && p.manNo == 0 && startCmd &&
            !startsWith(cmd, "SelectorCtrl=") && !startsWith(cmd, "Debug"))
            DrivMan.Init.OperatorActive = 0;
    }
    if (failed) {
        p.fail();
        return -1;
    }
    cmdsFree(man);
    if (!p.cmds.empty()) {
        man->Cmds = static_cast<tDManCmd *>(malloc(p.cmds.size() * sizeof(tDManCmd)));
        memcpy(man->Cmds, p.cmds.data(), p.cmds.size() * sizeof(tDManCmd));
        man->nCmds = (int)p.cmds.size();
    }
    return 0;
}

int CmdPrep_Log(int manNo, const char *line, char **stored)
{
    std::string_view s = line;
    char letter;
    if (startsWithWord(s, "Log"))
        letter = 'L';
    else if (startsWith(s, "LogWrnS"))
        letter = 'W';
    else if (startsWith(s, "LogErrS"))
        letter = 'E';
    else {
        LogErrF(EC_Init, "Man %d: Unknown Log command '%s'", manNo, line);
        return -1;
    }
    size_t first = s.find('"'), last = s.rfind('"');
    if (first == std::string_view::npos || last == first) {
        LogErrF(EC_Init, "Man %d: Log cmd syntax error", manNo);
        return -1;
    }
    std::string_view text = s.substr(first + 1, last - first - 1);
    if (tooLong(manNo, "Log message", text.size(), kMaxLogText))
        return -1;
    *stored = dupText(letter + std::string(text));
    return 1;
}

int CmdPrep_DVA(int manNo, const char *line, char **stored)
{
    std::vector<std::string> w = splitWords(line);
    if (w.size() >= 2 && startsWith(w[0], "DVArel")) {
        if (tooLong(manNo, "Quantity name", w[1].size(), kMaxQuantName))
            return -1;
        *stored = dupText("c " + w[1]);
        return 1;
    }
    if (w.empty() || w[0] != "DVAwr") {
        LogErrF(EC_Init, "Man %d: Unknown DVA command '%s'", manNo, line);
        return -1;
    }
    if (w.size() < 2) {
        LogErrF(EC_Init, "Man %d: Incomplete DVA command '%s'", manNo, line);
        return -1;
    }
    if (tooLong(manNo, "Quantity name", w[1].size(), kMaxQuantName))
        return -1;
    static const char *const modes[] = {"Abs", "Off", "Fac", "FacOff", "AbsRamp", "OffRamp", "FacRamp", "FacOffRamp"};
    size_t i = 2;
    int mode = 0;
    if (i < w.size() && isalpha((unsigned char)w[i][0])) {
        mode = -1;
        for (int k = 0; k < 8; k++)
            if (w[i] == modes[k])
                mode = k;
        if (mode < 0) {
            LogErrF(EC_Init, "Man %d: Bad DVA mode '%s'", manNo, w[i].c_str());
            return -1;
        }
        i++;
    }
    int duration = 1;
    if (i < w.size() && isalpha((unsigned char)w[i][0]))
        i++;
    if (i < w.size())
        duration = intOf(w[i++].c_str());
    // Words after the duration by mode: value, second value, ramp count.
    static const int nWords[8] = {1, 1, 1, 2, 2, 2, 2, 3};
    double v[3] = {0, 0, 0};
    for (int k = 0; k < nWords[mode]; k++) {
        if (i >= w.size()) {
            LogErrF(EC_Init, "Man %d: Incomplete DVA command '%s'", manNo, line);
            return -1;
        }
        v[k] = atof(w[i++].c_str());
    }
    if (i < w.size() && w[i][0] != '#') {
        LogErrF(EC_Init, "Man %d: Too many arguments for DVA command '%s'", manNo, line);
        return -1;
    }
    double factor = 1, value = 0, ramp = 0;
    switch (mode) {
    case 0:
    case 1: value = v[0]; break;
    case 2:
        factor = v[0];
        value = 0;
        break;
    case 3:
        factor = v[0];
        value = v[1];
        break;
    case 4:
    case 5:
        factor = 0;
        value = v[0];
        ramp = v[1];
        break;
    case 6:
        factor = v[0];
        ramp = v[1];
        break;
    default:
        factor = v[0];
        value = v[1];
        ramp = v[2];
        break;
    }
    char buf[320];
    snprintf(buf, sizeof buf, "w %s %d %d %.15g %.15g %d", w[1].c_str(), mode, duration, factor, value,
             clampToInt(ramp));
    *stored = dupText(buf);
    return 1;
}

int CmdPrep_DStore(int manNo, const char *line, char **stored)
{
    const char *rest = strlen(line) > 6 ? line + 7 : "";
    std::string out;
    if (strncmp(rest, "Save", 4) == 0) {
        double before = 0, after = 1000000;
        sscanf(rest + 4, " %lg %lg", &before, &after);
        if (before == 0 && after == 0)
            return 0;
        if (SimCore.StoreMode == DStoreMode_Off)
            SimCore.StoreMode = DStoreMode_OnTrigger;
        char buf[96];
        snprintf(buf, sizeof buf, "Save %g %g", before, after);
        out = buf;
    } else if (strncmp(rest, "Stop", 4) == 0) {
        out = "Stop";
    } else if (strncmp(rest, "Abort", 5) == 0) {
        out = "Abort";
    } else {
        LogErrF(EC_Init, "Man %d: Unknown command '%s'", manNo, line);
        return -1;
    }
    if (drivMan.DebugMode & DMDebug_Cmd)
        Log("%02d Cmd: '%s'\n", manNo, out.c_str());
    *stored = dupText(out);
    return 1;
}

int CmdHandle_DVA(const char *stored, int manNo)
{
    if (drivMan.DebugMode & DMDebug_Cmd)
        Log("%02d Cmd DVA: '%s'\n", manNo, stored);
    if (stored[0] == 'w') {
        char name[201];
        int mode = 0, duration = 1, ramp = 0;
        double factor = 1, value = 0;
        if (sscanf(stored + 2, "%200s %d %d %lg %lg %d", name, &mode, &duration, &factor, &value, &ramp) < 1)
            return -1;
        return DVA_WriteRequest(name, mode, duration, ramp, factor, value) < 0 ? -1 : 1;
    }
    std::string names = stored + 2;
    size_t at = 0;
    while (at <= names.size()) {
        size_t nl = names.find('\n', at);
        std::string name = names.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
        if (!name.empty())
            DVA_QuantDelete(name.c_str());
        if (nl == std::string::npos)
            break;
        at = nl + 1;
    }
    return 1;
}

int CmdHandle_DStore(const char *stored)
{
    double before = 0, after = 0;
    if (sscanf(stored, "Save %lg %lg", &before, &after) == 2) {
        int rate = DStoreGetRate(SimCore.DStore);
        double perSecond = 1.0 / ((rate > 0 ? rate : 1) * SimCore.DeltaT) + 0.5;
        int hist = clampToInt(before * perSecond), follow = clampToInt(after * perSecond);
        return DStoreSaveBegin(SimCore.DStore, hist > 0 ? hist : 0, follow < -1 ? -1 : follow) < 0 ? -1 : 1;
    }
    if (strcmp(stored, "Stop") == 0)
        DStoreSaveEnd(SimCore.DStore, 0);
    else if (strcmp(stored, "Abort") == 0)
        DStoreSaveEnd(SimCore.DStore, 1);
    return 1;
}

void SetDebugMode(const char *text)
{
    unsigned before = drivMan.DebugMode, flags = 0;
    for (const std::string &w : splitWords(text != nullptr ? text : "")) {
        if (isdigit((unsigned char)w[0]))
            flags |= (unsigned)strtoul(w.c_str(), nullptr, 0);
        else if (w == "Man")
            flags |= DMDebug_Man;
        else if (w == "Cmd")
            flags |= DMDebug_Cmd;
        else if (w == "RoadMarker")
            flags |= DMDebug_RoadMarker;
        else if (w == "ExtInp")
            flags |= DMDebug_ExtInp;
        else if (w[0] == '*')
            flags = 0xffff;
    }
    drivMan.DebugMode = flags;
    if (before != 0 || flags != 0)
        Log("DebugMode 0x%x\n", flags);
}

void SetKl15(int on)
{
    if (DrivMan.OperatorActive)
        DrivMan.OperationState_trg = on ? 3u : 1u;
    else
        DrivMan.Key = on ? 3 : 1;
}

int Str2OperationState(const char *text)
{
    static const char *const names[] = {"absent", "poweroff", "poweracc", "poweron", "drive"};
    if (text == nullptr)
        return 0;
    for (int k = 0; k < 5; k++)
        if (strcmp(text, names[k]) == 0)
            return k;
    if (strncmp(text, "user", 4) == 0 && isdigit((unsigned char)text[4]))
        return clampToInt(5.0 + intOf(text + 4));
    return strcmp(text, "keep") == 0 ? -1 : 0;
}

} // extern "C"

namespace {

void vehicleCmdExec(const char *s)
{
    int flag = 0;
    if (sscanf(s, "Kl15 %d", &flag) == 1) {
        SetKl15(flag);
    } else if (sscanf(s, "Kl50 %d", &flag) == 1) {
        DrivMan.Key = flag ? 4 : 3;
    } else if (strncmp(s, "Key", 3) == 0 && s[3] != '\0') {
        static const char *const pos[] = {"out", "off", "acc", "on", "starter"};
        for (int k = 0; k < 5; k++)
            if (strcmp(s + 4, pos[k]) == 0)
                DrivMan.Key = k;
    } else if (strncmp(s, "VhclOp", 6) == 0 && s[6] != '\0') {
        const char *word = s + 7;
        DrivMan.OperatorActive = strcmp(word, "disable") != 0;
        if (DrivMan.OperatorActive && strcmp(word, "enable") != 0)
            DrivMan.OperationState_trg = (unsigned)Str2OperationState(word);
    } else if (sscanf(s, "Engine %d", &flag) == 1 || sscanf(s, "SST %d", &flag) == 1) {
        DrivMan.SST = flag;
    } else if (sscanf(s, "SCtrl %d", &flag) == 1) {
        DrivMan.SelectorCtrl = flag;
    } else if (strncmp(s, "Debug", 5) == 0) {
        SetDebugMode(s[5] != '\0' ? s + 6 : "");
    }
}

} // namespace

namespace dman {

void cmdsExecute(tDManeuver *m)
{
    for (int i = 0; i < m->nCmds; i++) {
        tDManCmd &c = m->Cmds[i];
        if (c.Done)
            continue;
        if (c.Prog != nullptr) {
            double r = 0;
            int rc = UDF_Eval(c.Prog, &r);
            if (c.Kind == 1) {
                c.Done = rc < 0; // a failing block stops, a working one runs every cycle
                continue;
            }
            if (rc >= 0 && r == 0)
                continue;
        } else if (!((c.tTrigger >= 0 && m->ManTime >= c.tTrigger) || (c.sTrigger >= 0 && m->ManDist >= c.sTrigger))) {
            continue;
        }
        const char *a = c.Arg;
        switch (c.Kind) {
        case 2: cmdLogWrite(a); break;
        case 3:
            if (drivMan.DebugMode & DMDebug_Man)
                Log("%02d Cmd DMjmp %s\n", m->Number, a);
            if (DrivMan_JumpStr(a) < 0)
                LogErrF(EC_Sim, "Man %d: bad jump to %s", m->Number, a);
            break;
        case 4: {
            int mode = intOf(a + 2);
            if (mode == 3 || mode == 5)
                DrivMan.ExtInpMode = 2;
            if (mode == 5)
                ExtInp_File_Restart(SimCore.Time);
            else if (mode == 4)
                DrivMan.ExtInpMode = 3;
            if (drivMan.DebugMode & DMDebug_Cmd)
                Log("%02d Cmd ExtInp: mode=%d\n", m->Number, DrivMan.ExtInpMode);
            break;
        }
        case 5: CmdHandle_DVA(a, m->Number); break;
        case 6: CmdHandle_DStore(a); break;
        case 8: vehicleCmdExec(a); break;
        default: break;
        }
        c.Done = 1;
    }
}

} // namespace dman
