// FMUWiring.cpp — the wiring file's machinery that both slave kinds share: links from the FMU's
// inputs, to the replaced class's outputs and to quantities, carried out every step; the name
// look-up of the run-time expressions built from links; parameter mappings; and the writer of a
// commented template wiring file.
#include "FMUPriv.h"

#include "Log.h"
#include "ParamGet.h"
#include "SimCore.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

const char *orEmpty(const char *s)
{
    return s != nullptr ? s : "";
}

tFMUIFVar *findIFVar(tFMUSlave *slave, const char *name)
{
    for (tFMUIFVar &v : slave->ifVars)
        if (v.name == name)
            return &v;
    return nullptr;
}

// The UDF value type of a dictionary type (UDFType_...), 0 for none.
int udfType(int type)
{
    static const int map[DDType_Count] = {UDFType_Double, UDFType_Float,  UDFType_LLong, UDFType_ULLong,
                                          UDFType_LLong,  UDFType_ULLong, UDFType_Int,   UDFType_UInt,
                                          UDFType_Short,  UDFType_UShort, UDFType_Char,  UDFType_UChar};
    static_assert(sizeof(long) == 8, "long is a 64-bit integer on the platforms built");
    return type >= 0 && type < DDType_Count ? map[type] : 0;
}

// Expression kinds of an interface variable; 40 when it is no variable of the slave.
int ifVarKind(tFMUSlave *slave, const char *name, int assign, void **addr, int *offset, bool *found)
{
    tFMUIFVar *v = findIFVar(slave, name);
    *found = v != nullptr;
    if (v == nullptr)
        return UDFKind_NotFound;
    if (assign && (v->flags & FMUIF_Out) == 0)
        return -2;
    if (v->addr != nullptr) {
        *addr = v->addr;
        return ddict2udf_varptr_type((int)v->type);
    }
    *addr = nullptr;
    *offset = (int)v->offset;
    return ddict2udf_var_bp_type((int)v->type);
}

int fmuVarKind(tFMUSlave *slave, const char *name, int assign, void **addr, int *offset)
{
    tFMUVarSlot *s = fmuSlave_FindSlot(slave, name);
    if (s == nullptr)
        return UDFKind_NotFound;
    if (assign && s->var->role != FMURole_Input)
        return -2;
    *addr = s->valueAddr;
    *offset = 0;
    switch (s->var->type) {
    case FMUType_Real: return UDFKind_Var + UDFType_Double - 1;
    case FMUType_Integer: return UDFKind_Var + UDFType_Int - 1;
    case FMUType_Boolean: return UDFKind_Var + UDFType_Char - 1;
    default: return UDFKind_NotFound;
    }
}

// Compiles expression lines; 0 with the program (null for no lines), or -1 after the compiler's
// report.
int compile(tUDF **program, const std::vector<std::string> &lines, tFMUSlave *slave, const std::string &name)
{
    *program = nullptr;
    if (lines.empty())
        return 0;
    std::vector<char *> ptrs;
    for (const std::string &l : lines)
        ptrs.push_back(const_cast<char *>(l.c_str()));
    ptrs.push_back(nullptr);
    int rc = UDF_CompileX(program, ptrs.data(), name.c_str(), UDF_Lookup_links_to_fmu, slave);
    if (rc < 0 || *program == nullptr) {
        UDF_Free(*program);
        *program = nullptr;
        return -1;
    }
    return 0;
}

} // namespace

int str2linktype(const char *text)
{
    if (text == nullptr || text[0] == '\0')
        return FMULink_Nothing;
    static const struct {
        const char *word;
        int type;
    } words[] = {{"RTExpr", FMULink_RTExpr},     {"IF", FMULink_IFVar},      {"IFVar", FMULink_IFVar},
                 {"FMU", FMULink_FMUVar},        {"FMUVar", FMULink_FMUVar}, {"DDict", FMULink_DDictVar},
                 {"DDictVar", FMULink_DDictVar}, {"Value", FMULink_Value}};
    for (const auto &w : words)
        if (strcmp(text, w.word) == 0)
            return w.type;
    return FMULink_Invalid;
}

