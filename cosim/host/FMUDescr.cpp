// FMUDescr.cpp — the reader of an FMU's "modelDescription.xml": FMI version and co-simulation
// type, identifiers, the ScalarVariables with their causality, variability, initial, type and start
// value and the role the host gives them, and the OSI sensor-model packaging annotation with the
// buffers the wiring file connects. The file comes from outside: every count and length is bounded.
#include "FMUPriv.h"

#include "Log.h"
#include "ParamGet.h"

#include <mxml.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace {

// The type elements of a model variable, in the order of the FMUType_ codes (from 1).
const char *const kTypeNames[] = {"Real", "Integer", "Boolean", "String", "Enumeration"};

// The OSI sensor-model packaging annotation: its tool name and XML namespace.
const char *const kOSMPTool = "net.pmsf.osmp";
const char *const kOSMPNamespace = "http://xsd.pmsf.net/OSISensorModelPackaging";

// Mini-XML hands its parse messages to this callback. It only logs them; the failure itself
// reaches fmuDescr_Read as a null result of mxmlLoadFile. A null message is replaced by an empty
// text because it goes to a %s.
extern "C" void xmlError(const char *message)
{
    LogErrF(EC_Init, "FMU: '%s'", message != nullptr ? message : "");
}

// The direct child element of that name.
mxml_node_t *child(mxml_node_t *node, const char *name)
{
    // MXML_DESCEND_FIRST keeps the search to the first level below node, so an element of the same
    // name deeper down is not found. A null node gives null, which lets callers chain lookups and
    // test just the last result.
    return node != nullptr ? mxmlFindElement(node, node, name, nullptr, nullptr, MXML_DESCEND_FIRST) : nullptr;
}

// Steps down one level per name. A name not found turns n into null, which child() passes on, so
// the walk ends in null however many names follow.
mxml_node_t *path(mxml_node_t *top, std::initializer_list<const char *> names)
{
    mxml_node_t *n = top;
    for (const char *name : names)
        n = child(n, name);
    return n;
}

// The state of one read. fmi2 must be set from the fmiVersion attribute before variable() runs,
// since it selects the code tables and rules. file points into the tFMU's own description path,
// which therefore must not change while a Reader is in use.
struct Reader {
    tFMU *fmu;
    const char *file; // description path, for messages
    bool fmi2 = false;
    bool failed = false;

    // The text returned belongs to the XML node and lives as long as the tree. An attribute that
    // is present but empty gives "" and counts as found; callers have to test for null themselves.
    const char *required(mxml_node_t *node, const char *attr, const std::string &where)
    {
        const char *v = mxmlElementGetAttr(node, attr);
        if (v == nullptr) {
            LogErrF(EC_Init, "%s: Missing attribute '%s'", where.c_str(), attr);
            failed = true;
        }
        return v;
    }

    // Turns an attribute's text into a number: first plus its position in names, which must end
    // with a null pointer. With first = 5, "discrete" at position 3 of the FMI 2.0 variabilities
    // gives 8. An absent attribute is no error and gives missing. On an unknown word *out is left
    // as it was.
    bool code(const char *value, const char *const *names, unsigned first, unsigned missing, unsigned *out,
              const char *what, const std::string &where)
    {
        if (value == nullptr) {
            *out = missing;
            return true;
        }
        for (unsigned i = 0; names[i] != nullptr; i++)
            if (strcmp(value, names[i]) == 0) {
                *out = first + i;
                return true;
            }
        LogErrF(EC_Init, "%s: Invalid %s '%s'", where.c_str(), what, value);
        failed = true;
        return false;
    }

    bool variable(mxml_node_t *sv);
    bool osmp(mxml_node_t *root);

    // The input table is indexed by the buffer number itself, and a non-null entry marks a
    // connection. fmu->osmp is dereferenced untested, so call this after a successful
    // FMU_Connect_OSMP; n must not be negative, because the cast would turn it into a huge index.
    bool connectedAsInput(long n) const
    {
        const auto &in = fmu->osmp->inputs;
        return (size_t)n < in.size() && in[(size_t)n] != nullptr;
    }

