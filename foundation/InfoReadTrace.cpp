// InfoReadTrace.cpp — keys of a file that nobody read and that look like a misspelling: while a
// handle's reads are traced, every key asked of it and not found is noted; at the end, each key of
// the file that no reader took is matched against them. A key a kind reads only in some modes is
// left alone: it is unread, but nobody asked for a key a letter or two away from it.
#include "InfoPriv.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <unordered_set>

using namespace info;

struct info::ReadTrace {
    tInfos *owner = nullptr;
    std::mutex lock;                           // the start thread and the main thread may both read
    std::unordered_set<std::string> missed;    // asked for and not found
};

namespace {

// The handles whose reads are traced, in the order their traces began.
std::mutex tracedLock;
std::vector<tInfos *> traced;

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

} // namespace

extern "C" void InfoTraceReads(tInfos *h)
{
    if (h == nullptr || h->readTrace)
        return;
    h->readTrace.reset(new ReadTrace);
    h->readTrace->owner = h;
    std::lock_guard<std::mutex> lk(tracedLock);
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
    char **keys = InfoTraceReadsEnd(h);
    if (keys == nullptr)
        return nullptr;
    const char *file = InfoGetFilename(h);
    std::string text = std::string("Keys of '") + (file != nullptr ? file : "") + "' that no module read: ";
    int n = 0;
    for (char **k = keys; *k != nullptr; k++, n++) {
        if (n == 20) {
            text += ", ...";
            break;
        }
        const std::string line = *k;
        const size_t tab = line.find('\t');
        text += (n == 0 ? "'" : ", '") + line.substr(0, tab) + "' (for '" + line.substr(tab + 1) + "'?)";
    }
    InfoFreeTxt(keys);
    return heapDup(text.c_str());
}

extern "C" char **InfoTraceReadsEnd(tInfos *h)
{
    if (h == nullptr || !h->readTrace)
        return nullptr;
    std::unordered_set<std::string> missed;
    {
        std::lock_guard<std::mutex> lk(h->readTrace->lock);
        missed.swap(h->readTrace->missed);
    }
    h->readTrace.reset();
    std::vector<std::string> found;
    for (const Line *l = h->first; l != nullptr && !missed.empty(); l = l->next) {
        if ((l->kind != kKey && l->kind != kTextKey) || l->key == nullptr || (l->flags & (kRead | kChanged | kNew)))
            continue;
        const std::string key = l->key;
        if (const std::string *asked = misspelt(key, missed))
            found.push_back(key + '\t' + *asked);
    }
    if (found.empty())
        return nullptr;
    auto **out = static_cast<char **>(VQ_Malloc((found.size() + 1) * sizeof(char *)));
    for (size_t i = 0; i < found.size(); i++)
        out[i] = heapDup(found[i].c_str());
    out[found.size()] = nullptr;
    return out;
}
