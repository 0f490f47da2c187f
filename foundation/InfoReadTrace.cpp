// InfoReadTrace.cpp — keys of a file that nobody read and that look like a misspelling: while a
// handle's reads are traced, every key asked of it and not found is noted; at the end, each key of
// the file that no reader took is matched against them. A key a kind reads only in some modes is
// left alone: it is unread, but nobody asked for a key a letter or two away from it. A file that
// several handles read (or whose keys a reader merged into several handles) is told once, without
// the keys one of them read.
#include "InfoPriv.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <unordered_set>

using namespace info;

struct info::ReadTrace {
    tInfos *owner = nullptr;
    uint64_t seq = 0; // traces are told in the order they began
    std::string file; // the file read, though the handle be written elsewhere since
    bool named = false;
    std::mutex lock;                        // the start thread and the main thread may both read
    std::unordered_set<std::string> missed; // asked for and not found
};

namespace {

struct Finding {
    std::string key, shown;        // the key in the handle, and as the file has it
    std::string asked, askedShown; // the key asked for, and as the warning names it
};

// What one trace found in one file: the file's keys it read, and those that look misspelt.
struct FileFindings {
    uint64_t seq = 0;
    std::string file;
    std::unordered_set<std::string> read;
    std::vector<Finding> found;
};

// The handles whose reads are traced, in the order their traces began, and what the traces of
// deleted handles found.
std::mutex tracedLock;
std::vector<tInfos *> traced;
std::vector<FileFindings> kept;
uint64_t lastSeq = 0;

} // namespace

void info::ReadTraceFree::operator()(ReadTrace *t) const
{
    {
        std::lock_guard<std::mutex> lk(tracedLock);
        traced.erase(std::remove(traced.begin(), traced.end(), t->owner), traced.end());
    }
    delete t;
}

void info::noteRead(tInfos *h, const char *key, const Node *n)
{
    if (n != nullptr && n->line != nullptr)
        return;
    std::lock_guard<std::mutex> lk(h->readTrace->lock);
    h->readTrace->missed.emplace(key);
}

namespace {

// The edit distance of two keys ignoring case, letters swapped counting one; above limit the
// result is limit + 1 (the rows only keep the band that can stay within it).
size_t distance(const std::string &a, const std::string &b, size_t limit)
{
    if ((a.size() > b.size() ? a.size() - b.size() : b.size() - a.size()) > limit)
        return limit + 1;
    const size_t n = b.size();
    std::vector<size_t> before(n + 1), prev(n + 1), cur(n + 1);
    for (size_t j = 0; j <= n; j++)
        prev[j] = j;
    auto same = [](char x, char y) { return std::tolower((unsigned char)x) == std::tolower((unsigned char)y); };
    for (size_t i = 1; i <= a.size(); i++) {
        cur[0] = i;
        size_t rowMin = cur[0];
        for (size_t j = 1; j <= n; j++) {
            size_t d = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (same(a[i - 1], b[j - 1]) ? 0 : 1)});
            if (i > 1 && j > 1 && same(a[i - 1], b[j - 2]) && same(a[i - 2], b[j - 1]))
                d = std::min(d, before[j - 2] + 1);
            cur[j] = d;
            rowMin = std::min(rowMin, d);
        }
        if (rowMin > limit)
            return limit + 1;
        before.swap(prev);
        prev.swap(cur);
    }
    return prev[n];
}

std::string withoutDigits(const std::string &s)
{
    std::string out;
    for (char c : s)
        if (!std::isdigit((unsigned char)c))
            out += c;
    return out;
}

size_t lastPartLength(const std::string &key)
{
    const size_t dot = key.rfind('.');
    return dot == std::string::npos ? key.size() : key.size() - dot - 1;
}