    // The FMU declares buffer n among its inputs (or its outputs).
    bool hasBuffer(long n, bool input) const
    {
        // A single variable of part 0 is enough to prove the buffer, as osmp() has by then refused
        // an FMU whose .base.lo variable lacks its .base.hi or .size.
        const char *head = input ? "OSMPSensorDataIn" : "OSMPSensorDataOut";
        const unsigned role = input ? FMURole_Input : FMURole_Output;
        for (const tFMUVar &v : fmu->vars)
            if (v.role == role && v.name.rfind(head, 0) == 0 && fmuOSMP_BufferPart(v.name) == 0 &&
                fmuOSMP_BufferIndex(v.name) == n)
                return true;
        return false;
    }
};

// These values have to follow the order of the FMI 2.0 word tables in Reader::variable, which
// number causality and variability from 5 and initial from 1: "parameter" is 5, "local" 9,
// "constant" 5, "continuous" 9, "exact" 1. Reordering one side alone would silently change roles.
enum { C2_Parameter = 5, C2_CalcParameter, C2_Input, C2_Output, C2_Local, C2_Independent };
enum { V2_Constant = 5, V2_Fixed, V2_Tunable, V2_Discrete, V2_Continuous };
enum { I_None = 0, I_Exact = 1, I_Approx = 2, I_Calculated = 3 };

// Stands in for an absent 'initial' attribute. Inputs and independent variables get I_None, the
// one value that initialAllowed accepts for them. A parameter becomes I_Exact, which in turn makes
// its start value mandatory in variable().
unsigned defaultInitial(unsigned c, unsigned v)
{
    if (c == C2_Parameter)
        return I_Exact;
    if (c == C2_CalcParameter)
        return I_Calculated;
    if (c == C2_Output || c == C2_Local)
        return v == V2_Constant ? I_Exact : I_Calculated;
    return I_None;
}

// Local variables fall to the default and may have any variability. A variable that gives neither
// attribute arrives here as local and continuous, 9 and 9, and passes; an input declared "fixed"
// is refused.
bool combinationAllowed(unsigned c, unsigned v)
{
    switch (c) {
    case C2_Parameter:
    case C2_CalcParameter: return v == V2_Fixed || v == V2_Tunable;
    case C2_Input: return v == V2_Discrete || v == V2_Continuous;
    case C2_Output: return v != V2_Fixed && v != V2_Tunable;
    case C2_Independent: return v == V2_Continuous;
    default: return true;
    }
}

// Judges a defaulted value as well as one written in the file. For an input or an independent
// variable a written 'initial' is refused whatever its word, since the words give 1 to 3 and just
// I_None, 0, is accepted.
bool initialAllowed(unsigned c, unsigned v, unsigned i)
{
    switch (c) {
    case C2_Parameter: return i == I_Exact;
    case C2_CalcParameter: return i == I_Approx || i == I_Calculated;
    case C2_Input:
    case C2_Independent: return i == I_None;
    case C2_Output: return v == V2_Constant ? i == I_Exact : i != I_None;
    default: // local
        if (v == V2_Constant)
            return i == I_Exact;
        if (v == V2_Fixed || v == V2_Tunable)
            return i == I_Approx || i == I_Calculated;
        return i != I_None;
    }
}

// The order of the tests matters: a discrete or continuous output is taken as an output before its
// initial is looked at, so one with "approx" does not become FMURole_Approx. A local continuous
// variable with the default "calculated" matches no test and gets FMURole_None.
unsigned role2(unsigned c, unsigned v, unsigned i)
{
    bool moving = v == V2_Discrete || v == V2_Continuous;
    if (c == C2_Input && moving)
        return FMURole_Input;
    if (c == C2_Output && (moving || (v == V2_Constant && i == I_Exact)))
        return FMURole_Output;
    if (c == C2_Parameter && v == V2_Tunable && i == I_Exact)
        return FMURole_Tunable;
    if (c == C2_Parameter && v == V2_Fixed && i == I_Exact)
        return FMURole_Exact;
    if (c == C2_Local && moving && i == I_Exact)
        return FMURole_Exact;
    if (i == I_Approx && (c == C2_CalcParameter || (c == C2_Local && v != V2_Constant)))
        return FMURole_Approx;
    return FMURole_None;
}

// The numbers are positions, from 1, in the FMI 1.0 tables of Reader::variable: causality input 1,
// output 2, internal 3; variability parameter 2. An internal parameter thus becomes
// FMURole_Approx, while a variable with neither attribute, 3 and 4, gets no role.
unsigned role1(unsigned c, unsigned v)
{
    if (c == 1)
        return FMURole_Input;
    if (c == 2)
        return FMURole_Output;
    if (c == 3 && v == 2)
        return FMURole_Approx;
    return FMURole_None;
}

