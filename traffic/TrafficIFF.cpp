// TrafficIFF.cpp — measured or precomputed traffic motion from a column-oriented text file: the
// file named by the test run is read once at the start, the columns the objects use become
// scaled channels over the time channel, and a channel is interpolated at any time.
#include "TrafficPriv.h"

#include "InfoUtils.h"
#include "Log.h"
#include "MathUtils.h"
#include "ParamGet.h"
#include "PathUtils.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Holds motion data as scaled copies of file columns in one shared channel list and answers
// lookups by channel index. Traffic_IFF_New parses the file into temporary columns, then adds the
// time channel, which must become index 0, and after it one channel for each column an object
// names. Objects keep only indexes into the list, with -1 for no channel. Traffic_IFF_ChEval needs
// that list and finds the row in channel 0 for whichever channel it evaluates. Traffic_IFF_Delete
// frees everything and runs before each load and after a load that fails past the time name check.
ttraffic_IFF traffic_IFF;

namespace {

// The comma separates words, so a decimal comma splits a number: "1,5" reads as the two values 1
// and 5.
constexpr const char *kSeparators = " \t,;:\n\r";
// The order fixes the slot in an object's IFFCh array: entry k goes to slot k + 1, so "sRoad" (k =
// 1) uses slot 2.
const char *const kChannelKinds[10] = {"Vel",   "sRoad", "tRoad", "YawAng", "FM_tx",
                                       "FM_ty", "FM_tz", "FM_rx", "FM_ry",  "FM_rz"};

// The file's columns: names and the values of every data row.
struct FileCols {
    std::string path;
    std::vector<std::string> names;
    std::vector<std::vector<double>> values; // per column
    // One less than traffic_IFF.nRows, which also counts a closing row appended to each channel.
    int nRows = 0;                           // data rows
};

// A run of separators counts as one, so "1;;3" gives two words and the 3 lands in the second
// column. An empty field therefore can't stand for a missing value.
std::vector<std::string> splitWords(const std::string &line)
{
    std::vector<std::string> words;
    size_t p = line.find_first_not_of(kSeparators);
    while (p != std::string::npos) {
        const size_t e = line.find_first_of(kSeparators, p);
        words.push_back(line.substr(p, e == std::string::npos ? std::string::npos : e - p));
        p = e == std::string::npos ? e : line.find_first_not_of(kSeparators, e);
    }
    return words;
}

// Blank lines and lines whose first visible character is '#' are skipped, so comments may stand
// between data rows.
bool dataLine(const std::string &line)
{
    const size_t p = line.find_first_not_of(" \t\r\n\f\v");
    return p != std::string::npos && line[p] != '#';
}

// Reads the whole file; -1 after a message.
int readFile(const std::string &path, FileCols &cols)
{
    const char *why = nullptr;
    FILE *fp = PathOpenRegular(path.c_str(), "r", &why);
    if (fp == nullptr) {
        LogErrF(EC_Init, "Traffic IFF: can't open file '%s'", path.c_str());
        return -1;
    }
    cols.path = path;
    std::vector<std::string> lines;
    std::string line;
    int c;
    bool tooLong = false;
    while ((c = fgetc(fp)) != EOF) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (line.size() >= TrafficIFF_LineMax - 1) {
            tooLong = true;
            break;
        } else {
            line.push_back((char)c);
        }
    }
    fclose(fp);
    if (tooLong) {
        LogErrF(EC_Init, "Traffic IFF: line %d of file '%s' longer than %d characters", (int)lines.size() + 1,
                path.c_str(), TrafficIFF_LineMax - 1);
        return -1;
    }
    // A last line without a newline still counts.
    if (!line.empty())
        lines.push_back(line);
    if (lines.empty()) {
        LogErrF(EC_Init, "Traffic IFF: can't read channels from file '%s'", path.c_str());
        return -1;
    }
    const std::string &head = lines[0];
    if (head.empty() || head[0] != '#') {
        LogErrF(EC_Init, "Traffic IFF: missing channel description in file '%s'", path.c_str());
        return -1;
    }
    std::string names = head.substr(1);
    // The word "Name" is dropped only when a blank follows it: "#Name time v" and "#time v" both
    // give the columns time and v, while "#Names v" gives Names and v.
    if (head.compare(0, 5, "#Name") == 0 && head.size() > 5 && strchr(" \t", head[5]) != nullptr)
        names = head.substr(5);
    cols.names = splitWords(names);
    if (cols.names.empty()) { // a header without names has no time channel to read
        LogErrF(EC_Init, "Traffic IFF: missing channel description in file '%s'", path.c_str());
        return -1;
    }
    // Names must fit the fixed Name array of a channel with its terminating zero, so a long one is
    // refused here instead of being cut.
    for (const std::string &n : cols.names)
        if (n.size() >= TrafficIFF_NameLen) {
            LogErrF(EC_Init, "Traffic IFF: column name '%.20s...' in file '%s' longer than %d characters", n.c_str(),
                    path.c_str(), TrafficIFF_NameLen - 1);
            return -1;
        }
    int nRows = 0;
    for (size_t i = 1; i < lines.size(); i++)
        nRows += dataLine(lines[i]);
    if (nRows < 2) {
        LogErrF(EC_Init, "Traffic IFF: to few values: file '%s' has %d data rows, a motion needs 2 or more",
                path.c_str(), nRows);
        return -1;
    }
    cols.nRows = nRows;
    cols.values.assign(cols.names.size(), std::vector<double>());
    for (auto &v : cols.values)
        v.reserve((size_t)nRows);
    for (size_t i = 1; i < lines.size(); i++) {
        if (!dataLine(lines[i]))
            continue;
        const std::vector<std::string> words = splitWords(lines[i]);
        // The header decides how many columns are read. Words beyond it are ignored unchecked, and
        // a short row is filled with 0: under three names, "1.5 20" gives 1.5, 20 and 0.
        for (size_t k = 0; k < cols.names.size(); k++) {
            double x = 0;
            if (k < words.size()) {
                char *end = nullptr;
                errno = 0;
                x = strtod(words[k].c_str(), &end);
                // The whole word must be a finite number, so "12m", "nan" and an overflowing value
                // stop the load, even in a column that no object uses.
                if (end == words[k].c_str() || *end != '\0' || !std::isfinite(x)) {
                    LogErrF(EC_Init, "Traffic IFF: value '%.40s' of column '%s' in line %d of file '%s' is no number",
                            words[k].c_str(), cols.names[k].c_str(), (int)i + 1, path.c_str());
                    return -1;
                }
            }
            cols.values[k].push_back(x);
        }
    }
    return 0;
}