char *make_assignment_expr(const char *ns, const char *name, const char *expr)
{
    std::string s = ns != nullptr ? std::string(ns) + "::" + orEmpty(name) : orEmpty(name);
    s += "=(" + std::string(orEmpty(expr)) + ")";
    return strdup(s.c_str());
}

tFMUVarSlot *fmuSlave_FindSlot(tFMUSlave *slave, const char *name)
{
    for (auto &role : slave->slots)
        for (tFMUVarSlot &s : role)
            if (s.var->name == name)
                return &s;
    return nullptr;
}

int setup_link(tFMULink *link, std::vector<std::string> *lines, tFMUSlave *slave, const char *prefix, const char *ns,
               const char *name)
{
    tInfos *w = slave->fmu->wiring;
    const char *inst = slave->instanceName.c_str();
    std::string base = std::string(prefix) + "." + name;
    std::string key = base + ".Link";
    if (InfoKeyKind(w, key.c_str()) != 1) {
        LogErrF(EC_Init, "FMU '%s', missing link entry %s", inst, key.c_str());
        return 1;
    }
    const char *value = nullptr;
    InfoGetStr(&value, w, key.c_str());
    link->slave = slave;
    link->disabled = 0;
    link->type = str2linktype(value);
    link->prefix = prefix;
    link->name = name;
    const char *rel = nullptr;
    if (link->type > FMULink_Nothing) {
        std::string relKey = base + ".Rel";
        if (InfoKeyKind(w, relKey.c_str()) != 1 || InfoGetStr(&rel, w, relKey.c_str()) != 0) {
            LogErrF(EC_Init, "FMU '%s': Missing .pluginfo entry '%s'", inst, relKey.c_str());
            return 1;
        }
    }
    link->factor = iGetDblOpt(w, (base + ".Factor").c_str(), 1);
    link->offset = iGetDblOpt(w, (base + ".Offset").c_str(), 0);

    switch (link->type) {
    case FMULink_Invalid: LogErrF(EC_Init, "FMU '%s', %s.%s: Invalid linktype", inst, prefix, name); return 1;
    case FMULink_Nothing: return 0;
    case FMULink_RTExpr: {
        char *line = make_assignment_expr(ns, name, rel);
        lines->emplace_back(line);
        free(line);
        tUDF *test = nullptr;
        std::string label = std::string("FMU '") + inst + "', " + prefix + "." + name + ".Rel";
        if (compile(&test, {lines->back()}, slave, label) != 0)
            return 1;
        UDF_Free(test);
        return 0;
    }
    case FMULink_IFVar: {
        tFMUIFVar *v = findIFVar(slave, rel);
        if (v == nullptr) {
            LogErrF(EC_Init, "FMU '%s', %s.%s: Invalid IFVar '%s'", inst, prefix, name, rel);
            return 1;
        }
        link->source = v;
        return 0;
    }
    case FMULink_FMUVar: {
        // A String value has no conversion to carry it.
        tFMUVarSlot *s = fmuSlave_FindSlot(slave, rel);
        if (s == nullptr || s->read == nullptr) {
            LogErrF(EC_Init, "FMU '%s', %s.%s: Invalid FMUVar '%s'", inst, prefix, name, rel);
            return 1;
        }
        link->source = s;
        return 0;
    }
    case FMULink_DDictVar: link->source = DDictGetEntryOrFake(rel); return link->source != nullptr ? 0 : 1;
    case FMULink_Value: link->constant = strtod(rel, nullptr); return 0;
    default: return 1;
    }
}