// An unsigned decimal number of at most 32 bits, nothing else.
bool parseValueRef(const char *text, unsigned *out)
{
    // strtoull would skip leading blanks and accept a sign, turning "-1" into a huge positive
    // number. Asking for a digit first rules out both, and the empty text too.
    if (text == nullptr || *text < '0' || *text > '9')
        return false;
    errno = 0;
    char *end = nullptr;
    unsigned long long v = strtoull(text, &end, 10);
    // errno catches a number beyond unsigned long long, *end a tail as in "12a", and the last test
    // what no longer fits 32 bits: 4294967295 passes, 4294967296 does not.
    if (errno != 0 || *end != '\0' || v > UINT_MAX)
        return false;
    *out = (unsigned)v;
    return true;
}

// Builds the variable in a local and appends it as the last step, so a refused one leaves
// fmu->vars unchanged. The caller gives up the whole description on the first false.
bool Reader::variable(mxml_node_t *sv)
{
    const char *nameAttr = mxmlElementGetAttr(sv, "name");
    // Put together before the attribute is known to exist, so that the message about a missing
    // name already has its place text; the name is then shown as empty.
    std::string where = std::string(file) + ", ScalarVariable '" + (nameAttr != nullptr ? nameAttr : "") + "'";
    const char *name = required(sv, "name", where);
    const char *vr = required(sv, "valueReference", where);
    if (name == nullptr || vr == nullptr)
        return false;
    // Too long a name is refused, not cut as description and unit are: the uniqueness check and
    // the buffer search both rely on the full name. The message gives the file alone, because
    // where contains that long name.
    if (strlen(name) > FMU_MaxNameLength) {
        LogErrF(EC_Init, "%s: Name longer than %d characters", file, (int)FMU_MaxNameLength);
        failed = true;
        return false;
    }
    tFMUVar v;
    v.name = name;
    // Shown as its quantity's meaning: a line of text, not a page.
    if (const char *d = mxmlElementGetAttr(sv, "description"))
        v.description.assign(d, strnlen(d, 200));
    if (!parseValueRef(vr, &v.valueRef)) {
        LogErrF(EC_Init, "%s: Invalid valueReference '%s'", where.c_str(), vr);
        failed = true;
        return false;
    }
    const char *variability = mxmlElementGetAttr(sv, "variability");
    const char *causality = mxmlElementGetAttr(sv, "causality");
    if (fmi2) {
        static const char *const vars[] = {"constant", "fixed", "tunable", "discrete", "continuous", nullptr};
        static const char *const caus[] = {"parameter", "calculatedParameter", "input", "output",
                                           "local",     "independent",         nullptr};
        // Absent attributes take the FMI 2.0 defaults, both numbered 9 in their own tables:
        // "continuous" for variability and "local" for causality.
        if (!code(variability, vars, 5, 9, &v.variability, "variability", where) ||
            !code(causality, caus, 5, 9, &v.causality, "causality", where))
            return false;
        if (!combinationAllowed(v.causality, v.variability)) {
            LogErrF(EC_Init, "ScalarVariable '%s' has invalid combination of causality and variability\n", name);
            failed = true;
            return false;
        }
        static const char *const inits[] = {"exact", "approx", "calculated", nullptr};
        const char *initial = mxmlElementGetAttr(sv, "initial");
        if (initial == nullptr)
            v.initial = defaultInitial(v.causality, v.variability);
        else if (!code(initial, inits, 1, 0, &v.initial, "initial", where))
            return false;
        if (!initialAllowed(v.causality, v.variability, v.initial)) {
            LogErrF(EC_Init, "ScalarVariable '%s' has invalid 'initial' value\n", name);
            failed = true;
            return false;
        }
        v.role = role2(v.causality, v.variability, v.initial);
    } else {
        // FMI 1.0 has its own words, numbered from 1, so these codes must not be compared with the
        // C2_ and V2_ values. Absent attributes give 4, "continuous", and 3, "internal".
        static const char *const vars[] = {"constant", "parameter", "discrete", "continuous", nullptr};
        static const char *const caus[] = {"input", "output", "internal", "none", nullptr};
        if (!code(variability, vars, 1, 4, &v.variability, "variability", where) ||
            !code(causality, caus, 1, 3, &v.causality, "causality", where))
            return false;
        v.role = role1(v.causality, v.variability);
    }

    mxml_node_t *typeNode = nullptr;
    // Tries the names in table order and stops at the first element found. t + 1 is then the
    // FMUType_ code, so "Boolean" at position 2 gives 3.
    for (int t = 0; t < 5 && typeNode == nullptr; t++)
        if ((typeNode = child(sv, kTypeNames[t])) != nullptr)
            v.type = t + 1;
    if (typeNode == nullptr) {
        LogErrF(EC_Init, "%s: Unknown/missing type element", where.c_str());
        failed = true;
        return false;
    }
    if (const char *start = mxmlElementGetAttr(typeNode, "start")) {
        // Keeps a start value of 0 or an empty text apart from no start value at all.
        v.hasStart = 1;
        switch (v.type) {
        case FMUType_Real: v.start = strtod(start, nullptr); break;
        case FMUType_Integer:
        case FMUType_Enumeration: v.start = (double)strtol(start, nullptr, 10); break;
        case FMUType_Boolean:
            // Accepts both spellings of a boolean: "true" gives 1, "1" gives 1 through strtol, and
            // "false" gives 0 because strtol finds no digits in it.
            v.start = strstr(start, "true") != nullptr ? 1 : (strtol(start, nullptr, 10) != 0 ? 1 : 0);
            break;
        default:
            // String is the one type left for the default. Its start is kept as text, and an
            // overlong one is refused.
            if (strlen(start) > FMU_MaxStartTextLength) {
                LogErrF(EC_Init, "%s: Start value longer than %d characters", where.c_str(),
                        (int)FMU_MaxStartTextLength);
                failed = true;
                return false;
            }
            v.startText = start;
            break;
        }
    }
    // Must come after the default for 'initial' is filled in: a parameter that names no 'initial'
    // is I_Exact by now and needs a start value too. FMI 1.0 variables are not held to this.
    if (fmi2 && !v.hasStart && (v.causality == C2_Input || v.initial == I_Exact || v.initial == I_Approx)) {
        LogErrF(EC_Init, "%s: Missing start value", where.c_str());
        failed = true;
        return false;
    }
    if (fmi2 && v.type == FMUType_Real)
        if (const char *unit = mxmlElementGetAttr(typeNode, "unit")) {
            v.unit = std::string(unit).substr(0, FMU_MaxNameLength);
            v.hasUnit = true;
        }
    fmu->vars.push_back(std::move(v));
    return true;
}