// The key asked for that the file's key most likely misspells, or none.
const std::string *misspelt(const std::string &key, const std::unordered_set<std::string> &missed)
{
    const std::string *best = nullptr;
    size_t bestDist = 3;
    const std::string bare = withoutDigits(key);
    const auto parts = std::count(key.begin(), key.end(), '.');
    for (const std::string &m : missed) {
        // A key of another depth is another entry ("Kin.0.L.InputSide" beside "Kin.0.InputSide").
        if (std::count(m.begin(), m.end(), '.') != parts)
            continue;
        // Short names leave room for one slip only: "Body.I" is no misspelling of "Body.m".
        const size_t limit = std::min(lastPartLength(key), lastPartLength(m)) <= 4 ? 1 : 2;
        const size_t d = distance(key, m, limit);
        if (d > limit || d >= bestDist || withoutDigits(m) == bare)
            continue;
        best = &m;
        bestDist = d;
    }
    return best;
}


// A key as the warning shows it: a key from another file by its name there.
std::string shownKey(const Line *l)
{
    if (l->origin == nullptr)
        return "'" + std::string(l->key) + "'";
    return "'" + l->origin->name + "'" + (l->origin->where.empty() ? "" : " in " + l->origin->where);
}

// The key asked for as the warning shows it: without the prefix the reader put before a name of
// another file.
std::string shownAsked(const Line *l, const std::string &asked)
{
    if (l->origin != nullptr) {
        const std::string key = l->key;
        const size_t name = l->origin->name.size();
        if (key.size() >= name && key.compare(key.size() - name, name, l->origin->name) == 0) {
            const std::string prefix = key.substr(0, key.size() - name);
            if (asked.size() > prefix.size() && asked.compare(0, prefix.size(), prefix) == 0)
                return asked.substr(prefix.size());
        }
    }
    return asked;
}

// Ends the trace of h: what it found, its own file first, then the files keys came from.
std::vector<FileFindings> endTrace(tInfos *h)
{
    std::vector<FileFindings> out;
    if (h == nullptr || !h->readTrace)
        return out;
    std::unordered_set<std::string> missed;
    uint64_t seq;
    std::string file = h->hasFileName ? h->fileName : "";
    {
        std::lock_guard<std::mutex> lk(h->readTrace->lock);
        missed.swap(h->readTrace->missed);
        seq = h->readTrace->seq;
        if (h->readTrace->named)
            file = h->readTrace->file;
    }
    h->readTrace.reset();
    std::map<std::string, size_t> byFile;
    auto findings = [&](const std::string &file) -> FileFindings & {
        auto [it, fresh] = byFile.emplace(file, out.size());
        if (fresh) {
            out.emplace_back();
            out.back().seq = seq;
            out.back().file = file;
        }
        return out[it->second];
    };
    findings(file);
    // A key a module took from a merged file was asked of the handle's own file first and not
    // found there: a key of the own file near it was meant to set it.
    std::unordered_set<std::string> missedOwn = missed;
    for (const Line *l = h->first; l != nullptr; l = l->next)
        if (l->origin != nullptr && (l->flags & kRead) && l->key != nullptr)
            missedOwn.emplace(l->key);
    for (const Line *l = h->first; l != nullptr; l = l->next) {
        if ((l->kind != kKey && l->kind != kTextKey) || l->key == nullptr)
            continue;
        // Keys the program set are none of the file's, unless they came from another file.
        if (l->origin == nullptr && (l->flags & (kChanged | kNew)) != 0)
            continue;
        FileFindings &f = findings(l->origin != nullptr ? l->origin->file : out.front().file);
        const std::string key = l->key;
        if (l->flags & kRead) {
            f.read.insert(key);
            continue;
        }
        const std::unordered_set<std::string> &candidates = l->origin != nullptr ? missed : missedOwn;
        if (const std::string *asked = candidates.empty() ? nullptr : misspelt(key, candidates))
            f.found.push_back({key, shownKey(l), *asked, shownAsked(l, *asked)});
    }
    return out;
}