int interpret_links(std::vector<tFMULink> &links, void *record, int kind)
{
    int failed = 0;
    for (tFMULink &l : links) {
        if (l.disabled)
            continue;
        double x = 0;
        switch (l.type) {
        case FMULink_IFVar: {
            auto *v = static_cast<const tFMUIFVar *>(l.source);
            void *at = v->addr != nullptr  ? v->addr
                       : record != nullptr ? static_cast<char *>(record) + v->offset
                                           : nullptr;
            if (at != nullptr)
                x = v->read(at);
            if (v->type == DDType_Double || v->type == DDType_Float)
                x = x * l.factor + l.offset;
            break;
        }
        case FMULink_FMUVar: {
            auto *s = static_cast<const tFMUVarSlot *>(l.source);
            x = s->read(s->valueAddr);
            if (s->var->type == FMUType_Real)
                x = x * l.factor + l.offset;
            break;
        }
        case FMULink_DDictVar: {
            auto *e = static_cast<tDDictEntry *>(l.source);
            if (DDictEntryIsFaked(e)) {
                LogErrF(EC_Init, "FMU '%s', %s.%s: No such source quantity '%s'", l.slave->instanceName.c_str(),
                        l.prefix, l.name.c_str(), e->Name);
                l.disabled = 1;
                failed = 1;
                continue;
            }
            x = e->GetFunc(e->Var);
            if (e->Type == DDType_Double || e->Type == DDType_Float)
                x = x * l.factor + l.offset;
            break;
        }
        case FMULink_Value: x = l.constant; break;
        case FMULink_OSMPInt: x = *static_cast<const int32_t *>(l.source); break;
        default: break;
        }
        switch (kind) {
        case FMULinks_FMUIn: {
            if (l.type == FMULink_RTExpr) {
                l.disabled = 1; // the input program does its work
                break;
            }
            auto *s = static_cast<tFMUVarSlot *>(l.target);
            s->write(s->valueAddr, x);
            break;
        }
        case FMULinks_IFOut: {
            if (l.type == FMULink_RTExpr) {
                l.disabled = 1;
                break;
            }
            auto *v = static_cast<tFMUIFVar *>(l.target);
            void *at = v->addr != nullptr  ? v->addr
                       : record != nullptr ? static_cast<char *>(record) + v->offset
                                           : nullptr;
            if (at != nullptr)
                v->write(at, x);
            break;
        }
        case FMULinks_DDict: {
            if (l.type == FMULink_RTExpr) {
                l.disabled = 1;
                break;
            }
            auto *e = static_cast<tDDictEntry *>(l.target);
            if (DDictEntryIsFaked(e)) {
                LogErrF(EC_Init, "FMU '%s', DDict.%s: No such destination quantity", l.slave->instanceName.c_str(),
                        l.name.c_str());
                l.disabled = 1;
                failed = 1;
                break;
            }
            e->SetFunc(e->Var, x);
            break;
        }
        case FMULinks_OSMPOut: *static_cast<int32_t *>(l.target) = (int32_t)(int64_t)x; break;
        default: break;
        }
    }
    return failed;
}

int ddict2udf_varptr_type(int type)
{
    int t = udfType(type);
    return t != 0 ? UDFKind_Var + t - 1 : UDFKind_NotFound;
}

int ddict2udf_var_bp_type(int type)
{
    int t = udfType(type);
    return t != 0 ? UDFKind_Base + t - 1 : UDFKind_NotFound;
}

int UDF_Lookup_links_to_fmu(void *data, const char *name, int, int assign, void **addr, int *offset)
{
    auto *slave = static_cast<tFMUSlave *>(data);
    if (slave == nullptr || name == nullptr)
        return UDFKind_NotFound;
    bool found = false;
    if (strncmp(name, "IF::", 4) == 0)
        return ifVarKind(slave, name + 4, assign, addr, offset, &found);
    if (strncmp(name, "FMU::", 5) == 0)
        return fmuVarKind(slave, name + 5, assign, addr, offset);
    int kind = ifVarKind(slave, name, assign, addr, offset, &found);
    if (kind != UDFKind_NotFound)
        return kind;
    return fmuVarKind(slave, name, assign, addr, offset);
}

