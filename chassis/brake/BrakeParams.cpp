// BrakeParams.cpp — the parameter reader of the brake kinds, which counts the faults of one New
// itself, and the registration of built-in brake kinds.
#include "BrakePriv.h"

#include "DataDict.h"
#include "Log.h"
#include "ParamGet.h"

#include <cstdarg>
#include <cstdlib>
#include <string>

namespace vqbrake {

namespace {

// Gives "(unknown)" for a null handle or a nameless one, so the %s in the table error gets a
// string in either case.
const char *fileName(tInfos *inf)
{
    const char *f = inf != nullptr ? iGetFilename(inf) : nullptr;
    return f != nullptr ? f : "(unknown)";
}

bool blank(const char *s)
{
    for (; *s != '\0'; ++s)
        if (*s != ' ' && *s != '\t')
            return false;
    return true;
}

} // namespace

// Both counters are noted before any key is read. failed() and failedOrLogged() compare against
// them later, so a reader made after some reads would miss the errors of those reads.
Params::Params(tInfos *inf) : inf_(inf), infoErrors_(GetInfoErrorCount()), logErrors_(LogGetErrorCount()) {}

bool Params::failed() const
{
    return faults_ > 0 || GetInfoErrorCount() != infoErrors_;
}

bool Params::failedOrLogged() const
{
    return failed() || LogGetErrorCount() != logErrors_;
}

bool Params::has(const std::string &key) const
{
    return iEntryExists(inf_, key.c_str()) != 0;
}

double Params::req(const std::string &key)
{
    const char *v = iGetStrOpt(inf_, key.c_str(), nullptr);
    // A missing or blank entry is counted here, with the null test first because blank()
    // dereferences its argument. The getter below still runs, since it writes the log message.
    if (v == nullptr || blank(v))
        ++faults_;
    return iGetDbl(inf_, key.c_str()); // logs "No entry" or "No value" for the wrong ones
}

double Params::opt(const std::string &key, double def) const
{
    return iGetDblOpt(inf_, key.c_str(), def);
}

const char *Params::str(const std::string &key, const char *def) const
{
    return iGetStrOpt(inf_, key.c_str(), def);
}

int Params::tableOpt(const std::string &key, double *dest, int capacity, int ncols, int *nrows)
{
    int rows = 0;
    int rv = iGetTableOpt(inf_, key.c_str(), dest, capacity, ncols, &rows);
    if (rv == -1)
        error("Too many values in table '%s' (at most %d), file '%s'", key.c_str(), capacity, fileName(inf_));
    // A negative result reports no rows, so a caller that loops up to *nrows skips dest. Of the
    // negative results only -1 is logged and counted here.
    if (rv < 0)
        rows = 0;
    if (nrows != nullptr)
        *nrows = rows;
    return rv;
}

bool Params::tableOpt2(const std::string &key, int ncols, std::vector<double> &values, int &nrows)
{
    values.clear();
    nrows = 0;
    int rows = 0;
    double *t = iGetTableOpt2(inf_, key.c_str(), nullptr, ncols, &rows);
    if (t == nullptr) {
        // A null table has two meanings: with a value under the key the table is malformed and
        // counts as a fault, without one it is simply missing. Both leave values empty and nrows
        // 0.
        if (iEntryHasValue(inf_, key.c_str()))
            ++faults_; // logged by the getter
        return false;
    }
    // The product is taken in size_t; 4 rows of 2 columns copy 8 values. The buffer belongs to
    // this method and can be freed once copied.
    values.assign(t, t + (size_t)rows * (size_t)ncols);
    free(t);
    nrows = rows;
    return true;
}

void Params::error(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    LogVariadic(LogKind_Err, EC_Init, format, ap);
    va_end(ap);
    ++faults_;
}

void Params::warn(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    LogVariadic(LogKind_Warn, EC_Init, format, ap);
    va_end(ap);
}

tDDictEntry *declaredEntry(tDDictEntry *returned, tDDefPrefix *prefix, const char *name)
{
    return returned != nullptr ? returned : DDictGetEntry(DDefFullname(prefix, name));
}

int registerKind(int modelClass, const char *name, int version, int compat, tModelOp newOp, tModelOp calcOp,
                 tModelOp deleteOp, tModelOp declOp)
{
    tModelDescr d{};
    d.VersionId = version;
    d.CompatVersionId = compat;
    d.Std.New = newOp;
    d.Std.Calc = calcOp;
    d.Std.Delete = deleteOp;
    d.Std.DeclQuants = declOp;
    d.Std.ParamsChanged = reinterpret_cast<tModelOp>(ParamsChanged_IgnoreCheck);
    return Model_RegisterKVT(modelClass, name, &d);
}

} // namespace vqbrake