// Returns the index of the channel described by the keys under prefix, or -1 after a message.
// nRows and the list must be set up first. The first successful call creates the time channel,
// because an empty list (nCh == 0) selects the time rules below.
int addChannel(tInfos *inf, const std::string &prefix, const FileCols &cols)
{
    ttraffic_IFF &f = traffic_IFF;
    const char *name = iGetStrOpt(inf, (prefix + "Name").c_str(), "");
    if (name == nullptr || name[0] == '\0') {
        LogErrF(EC_Init, "Traffic IFF: missing channel name");
        return -1;
    }
    if (strlen(name) >= TrafficIFF_NameLen) {
        LogErrF(EC_Init, "Traffic IFF: channel name in key '%sName' longer than %d characters", prefix.c_str(),
                TrafficIFF_NameLen - 1);
        return -1;
    }
    const double factor = iGetDblOpt(inf, (prefix + "Factor").c_str(), 1);
    const double offset = iGetDblOpt(inf, (prefix + "Offset").c_str(), 0);
    // Objects asking for the same column with the same scaling share one channel; a different
    // factor or offset gets its own copy.
    for (int i = 0; i < f.nCh; i++)
        if (strcmp(f.Ch[i].Name, name) == 0 && std::fabs(f.Ch[i].Factor - factor) <= 1e-6 &&
            std::fabs(f.Ch[i].Offset - offset) <= 1e-6)
            return i;
    if (f.nCh >= f.Capacity) {
        const int cap = f.Capacity * 2;
        // The result goes to a local pointer first, so if realloc fails the old list is still
        // reachable and can be freed. The block may move, which is harmless because objects hold
        // indexes, not pointers.
        auto *ch = static_cast<tTrafficIFFCh *>(realloc(f.Ch, (size_t)cap * sizeof(tTrafficIFFCh)));
        if (ch == nullptr) {
            LogErrF(EC_Init, "Traffic IFF: failed to allocate channel list (3)");
            return -1;
        }
        // New slots need null Values, because Traffic_IFF_Delete frees Values in every slot up to
        // Capacity.
        memset(ch + f.Capacity, 0, (size_t)(cap - f.Capacity) * sizeof(tTrafficIFFCh));
        f.Ch = ch;
        f.Capacity = cap;
    }
    size_t col = 0;
    while (col < cols.names.size() && cols.names[col] != name)
        col++;
    if (col == cols.names.size()) {
        LogErrF(EC_Init, "Traffic IFF: failed to find channel with name '%s' in list", name);
        return -1;
    }
    tTrafficIFFCh &ch = f.Ch[f.nCh];
    ch.Values = static_cast<double *>(calloc((size_t)f.nRows, sizeof(double)));
    if (ch.Values == nullptr) {
        LogErrF(EC_Init, "Traffic IFF: failed to allocate channel list (4)");
        return -1;
    }
    snprintf(ch.Name, sizeof ch.Name, "%s", name);
    ch.Factor = factor;
    ch.Offset = offset;
    const std::vector<double> &v = cols.values[col];
    const int n = f.nRows - 1;
    for (int r = 0; r < n; r++)
        ch.Values[r] = (v[(size_t)r] - offset) * factor;
    // The closing row repeats the last value, while time moves on by 0.001 so that the last
    // interval has a length. Times 0, 1, 2 become 0, 1, 2, 2.001, and values 10, 20, 30 become 10,
    // 20, 30, 30.
    ch.Values[n] = f.nCh == 0 ? ch.Values[n - 1] + 0.001 : ch.Values[n - 1];
    if (f.nCh == 0) {
        // The test sees scaled time, so a log that starts at 12 needs a time offset of 12 to pass.
        if (ch.Values[0] > 1e-6) {
            LogErrF(EC_Init, "Traffic IFF: time channel must start with zero");
            free(ch.Values);
            // nCh has not been raised yet, but Traffic_IFF_Delete still visits this slot; the null
            // keeps it from freeing the block twice.
            ch.Values = nullptr;
            return -1;
        }
        // Rows of one time are a step in the motion (logged data repeat time stamps); only a time
        // that runs back has no meaning.
        for (int r = 1; r <= n; r++)
            if (!(ch.Values[r] >= ch.Values[r - 1])) {
                // The row in the message counts data rows from 1, not file lines, so the header,
                // comments and blank lines are left out.
                LogErrF(EC_Init,
                        "Traffic IFF: time channel must increase monotonous: column '%s' (%sName) of "
                        "file '%s' goes from %g to %g in data row %d",
                        name, prefix.c_str(), cols.path.c_str(), ch.Values[r - 1], ch.Values[r], r + 1);
                free(ch.Values);
                ch.Values = nullptr;
                return -1;
            }
    }
    return f.nCh++;
}