std::vector<tFMUParMapping> parmappings_read(tInfos *wiring, int *found)
{
    std::vector<tFMUParMapping> table;
    char **lines = nullptr;
    *found = 0;
    if (InfoGetTxt(&lines, wiring, "FMU.ParameterMappings") != 0)
        return table;
    *found = 1;
    table.reserve(13);
    for (char **l = lines; *l != nullptr; l++) {
        const char *blank = strchr(*l, ' ');
        if (blank == nullptr) {
            LogWarnF(EC_Init, "FMU ParameterMappings: Invalid line: %s\n", *l);
            continue;
        }
        const char *k = blank;
        while (*k == ' ')
            k++;
        const char *kEnd = k;
        while (*kEnd != '\0' && *kEnd != ' ' && *kEnd != '\t')
            kEnd++;
        table.push_back({std::string(*l, (size_t)(blank - *l)), std::string(k, (size_t)(kEnd - k))});
    }
    free(lines);
    std::sort(table.begin(), table.end(),
              [](const tFMUParMapping &a, const tFMUParMapping &b) { return a.name < b.name; });
    return table;
}

const char *parmappings_map_key(const std::vector<tFMUParMapping> &table, const char *name)
{
    auto it = std::lower_bound(table.begin(), table.end(), name,
                               [](const tFMUParMapping &m, const char *n) { return m.name < n; });
    return it != table.end() && it->name == name ? it->key.c_str() : nullptr;
}

int fmuSlave_SetupLinks(tFMUSlave *slave)
{
    bool failed = false;
    std::vector<std::string> lines;
    const char *inst = slave->instanceName.c_str();
    for (tFMUVarSlot &s : slave->slots[FMURole_Input]) {
        const std::string &n = s.var->name;
        // One of a buffer's three variables; another input named like them needs its link.
        bool osmpBuffer = n.rfind("OSMPSensorDataIn", 0) == 0 && fmuOSMP_BufferPart(n) >= 0;
        // String inputs take their values from parameters only: no link carries a text.
        if (osmpBuffer || s.read == nullptr)
            continue;
        tFMULink link;
        if (setup_link(&link, &lines, slave, "FMUIn", "FMU", n.c_str()) != 0) {
            failed = true;
            if (link.type != FMULink_Invalid && link.type != FMULink_Nothing)
                continue;
        }
        if (link.type == FMULink_Invalid || link.type == FMULink_Nothing) {
            LogErrF(EC_Init, "FMU '%s', input '%s' not connected", inst, n.c_str());
            failed = true;
            continue;
        }
        link.target = &s;
        slave->inLinks.push_back(std::move(link));
    }
    if (compile(&slave->inProg, lines, slave, std::string("FMU '") + inst + "', InputUDF") != 0)
        failed = true;
    lines.clear();

    for (tFMUIFVar &v : slave->ifVars) {
        if ((v.flags & FMUIF_Out) == 0)
            continue;
        tFMULink link;
        if (setup_link(&link, &lines, slave, "IFOut", "IF", v.name.c_str()) != 0) {
            failed = true;
            continue;
        }
        if (link.type == FMULink_Nothing)
            continue;
        link.target = &v;
        slave->outLinks.push_back(std::move(link));
    }
    char **names = nullptr;
    if (InfoGetTxt(&names, slave->fmu->wiring, "DDict.Links") == 0) {
        for (char **n = names; *n != nullptr; n++) {
            if ((*n)[0] == '\0')
                continue;
            tFMULink link;
            if (setup_link(&link, &lines, slave, "DDict", nullptr, *n) != 0) {
                failed = true;
                continue;
            }
            if (link.type == FMULink_Nothing)
                continue;
            link.target = DDictGetEntryOrFake(*n);
            slave->ddLinks.push_back(std::move(link));
        }
        free(names);
    }

    // OSMP buffers: the connected input's address halves and size into the FMU's inputs, the
    // FMU's outputs into the connected output's.
    tFMU_OSMP *osmp = slave->fmu->osmp;
    if (!failed && osmp != nullptr) {
        for (tFMUVarSlot &s : slave->slots[FMURole_Input]) {
            const std::string &n = s.var->name;
            const long i = fmuOSMP_BufferIndex(n);
            const int k = fmuOSMP_BufferPart(n);
            if (n.rfind("OSMPSensorDataIn", 0) != 0 || k < 0 || (size_t)i >= osmp->inputs.size() ||
                osmp->inputs[(size_t)i] == nullptr || s.write == nullptr)
                continue;
            tFMU_OSMPInput *in = osmp->inputs[(size_t)i];
            tFMULink link;
            link.slave = slave;
            link.type = FMULink_OSMPInt;
            link.prefix = "FMUIn";
            link.name = n;
            link.target = &s;
            link.source = k == 2 ? static_cast<void *>(&in->size) : static_cast<void *>(&in->half[k]);
            slave->inLinks.push_back(std::move(link));
        }
        for (tFMUVarSlot &s : slave->slots[FMURole_Output]) {
            const std::string &n = s.var->name;
            const long i = fmuOSMP_BufferIndex(n);
            const int k = fmuOSMP_BufferPart(n);
            if (n.rfind("OSMPSensorDataOut", 0) != 0 || k < 0 || (size_t)i >= osmp->outputs.size() ||
                osmp->outputs[(size_t)i] == nullptr || s.read == nullptr)
                continue;
            tFMU_OSMPOutput *out = osmp->outputs[(size_t)i];
            tFMULink link;
            link.slave = slave;
            link.type = FMULink_FMUVar;
            link.prefix = "OSMP";
            link.name = n;
            link.source = &s;
            link.target = k == 2 ? static_cast<void *>(&out->size) : static_cast<void *>(&out->half[k]);
            slave->osmpOutLinks.push_back(std::move(link));
        }
    }
    if (compile(&slave->outProg, lines, slave, std::string("FMU '") + inst + "', OutputUDF") != 0)
        failed = true;
    return failed ? -1 : 0;
}