// The size test has to come first; with a name shorter than the tail, the unsigned subtraction
// would wrap around.
bool endsWith(const std::string &s, const char *tail)
{
    size_t n = strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// Needs fmu->vars complete, as it checks the buffers against them. True also means that there is
// no packaging to deal with; false means that the FMU declares it but cannot be used with it, or
// that the wiring does not fit, and ends the read.
bool Reader::osmp(mxml_node_t *root)
{
    const char *N = fmu->name.c_str();
    // The annotations may hold one tool's element after another's (FMI allows any number): the
    // packaging's is looked for among them all.
    mxml_node_t *annotations = child(root, "VendorAnnotations");
    mxml_node_t *tool = nullptr;
    // The first Tool is looked up as a direct child, the following ones with MXML_NO_DESCEND among
    // its siblings. Without annotations, child() returns null and the loop is not entered.
    for (mxml_node_t *t = child(annotations, "Tool"); t != nullptr && tool == nullptr;
         t = mxmlFindElement(t, annotations, "Tool", nullptr, nullptr, MXML_NO_DESCEND)) {
        const char *toolName = mxmlElementGetAttr(t, "name");
        if (toolName == nullptr)
            LogErrF(EC_Init, "%s: Missing attribute '%s'", file, "name");
        else if (strcmp(toolName, kOSMPTool) == 0)
            tool = t;
    }
    if (tool == nullptr)
        return true;
    // Mini-XML does not resolve namespaces: "xmlns:osmp" is read as a plain attribute and
    // "osmp:osmp" below as a literal element name, so the prefix has to be exactly osmp.
    const char *ns = mxmlElementGetAttr(tool, "xmlns:osmp");
    if (ns == nullptr) {
        LogErrF(EC_Init, "%s: Missing attribute '%s'", file, "xmlns:osmp");
        return true;
    }
    if (strcmp(ns, kOSMPNamespace) != 0)
        return true;

    // With the namespace matched, the FMU claims the packaging. From here on a mismatch returns
    // false, where the tests above still let the FMU load without it.
    mxml_node_t *annot = child(tool, "osmp:osmp");
    if (annot == nullptr) {
        LogErrF(EC_Init, "FMU '%s': Missing element 'fmiModelDescription/VendorAnnotations/Tool/osmp:osmp'", N);
        return false;
    }
    const char *version = mxmlElementGetAttr(annot, "version");
    if (version == nullptr) {
        LogErrF(EC_Init, "FMU '%s': Element 'osmp:osmp': Missing attribute 'version'", N);
        return false;
    }
    if (strcmp(version, "0.3.0") != 0) {
        LogErrF(EC_Init, "FMU '%s': FMU has to be conformant to osmp version 0.3.0", N);
        return false;
    }
    const char *osi = mxmlElementGetAttr(annot, "osi-version");
    if (osi == nullptr) {
        LogErrF(EC_Init, "FMU '%s': Element 'osmp:osmp': Missing attribute 'osi-version'", N);
        return false;
    }
    if (strcmp(osi, "2.2.0") != 0) {
        LogErrF(EC_Init, "FMU '%s': FMU has to be conformant to OSI version 2.2.0", N);
        return false;
    }

    // Collects the result over all variables, so that one run logs each wrong type and each absent
    // .base.hi or .size before the read is given up.
    bool ok = true;
    for (const tFMUVar &v : fmu->vars) {
        const char *head = v.role == FMURole_Input    ? "OSMPSensorDataIn"
                           : v.role == FMURole_Output ? "OSMPSensorDataOut"
                                                      : nullptr;
        // rfind with position 0 tests whether the name starts with head. Variables in other roles,
        // or whose name is no buffer part, are left alone here.
        if (head == nullptr || v.name.rfind(head, 0) != 0 || fmuOSMP_BufferPart(v.name) < 0)
            continue;
        // The halves of an address and a size: another type cannot carry them.
        if (v.type != FMUType_Integer) {
            LogErrF(EC_Init, "FMU '%s': OSMP buffer variable '%s' is declared %s; it must be an Integer", N,
                    v.name.c_str(), v.type >= 1 && v.type <= 5 ? kTypeNames[v.type - 1] : "of no type");
            ok = false;
        }
        if (!endsWith(v.name, ".base.lo"))
            continue;
        // Each .base.lo stands for its buffer. "OSMPSensorDataIn[1].base.lo" gives the prefix
        // "OSMPSensorDataIn[1]", and the inner loop then looks for ".base.hi" and ".size" among
        // the variables of the same role whose names contain it.
        std::string prefix = v.name.substr(0, v.name.size() - strlen(".base.lo"));
        bool hi = false, size = false;
        for (const tFMUVar &w : fmu->vars)
            if (w.role == v.role && w.name.find(prefix) != std::string::npos) {
                hi = hi || endsWith(w.name, ".base.hi");
                size = size || endsWith(w.name, ".size");
            }
        if (!hi)
            LogErrF(EC_Init, "FMU '%s': missing variable %s.base.hi", N, prefix.c_str());
        if (!size)
            LogErrF(EC_Init, "FMU '%s': missing variable %s.size", N, prefix.c_str());
        ok = ok && hi && size;
    }
    if (!ok)
        return false;
    if (_FMUDebug)
        Log("FMU: Recognized FMI2.0 OSI/OSMP extension for FMU '%s'\n", N);

    // A missing list connects nothing: the FMU then sees empty buffers.
    for (const char *listKey : {"OSMP.Inputs", "OSMP.Outputs"}) {
        char **ids = nullptr;
        if (InfoGetTxt(&ids, fmu->wiring, listKey) != 0)
            continue;
        // ok is part of the condition, in place of a return from the body, so that free(ids) below
        // is still reached after an error. Once ok is false, the entries of the second list are
        // skipped as well.
        for (char **id = ids; ok && *id != nullptr; id++) {
            if ((*id)[0] == '\0')
                continue;
            std::string key = std::string(*id) + ".Index";
            const char *value = iGetStr(fmu->wiring, key.c_str());
            // An entry without an Index key stays unconnected and is no error.
            if (value == nullptr)
                continue;
            char *end = nullptr;
            // strtol sets errno on overflow but does not clear it, so a value left by an earlier
            // call would make a good index look invalid.
            errno = 0;
            const long index = strtol(value, &end, 10);
            // Refuses text without a number, a tail as in "2x", an overflow and an index outside 1
            // to FMU_MaxOSMPIndex. The casts to int and size_t further on rely on that range.
            if (end == value || *end != '\0' || errno != 0 || index < 1 || index > FMU_MaxOSMPIndex) {
                LogErrF(EC_Init, "%s.pluginfo: Key '%s' has invalid value '%s'", N, key.c_str(), value);
                ok = false;
            } else if (FMU_Connect_OSMP(&fmu->osmp, *id, (int)index) != 0) {
                ok = false;
            } else if (const bool in = connectedAsInput(index); !hasBuffer(index, in)) {
                // Wired to a buffer the FMU does not have, the model would never see a message.
                LogErrF(EC_Init, "%s.pluginfo: Key '%s' = %ld: the FMU has no OSMP %s buffer %ld (%s[%ld].base.lo)", N,
                        key.c_str(), index, in ? "input" : "output", index,
                        in ? "OSMPSensorDataIn" : "OSMPSensorDataOut", index);
                ok = false;
            }
        }
        free(ids);
    }
    return ok;
}

} // namespace