// The file name of the key: a short last word without a dot (a format word) is not part of it.
std::string fileName(const char *value)
{
    std::string name = value != nullptr ? value : "";
    const size_t blank = name.rfind(' ');
    if (blank != std::string::npos) {
        const std::string last = name.substr(blank);
        // The word is measured with its leading blank, so up to five letters count as short:
        // "run.dat ascii" becomes "run.dat", while "my run.dat" stays whole because its last word
        // has a dot.
        if (last.size() < 7 && last.find('.') == std::string::npos) {
            name.erase(blank);
            while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
                name.pop_back();
        }
    }
    return name;
}

int fail()
{
    Traffic_IFF_Delete();
    return -1;
}

} // namespace

extern "C" {

int Traffic_IFF_New(tInfos *inf)
{
    Traffic_IFF_Delete();
    // Indexes from an earlier load would point into the list just freed, so they are cleared even
    // when no file is named.
    for (int i = 0; i < Traffic.nObjs; i++)
        if (traffic.ObjsPriv[i].Motion != nullptr)
            for (int &ch : traffic.ObjsPriv[i].Motion->IFFCh)
                ch = -1;
    const std::string name = fileName(iGetStrOpt(inf, "Traffic.IFF.FName", ""));
    // No file name means no motion from a file, which is a success and leaves every index at -1.
    if (name.empty())
        return 0;
    const char *timeName = iGetStrOpt(inf, "Traffic.IFF.Time.Name", "");
    if (timeName == nullptr || timeName[0] == '\0') {
        LogErrF(EC_Init, "Traffic IFF: name for time channel not specified");
        return -1;
    }
    std::string path = name;
    // A file found by the search wins; otherwise the name is opened as it was given. The returned
    // string belongs to the caller.
    if (char *found = InfoLocateFile(PathJoin(2, "SimInput", name.c_str()), 0)) {
        path = found;
        free(found);
    }
    FileCols cols;
    if (readFile(path, cols) < 0)
        return fail();
    // Set before any addChannel call, which sizes and fills its arrays from this count, closing
    // row included.
    traffic_IFF.nRows = cols.nRows + 1;
    traffic_IFF.Capacity = 5;
    traffic_IFF.Ch = static_cast<tTrafficIFFCh *>(calloc(5, sizeof(tTrafficIFFCh)));
    if (traffic_IFF.Ch == nullptr) {
        LogErrF(EC_Init, "Traffic IFF: failed to allocate channel list (1)");
        return fail();
    }
    if (addChannel(inf, "Traffic.IFF.Time.", cols) < 0)
        return fail();
    // This is the last time read from the file, one row before the closing row.
    traffic_IFF.tEnd = traffic_IFF.Ch[0].Values[traffic_IFF.nRows - 2];
    for (int i = 0; i < Traffic.nObjs; i++) {
        tTrafficMotion *m = traffic.ObjsPriv[i].Motion;
        if (m == nullptr)
            continue;
        for (int k = 0; k < 10; k++) {
            char prefix[64];
            snprintf(prefix, sizeof prefix, "Traffic.%d.IFF.%s.", i, kChannelKinds[k]);
            const char *col = iGetStrOpt(inf, (std::string(prefix) + "Name").c_str(), "");
            if (col == nullptr || col[0] == '\0')
                continue;
            const int ch = addChannel(inf, prefix, cols);
            if (ch < 0)
                return fail();
            m->IFFCh[k + 1] = ch;
            // The time slot is set only for an object that names at least one channel, so it stays
            // -1 for the others.
            m->IFFCh[0] = 0;
        }
    }
    return 0;
}

// Returns 0 for an interpolated value, 1 once t has reached the end and the last value is held,
// and -1 for a bad index, leaving *out untouched.
int Traffic_IFF_ChEval(double t, int ch, double *out)
{
    const ttraffic_IFF &f = traffic_IFF;
    if (ch < 0 || ch >= f.nCh || f.Ch == nullptr)
        return -1;
    const double *v = f.Ch[ch].Values, *time = f.Ch[0].Values;
    if (t >= f.tEnd) {
        *out = v[f.nRows - 1];
        return 1;
    }
    int i = Locate(time, f.nRows, t);
    // For a time before the first row, the first interval is extended backwards.
    if (i < 0)
        i = 0;
    if (i < f.nRows - 1) {
        const double dt = time[i + 1] - time[i]; // 0 only before rows 0 and 1 of one time
        *out = dt > 0 ? v[i] + (t - time[i]) * (v[i + 1] - v[i]) / dt : v[i + 1];
    } else {
        *out = v[i];
    }
    return 0;
}

void Traffic_IFF_Delete(void)
{
    // Goes by Capacity rather than nCh, which works because unused slots hold null. Calling it
    // again on an empty list does nothing.
    for (int i = 0; i < traffic_IFF.Capacity && traffic_IFF.Ch != nullptr; i++)
        free(traffic_IFF.Ch[i].Values);
    free(traffic_IFF.Ch);
    traffic_IFF = ttraffic_IFF{};
}

} // extern "C"