int write_pluginfo_template(tFMU *fmu)
{
    const char *C = Model_Class2Str(fmu->modelClass);
    tFMUProxy *proxy = FMU_GetProxy((int)fmu->modelClass);
    static const std::vector<tFMUIFVar> none;
    const std::vector<tFMUIFVar> &IF = proxy != nullptr ? proxy->vars : none;
    tInfos *inf = InfoNew();
    auto line = [&](const std::string &text) { InfoAddLineBehind(inf, nullptr, text.c_str()); };
    auto key = [&](const std::string &k, const std::string &v) { InfoSetStr(inf, k.c_str(), v.c_str()); };
    auto flagText = [](unsigned flags) {
        std::string t = "(";
        if (flags & FMUIF_In)
            t += " in";
        if (flags & FMUIF_Out)
            t += " out";
        if (flags & FMUIF_Param)
            t += " param";
        return t + " )";
    };
    auto listLine = [&](const std::string &flags, const std::string &name) {
        char buf[FMU_MaxNameLength + 64];
        snprintf(buf, sizeof buf, "#\t\t%-12s\t%s", flags.c_str(), name.c_str());
        line(buf);
    };

    line("");
    key("FileIdent", "Velmotra-PlugInfo 1");
    line("");
    key("Modelclass", C);
    line("");
    key("FMU.Name", fmu->name);
    key("FMU.GUID", fmu->guid);
    line("");
    for (const char *k : {"FMU.Inputs.ShowInDDict", "FMU.Outputs.ShowInDDict", "FMU.MakePluginfo", "FMU.DebugLogging"})
        key(k, "no");
    key("FMU.InitParamStartValues", "yes");
    line("");
    line("");
    line("### Signal wiring (see HOWTO section below!) ###################################");
    line("");
    line("### Signals to FMU");
    for (const tFMUVar &v : fmu->vars)
        if (v.role == FMURole_Input) {
            line("");
            key("FMUIn." + v.name + ".Link", "");
            key("FMUIn." + v.name + ".Rel", "");
        }
    line("");
    line("");
    line("### Signals to <ModelClass> subsystem");
    line("");
    for (const tFMUIFVar &v : IF)
        if (v.flags & FMUIF_Out) {
            key("IFOut." + v.name + ".Link", "");
            key("IFOut." + v.name + ".Rel", "");
            line("");
        }
    line("");
    line("### Signals to Velmotra");
    line("");
    const char *noLines[] = {nullptr};
    InfoSetTxt(inf, "DDict.Links", noLines);
    line("#\tThisQuantity");
    line("#\tAnotherQuantity");
    line("#\tetc.");
    line("");
    key("DDict.ThisQuantity.Link", "");
    key("DDict.ThisQuantity.Rel", "");
    line("");
    key("DDict.AnotherQuantity.Link", "");
    key("DDict.AnotherQuantity.Rel", "");
    line("");
    line("");
    std::string c = C;
    for (const std::string &l :
         std::vector<std::string>{"### HOWTO ######################################################################",
                                  "",
                                  "# General remarks:",
                                  "# - For every FMU input variable a link info must be provided",
                                  "#   (FMUIn.* entries)",
                                  "# - For every " + c + " interface output a link info must be provided",
                                  "#   (IFOut.* entries)",
                                  "# - Only " + c + " interface outputs may remain unconnected",
                                  "#   (linked to \"nothing\", see below)",
                                  "# - Optionally data dictionary variables (quantities) may be updated",
                                  "#   in various ways each cycle by providing a link info",
                                  "#   (DDict.* entries)",
                                  "",
                                  "# Link info syntax:",
                                  "",
                                  "# - Link signal <name> to \"nothing\", i.e. don't connect:",
                                  "#\t*.<name>.Link =",
                                  "",
                                  "# - Link signal <name> to constant value:",
                                  "#\t*.<name>.Link = Value",
                                  "#\t*.<name>.Rel = 42",
                                  "",
                                  "# - Link signal <name> to DataDictionary variable (quantity):",
                                  "#\t*.<name>.Link = DDictVar",
                                  "#\t*.<name>.Rel = Vehicle.v",
                                  "",
                                  "# - Link signal <name> to " + c + " interface variable:",
                                  "#\t*.<name>.Link = IFVar",
                                  "#\t*.<name>.Rel = <any signal name from the list below>",
                                  "#"})
        line(l);
    for (const tFMUIFVar &v : IF)
        listLine(flagText(v.flags), v.name);
    line("");
    for (const char *l : {"# - Link signal <name> to FMU variable:", "#\t*.<name>.Link = FMUVar",
                          "#\t*.<name>.Rel = <any signal name from the list below>", "#"})
        line(l);
    for (const tFMUVar &v : fmu->vars) {
        const char *f = v.role == FMURole_Input    ? "( in )"
                        : v.role == FMURole_Output ? "( out )"
                        : v.role == FMURole_Approx ? "( param )"
                                                   : nullptr;
        if (f != nullptr)
            listLine(f, v.name);
    }
    line("");
    const std::string first = fmu->vars.empty() ? "ThatVar" : fmu->vars.front().name;
    const std::string firstIF = IF.empty() ? "ThisVar" : IF.front().name;
    for (const std::string &l : std::vector<std::string>{
             "# - Link signal <name> to Real-Time Expression <expr>, e.g. Vehicle.v/2:",
             "#\tFMUIn.<name>.Link = RTExpr", "#\tFMUIn.<name>.Rel = <expr>", "#",
             "#   Apart from references to any quantity, <expr> may also contain",
             "#   - references to any FMU variable, e.g. " + first + " or FMU::" + first,
             "#   - references to any " + c + " interface variable, e.g. " + firstIF + " or IF::" + firstIF, ""})
        line(l);

    std::string path = fmu->wiringPath + ".tpl";
    int rc = InfoWrite(inf, path.c_str());
    InfoDelete(inf);
    if (rc == 0)
        LogErrF(EC_Init, "'%s' created successfully, aborting simulation\n", path.c_str());
    else
        LogErrF(EC_Init, "Failed to write file '%s': %s", path.c_str(), InfoStrError());
    return rc;
}