// To be called before fmuDescr_Read if Mini-XML's own messages are to reach the log. Without it a
// malformed file is still refused, but the parser's reason goes to stderr.
void fmuDescr_InstallErrorHandler(void)
{
    mxmlSetErrorCallback(xmlError);
}

// Returns 0 on success and -1 after logging an error. name, descrPath and wiring must be set
// beforehand. fp is read but not closed here. After -1 the tFMU may be partly filled, for example
// with a version and some variables, and must not be used as a valid description.
int fmuDescr_Read(tFMU *fmu, FILE *fp)
{
    const char *file = fmu->descrPath.c_str();
    struct stat st {};
    // Tested before loading, as Mini-XML builds the whole file as a tree in memory. A file of
    // exactly the limit passes; the shift by 20 turns bytes into MB for the message.
    if (fstat(fileno(fp), &st) == 0 && st.st_size > FMU_MaxDescriptionBytes) {
        LogErrF(EC_Init, "%s: Larger than %d MB", file, FMU_MaxDescriptionBytes >> 20);
        return -1;
    }
    // Loaded below a declaration node of our own, which a failed load leaves to us to free: the
    // search paths start above the root element whether or not the file has its declaration.
    mxml_node_t *tree = mxmlNewXML("1.0");
    // Frees the tree on every return below. Attribute texts such as version, guid and ident point
    // into it, so whatever outlives this function must hold its own copy.
    struct TreeGuard {
        mxml_node_t *t;
        ~TreeGuard() { mxmlDelete(t); }
    } guard{tree};
    if (mxmlLoadFile(tree, fp, MXML_TEXT_CALLBACK) == nullptr) {
        LogErrF(EC_Init, "%s: Failed to read XML data", file);
        return -1;
    }
    // Found directly below our node, the root has no declaration of its own in the file, hence the
    // debug message. Otherwise the file's declaration lies in between and the loop below looks one
    // level deeper.
    mxml_node_t *root = child(tree, "fmiModelDescription");
    if (root != nullptr && _FMUDebug)
        Log("FMU: %s: modelDescription.xml lacks XML declaration (<?xml ...>)\n", file);
    for (mxml_node_t *n = mxmlGetFirstChild(tree); root == nullptr && n != nullptr; n = mxmlGetNextSibling(n)) {
        // Mini-XML keeps a whole declaration as the element name, such as ?xml version="1.0", so
        // only its first four characters are compared. Text and other node types have no element
        // name and are passed over.
        const char *e = mxmlGetType(n) == MXML_ELEMENT ? mxmlGetElement(n) : nullptr;
        if (e != nullptr && strncmp(e, "?xml", 4) == 0)
            root = child(n, "fmiModelDescription");
    }
    Reader r{fmu, file};
    if (root == nullptr) {
        LogErrF(EC_Init, "%s: Missing fmiModelDescription element", file);
        return -1;
    }
    const char *version = r.required(root, "fmiVersion", file);
    if (version == nullptr)
        return -1;
    mxml_node_t *cosim = nullptr;
    if (strcmp(version, "1.0") == 0) {
        if (path(root, {"Implementation", "CoSimulation_StandAlone"}) == nullptr) {
            LogErrF(EC_Init, "%s: Not an FMU of type 'CoSimulation_StandAlone'", file);
            return -1;
        }
    } else if (strcmp(version, "2.0") == 0) {
        r.fmi2 = true;
        cosim = child(root, "CoSimulation");
        if (cosim == nullptr) {
            LogErrF(EC_Init, "%s: Not an FMU of type 'CoSimulation'", file);
            return -1;
        }
        // Absent counts as "false", so the FMU is taken as one that runs by itself.
        const char *tool = mxmlElementGetAttr(cosim, "needsExecutionTool");
        if (tool != nullptr && strcmp(tool, "false") != 0) {
            LogErrF(EC_Init, "%s: Not an FMU of standalone type", file);
            return -1;
        }
    } else {
        LogErrF(EC_Init, "%s: Unsupported fmiVersion '%.64s' (expected 1.0 or 2.0)\n", file, version);
        return -1;
    }
    fmu->fmiVersion = version;
    const char *guid = r.required(root, "guid", file);
    // FMI 2.0 puts the identifier on the CoSimulation element, FMI 1.0 on the root. Both
    // attributes are fetched before the test, so that two missing ones are reported in one run.
    const char *ident = r.required(r.fmi2 ? cosim : root, "modelIdentifier", file);
    if (guid == nullptr || ident == nullptr)
        return -1;
    // The identifier names the library file and prefixes the symbols looked up in it.
    if (!fmu_CIdentifier(ident)) {
        LogErrF(EC_Init, "%s: Invalid modelIdentifier '%.64s' (a C identifier is required)", file, ident);
        return -1;
    }
    fmu->guid = std::string(guid).substr(0, FMU_MaxNameLength);
    fmu->modelIdentifier = ident;

    // MXML_DESCEND searches at any depth, so this works from the top node with or without a
    // declaration in the file.
    mxml_node_t *mv = mxmlFindElement(tree, tree, "ModelVariables", nullptr, nullptr, MXML_DESCEND);
    if (mv == nullptr) {
        LogErrF(EC_Init, "%s: Missing element 'ModelVariables'", file);
        return -1;
    }
    // Starts afresh if the same tFMU is read again. The reserve sets a first capacity, not a
    // limit; the vector grows beyond it.
    fmu->vars.clear();
    fmu->vars.reserve(13);
    for (mxml_node_t *sv = child(mv, "ScalarVariable"); sv != nullptr;
         sv = mxmlFindElement(sv, mv, "ScalarVariable", nullptr, nullptr, MXML_NO_DESCEND)) {
        // Tested before the next variable is read, so fmu->vars holds at most FMU_MaxVariables
        // entries.
        if (fmu->vars.size() >= FMU_MaxVariables) {
            LogErrF(EC_Init, "%s: More than %d ScalarVariables", file, (int)FMU_MaxVariables);
            return -1;
        }
        if (!r.variable(sv))
            return -1;
    }

    // Sorting pointers brings equal names side by side and leaves fmu->vars in file order. The
    // pointers are taken after the last push_back, since a growing vector would move the names. A
    // name used three times is reported twice, once per equal neighbour.
    std::vector<const std::string *> names;
    names.reserve(fmu->vars.size());
    for (const tFMUVar &v : fmu->vars)
        names.push_back(&v.name);
    std::sort(names.begin(), names.end(), [](const std::string *a, const std::string *b) { return *a < *b; });
    bool unique = true;
    for (size_t i = 1; i < names.size(); i++)
        if (*names[i] == *names[i - 1]) {
            LogErrF(EC_Init, "FMU '%s': ScalarVariable '%s' not unique in file FMU/modelDescription.xml\n",
                    fmu->name.c_str(), names[i]->c_str());
            unique = false;
        }
    if (!unique)
        return -1;
    // Comes last because it searches the variables by name and expects each name once. For FMI 1.0
    // the annotations are not looked at.
    if (r.fmi2 && !r.osmp(root))
        return -1;
    return 0;
}