// One message a file, in the order the traces began; a key another trace of the file read is
// left out, a key found by several traces told once.
std::vector<std::string> messages(std::vector<FileFindings> all)
{
    std::stable_sort(all.begin(), all.end(),
                     [](const FileFindings &a, const FileFindings &b) { return a.seq < b.seq; });
    std::vector<std::string> files;
    for (const FileFindings &f : all)
        if (std::find(files.begin(), files.end(), f.file) == files.end())
            files.push_back(f.file);
    std::vector<std::string> out;
    for (const std::string &file : files) {
        std::unordered_set<std::string> read, told;
        for (const FileFindings &f : all)
            if (f.file == file)
                read.insert(f.read.begin(), f.read.end());
        std::string text;
        int n = 0;
        for (const FileFindings &f : all) {
            if (f.file != file)
                continue;
            for (const Finding &k : f.found) {
                if (read.count(k.key) != 0 || !told.insert(k.key).second)
                    continue;
                if (n == 20) {
                    text += ", ...";
                } else if (n < 20) {
                    text += (n == 0 ? "" : ", ") + k.shown + " (for '" + k.askedShown + "'?)";
                }
                n++;
            }
        }
        if (n > 0)
            out.push_back("Keys of '" + file + "' that no module read: " + text);
    }
    return out;
}

char *joined(const std::vector<std::string> &lines)
{
    if (lines.empty())
        return nullptr;
    std::string text;
    for (const std::string &l : lines)
        text += (text.empty() ? "" : "\n") + l;
    return heapDup(text.c_str());
}

char **lineArray(const std::vector<std::string> &lines)
{
    if (lines.empty())
        return nullptr;
    auto **out = static_cast<char **>(VQ_Malloc((lines.size() + 1) * sizeof(char *)));
    for (size_t i = 0; i < lines.size(); i++)
        out[i] = heapDup(lines[i].c_str());
    out[lines.size()] = nullptr;
    return out;
}

} // namespace

void info::keepTrace(tInfos *h)
{
    std::vector<FileFindings> found = endTrace(h);
    std::lock_guard<std::mutex> lk(tracedLock);
    for (FileFindings &f : found)
        kept.push_back(std::move(f));
}

extern "C" void InfoTraceReads(tInfos *h)
{
    if (h == nullptr || h->readTrace)
        return;
    h->readTrace.reset(new ReadTrace);
    h->readTrace->owner = h;
    if (h->hasFileName) {
        h->readTrace->file = h->fileName;
        h->readTrace->named = true;
    }
    std::lock_guard<std::mutex> lk(tracedLock);
    h->readTrace->seq = ++lastSeq;
    traced.push_back(h);
}

extern "C" int InfoTracedHandles(tInfos **out, int max)
{
    std::lock_guard<std::mutex> lk(tracedLock);
    const int n = std::min(static_cast<int>(traced.size()), max);
    for (int i = 0; i < n; i++)
        out[i] = traced[i];
    return n;
}

extern "C" char *InfoTraceReadsText(tInfos *h)
{
    return joined(messages(endTrace(h)));
}

extern "C" char **InfoTraceReadsTextAll(void)
{
    std::vector<tInfos *> open;
    std::vector<FileFindings> all;
    {
        std::lock_guard<std::mutex> lk(tracedLock);
        open = traced;
        all.swap(kept);
    }
    for (tInfos *h : open)
        for (FileFindings &f : endTrace(h))
            all.push_back(std::move(f));
    return lineArray(messages(std::move(all)));
}

extern "C" char **InfoTraceReadsEnd(tInfos *h)
{
    std::vector<std::string> lines;
    for (const FileFindings &f : endTrace(h))
        for (const Finding &k : f.found)
            lines.push_back(k.key + '\t' + k.asked);
    return lineArray(lines);
}

extern "C" int InfoSetKeyOrigin(tInfos *h, const char *key, const char *file, const char *where, const char *name)
{
    if (h == nullptr || key == nullptr)
        return -1;
    Node *n = findNode(h, key, std::strlen(key));
    Line *l = n != nullptr ? n->line : nullptr;
    if (l == nullptr || (l->kind != kKey && l->kind != kTextKey))
        return -1;
    h->origins.push_back(std::make_unique<KeyOrigin>(
        KeyOrigin{file != nullptr ? file : "", where != nullptr ? where : "", name != nullptr ? name : key}));
    l->origin = h->origins.back().get();
    l->flags &= static_cast<uint8_t>(~kRead); // set, not read
    if (h->readTrace) {
        std::lock_guard<std::mutex> lk(h->readTrace->lock);
        h->readTrace->missed.erase(key); // the reader's test whether the handle held it already
    }
    return 0;
}
