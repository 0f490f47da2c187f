// InfoStore.cpp — the infofile handle and its key store: library set-up and clean-up, the list of
// live handles, record pools, the key tree (its hash index is InfoKeyIndex.cpp), the line list and
// the structural operations on keys (look-up, creation, deletion, moving, listing, merging), and
// file location.
#include "InfoPriv.h"
#include "PathUtils.h"
#include "VQMem.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer with a macro of its own, Clang through __has_feature. The Clang
// test is nested because a preprocessor without __has_feature could not parse it in one condition.
#define INFO_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define INFO_ASAN 1
#endif
#endif
#ifdef INFO_ASAN
#include <sanitizer/asan_interface.h>
#define INFO_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define INFO_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
// The empty forms still evaluate both arguments, so a variable used only for poisoning raises no
// unused warning.
#define INFO_POISON(p, n) ((void)(p), (void)(n))
#define INFO_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

using namespace info;

extern "C" {
// setErr writes the two codes together; InfoStrError puts the system's text for InfoSysErrno into
// the messages that hold a '#'. The look-ups below set them on a miss and leave them alone on a
// hit, so a code can be older than the last call.
INFO_THREAD_LOCAL int InfoErrno = 0;
INFO_THREAD_LOCAL int InfoSysErrno = 0;
int InfoInitialized = 0;
const char InfoVersion[] = "1.15";
const int InfoNumVersion = 11500;
const char InfoArch[] = "linux64";
const char InfoCompFlags[] = "-std=c++20 -O2 -Wall -Wextra";
}

namespace {

// Fixed-size records in blocks of 29, chained through their first word when free. Freed records are
// poisoned under AddressSanitizer, so a stale pointer into a pool still trips it.
template <class T> struct Pool {
    // A record needs room for one pointer, because the free list is kept inside the free records
    // themselves.
    static constexpr int kPerBlock = 29;
    struct Block {
        Block *next;
        alignas(T) unsigned char recs[kPerBlock][sizeof(T)];
    };
    Block *blocks;
    void *freeList;

    // Hands out a zeroed record. No constructor runs, so all-zero bytes must be a valid start
    // state for T; callers such as insertPath rely on the fields they don't set being null or 0.
    T *take()
    {
        if (!freeList) {
            auto *b = static_cast<Block *>(VQ_Malloc(sizeof(Block)));
            b->next = blocks;
            blocks = b;
            // Chained from the last record to the first, so that a fresh block is handed out in
            // ascending address order.
            for (int i = kPerBlock - 1; i >= 0; --i) {
                *reinterpret_cast<void **>(b->recs[i]) = freeList;
                freeList = b->recs[i];
                // Poison only after the link is written: from here on the record may not be
                // touched until take() lifts the poison.
                INFO_POISON(b->recs[i], sizeof(T));
            }
        }
        void *p = freeList;
        // The link to the next free record lies in this one, so the poison must go before it is
        // read.
        INFO_UNPOISON(p, sizeof(T));
        freeList = *static_cast<void **>(p);
        std::memset(p, 0, sizeof(T));
        return static_cast<T *>(p);
    }
    // Puts the record at the head of the list, to be the next one taken. What the record owns must
    // be freed before, as lineFree and nodeFree do; no destructor runs here.
    void give(T *p)
    {
        *reinterpret_cast<void **>(p) = freeList;
        freeList = p;
        INFO_POISON(p, sizeof(T));
    }
    // Frees the blocks whether or not their records were given back, so each pointer into the pool
    // is dead afterwards. The pool itself is empty but usable again.
    void release()
    {
        while (blocks) {
            Block *b = blocks;
            blocks = b->next;
            INFO_UNPOISON(b, sizeof(Block));
            std::free(b);
        }
        freeList = nullptr;
    }
};

// Plain globals without destructors: the pools outlive every static object.
Pool<Line> linePool;
Pool<Node> nodePool;
Pool<tInfoErrMsg> errPool;
LibState *state = nullptr;

// A node of the file (ownerGen -1) is seen at all times, one made by a key value only in its own
// generation: with kvGen 5, nodes of -1 and 5 are visible and one of 4 is hidden though still in
// the tree. It reads state directly, so lib() must have run before.
bool visible(const Node *n)
{
    return n->ownerGen == -1 || n->ownerGen == state->kvGen;
}

// Children go first, since nodeFree releases the array that lists them. The nodes' lines are not
// touched; they belong to the line list.
void freeNodeTree(Node *n)
{
    auto **kids = static_cast<Node **>(n->kids.data);
    for (int i = 0; i < n->kids.len; ++i)
        freeNodeTree(kids[i]);
    nodeFree(n);
}

// Anything stat can reach counts, a directory too; a dangling symbolic link does not.
bool exists(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0;
}

} // namespace

// ---- pools and texts ----------------------------------------------------------------------------

Line *info::lineNew()
{
    return linePool.take();
}

// The own bits tell which texts are the line's own heap copies. The others are borrowed and must
// not be freed here; subst has no bit and is freed whenever it is set.
void info::lineFree(Line *l)
{
    if (l->own & kOwnKey)
        std::free(l->key);
    if (l->own & kOwnValue)
        std::free(l->value);
    if (l->own & kOwnRaw)
        std::free(const_cast<char *>(l->raw));
    std::free(l->subst);
    linePool.give(l);
}

Node *info::nodeNew()
{
    return nodePool.take();
}

// An arena node's path was allocated together with it and has heapPath unset, so only its child
// array is freed. The caller must already have taken the node out of the index and its parent's
// list, unless the whole tree goes.
void info::nodeFree(Node *n)
{
    if (n->heapPath)
        std::free(const_cast<char *>(n->path));
    _info_dynarr_free(&n->kids);
    if (n->inArena)
        INFO_POISON(n, sizeof(Node)); // the arena keeps the memory until the handle goes
    else
        nodePool.give(n);
}

tInfoErrMsg *info::errNew()
{
    return errPool.take();
}

// Only Msg is the record's own; Line is borrowed from the parsed line, see addParseError.
void info::errFree(tInfoErrMsg *e)
{
    std::free(e->Msg);
    errPool.give(e);
}

void info::poolsRelease()
{
    linePool.release();
    nodePool.release();
    errPool.release();
}

// Null is stored as an empty text. The old value is freed before v is copied, so v must not point
// into it. A substituted text made from the old value is dropped with it.
void info::setValue(Line *l, const char *v)
{
    if (l->own & kOwnValue)
        std::free(l->value);
    l->value = heapDup(v ? v : "");
    l->own |= kOwnValue;
    std::free(l->subst);
    l->subst = nullptr;
}

// Changes the text in the line only. The node keeps its own path, so the key is still found under
// the name it was inserted with.
void info::setKey(Line *l, const char *k)
{
    if (l->own & kOwnKey)
        std::free(l->key);
    l->key = heapDup(k ? k : "");
    l->own |= kOwnKey;
}

// Bump allocation: pieces are never freed singly, only with the arena's chunks. A request that
// doesn't fit starts a new chunk and gives up the rest of the old one.
char *Arena::alloc(size_t n, size_t align)
{
    // Bytes up to the next multiple of align: with align 8 and an address ending in 5, (8 - 5) % 8
    // = 3; the outer remainder turns 8 into 0 for an address already aligned.
    size_t pad = (align - reinterpret_cast<uintptr_t>(cur_) % align) % align;
    if (n + pad > left_) {
        pad = 0; // new chunks are aligned for any record
        // A request larger than the planned chunk gets a chunk of just its size. The planned size
        // doubles with each new chunk until it reaches 1 MiB.
        size_t size = std::max(n, next_);
        if (next_ < (1u << 20))
            next_ *= 2;
        chunks_.emplace_back(new char[size]);
        cur_ = chunks_.back().get();
        left_ = size;
    }
    char *p = cur_ + pad;
    cur_ += n + pad;
    left_ -= n + pad;
    return p;
}

// Device and inode together identify a file, so two paths to it, through a link or a relative
// name, give equal ids. On failure id is left as it was.
bool info::fileIdOf(const char *path, FileId *id)
{
    struct stat st;
    if (stat(path, &st) != 0)
        return false;
    id->dev = st.st_dev;
    id->ino = st.st_ino;
    return true;
}

// ---- library state ------------------------------------------------------------------------------

LibState &info::lib()
{
    if (!state)
        InfoSetup();
    return *state;
}

void info::setErr(int code, int sysErr)
{
    InfoErrno = code;
    InfoSysErrno = sysErr;
}

// Does nothing when the library is already set up; a repeated call keeps the handles and settings.
extern "C" void InfoSetup(void)
{
    if (InfoInitialized && state)
        return;
    state = new LibState;
    _info_set_byte_order();
    InfoInitialized = 1;
}

// The order matters: handles, lists and key values are dropped while state still exists, as these
// calls reach it through lib(), which would otherwise create a new one. The pools go after the
// handles, whose lines and nodes lie in them. A later lib() call starts afresh.
extern "C" void InfoCleanup(void)
{
    if (!state)
        return;
    InfoDeleteAll();
    InfoSetDataPools(nullptr);
    InfoSetFileSuffixes(nullptr);
    InfoUnsetAllKeyValues();
    delete state;
    state = nullptr;
    poolsRelease();
    _info_platform_cleanup();
    InfoInitialized = 0;
}

// The handle is entered in the list of live handles and stays valid until InfoDelete,
// InfoDeleteAll or InfoCleanup.
extern "C" tInfos *InfoNew(void)
{
    LibState &g = lib();
    auto *h = new tInfos;
    h->root = nodeNew();
    // The root has the literal "" as path and no heapPath bit, so nodeFree won't free it. It is
    // not in the index: findNode never returns it, and insertKey refuses the empty key.
    h->root->path = h->root->name = "";
    h->root->ownerGen = -1;
    h->root->kidsSorted = 1;
    g.handles.push_back(h);
    return h;
}

// Null is ignored. The trace is settled first, because it still walks the lines and reads the file
// name; the parse errors go before the lines whose raw text they borrow.
extern "C" void InfoDelete(tInfos *h)
{
    if (!h)
        return;
    if (h->readTrace)
        keepTrace(h);
    clearParseErrors(h);
    for (Line *l = h->first; l;) {
        // Taken before lineFree, which gives the record back to the pool and overwrites its first
        // word.
        Line *next = l->next;
        lineFree(l);
        l = next;
    }
    freeNodeTree(h->root);
    forgetHandleValues(h);
    if (state) {
        auto &v = state->handles;
        v.erase(std::remove(v.begin(), v.end(), h), v.end());
    }
    delete h;
}

// InfoDelete takes the handle off the list, which ends this loop; an iterator over the vector
// would not survive that.
extern "C" void InfoDeleteAll(void)
{
    if (!state)
        return;
    while (!state->handles.empty())
        InfoDelete(state->handles.back());
}

extern "C" void InfoShowHandles(void)
{
    if (!state || state->handles.empty())
        return;
    std::printf("Currently allocated tInfo pointers:\n");
    for (tInfos *h : state->handles)
        std::printf("    %p (%s)\n", static_cast<void *>(h),
                    h->hasFileName ? h->fileName.c_str() : "<no association with any file>");
}

extern "C" const char *InfoGetFilename(const tInfos *h)
{
    return h && h->hasFileName ? h->fileName.c_str() : nullptr;
}

extern "C" int InfoGetFormatVersion(const tInfos *h)
{
    return h ? h->version : 0;
}

// ---- data pools, suffixes, locating files -------------------------------------------------------

namespace {
// Replaces a text list by a copy of items and notes its longest entry in bytes, without the
// terminator: "/a" and "/data" give 5. Null items leave no list and length 0.
int setList(char **&list, int &maxLen, const char *const *items)
{
    InfoFreeTxt(list);
    list = nullptr;
    maxLen = 0;
    if (!items)
        return 0;
    list = InfoDupTxt(items);
    for (char **p = list; *p; ++p)
        maxLen = std::max(maxLen, static_cast<int>(std::strlen(*p)));
    return 0;
}

// With suffixes set and exact off, only the name with each suffix is tried, in list order, not the
// bare name: "x" with ".a" and ".b" tests "x.a", then "x.b". found is written on success only.
bool tryCandidate(const std::string &cand, bool exact, std::string &found)
{
    LibState &g = lib();
    if (g.suffixes && !exact) {
        for (char **s = g.suffixes; *s; ++s)
            if (exists((cand + *s).c_str())) {
                found = cand + *s;
                return true;
            }
        return false;
    }
    if (exists(cand.c_str())) {
        found = cand;
        return true;
    }
    return false;
}

std::string joinPath(const std::string &dir, const char *name)
{
    if (!dir.empty() && dir.back() == '/')
        return dir + name;
    return dir + "/" + name;
}
} // namespace

// Search order: a name starting with a slash or backslash is tried as it stands; otherwise dir
// comes first, then the data pools in order. The first hit wins.
bool info::locateIn(const char *name, const std::string *dir, bool exact, std::string &found)
{
    if (!name || !*name)
        return false;
    if (name[0] == '/' || name[0] == '\\')
        return tryCandidate(name, exact, found);
    if (dir && tryCandidate(joinPath(*dir, name), exact, found))
        return true;
    LibState &g = lib();
    if (g.pools && *g.pools) {
        for (char **p = g.pools; *p; ++p)
            if (tryCandidate(joinPath(*p, name), exact, found))
                return true;
        // Once pools are set, the current directory is no longer a fallback; it is used only with
        // no pools or an empty list.
        return false;
    }
    return tryCandidate(name, exact, found);
}

extern "C" int InfoSetDataPools(const char *const *dirs)
{
    LibState &g = lib();
    return setList(g.pools, g.poolsMax, dirs);
}

extern "C" int InfoSetDataPoolsV(const char *dir, ...)
{
    va_list ap;
    va_start(ap, dir);
    std::vector<const char *> v = collectArgs(dir, ap);
    va_end(ap);
    return InfoSetDataPools(v.data());
}

// Never leaves the list null: with no pools set, an empty one is made and kept. The array is the
// library's own and is replaced by the next InfoSetDataPools.
extern "C" char **InfoGetDataPools(void)
{
    LibState &g = lib();
    if (!g.pools)
        g.pools = InfoMakeTxt(0, nullptr);
    return g.pools;
}

extern "C" int InfoGetDataPoolsMaxLen(void)
{
    return lib().poolsMax;
}

extern "C" int InfoSetFileSuffixes(const char *const *list)
{
    LibState &g = lib();
    return setList(g.suffixes, g.suffixesMax, list);
}

// Unlike the data pools, this may be null, which tryCandidate takes as "test the bare name".
extern "C" char **InfoGetFileSuffixes(void)
{
    return lib().suffixes;
}
extern "C" int InfoGetFileSuffixesMaxLen(void)
{
    return lib().suffixesMax;
}

// The result is a heap copy that the caller must free. Null means not found or an empty name; no
// error code is set here.
extern "C" char *InfoLocateFile(const char *name, int exact)
{
    std::string found;
    if (!locateIn(name, nullptr, exact != 0, found))
        return nullptr;
    return heapDup(found.c_str(), found.size());
}

// "/a/b.txt" gives "/a", and a bare "b.txt" gives ".", so the result can be put before another
// name in each case.
std::string info::dirNameOf(const std::string &path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/"; // a file in the root directory lives in "/", not in "."
    return path.substr(0, slash);
}

// ---- key tree -----------------------------------------------------------------------------------

namespace {
bool findSibling(tInfos *h, const char *key, size_t len, Node *&found);

// The parent of a key just found or made; its path is the key up to its last dot (taken from the
// key, which is in the cache, rather than from the parent node, which is not).
void setLastParent(tInfos *h, Node *parent, const char *key, size_t len)
{
    // For "Body.m" the cached path becomes "Body". A key without a dot has the root as parent and
    // leaves the cache as it was, so top-level keys go through the index.
    const void *dot = len ? ::memrchr(key, '.', len) : nullptr;
    if (parent == h->root || !dot)
        return;
    h->lastParent = parent;
    h->lastParentPath.assign(key, static_cast<size_t>(static_cast<const char *>(dot) - key));
}
} // namespace

// Asks the cached parent first, then the index. When findSibling returns true with n null, the key
// surely doesn't exist and the index isn't asked. A node of an outdated generation is reported as
// not found.
Node *info::findNode(tInfos *h, const char *key, size_t len)
{
    Node *n = nullptr;
    if (!(h->lastParent && findSibling(h, key, len, n))) {
        n = h->index.find(key, len, keyHash(key, len));
        if (n)
            setLastParent(h, n->parent, key, len);
    }
    return n && visible(n) ? n : nullptr;
}

namespace {
// Models read their keys group by group, so the next key is usually a sibling of the last one: it
// is found among the parent's (cache-hot) children without touching the large hash table.
bool findSibling(tInfos *h, const char *key, size_t len, Node *&found)
{
    const std::string &pp = h->lastParentPath;
    const size_t plen = pp.size();
    if (len <= plen || key[plen] != '.' || std::memcmp(key, pp.data(), plen) != 0)
        return false;
    Node *p = h->lastParent;
    const char *rest = key + plen + 1;
    const size_t restLen = len - plen - 1; // key need not end at len
    if (std::memchr(rest, '.', restLen))
        return false;
    // The bisection below needs the children in strcmp order; a sort may shift them, which does no
    // harm to hintKid, as it is only a guess that cmp checks.
    sortKids(p);
    auto **kids = static_cast<Node **>(p->kids.data);
    auto cmp = [&](int i) {
        const char *name = kids[i]->name;
        int r = std::strncmp(name, rest, restLen);
        // strncmp stops after restLen characters, so a longer name must be told apart: "mass"
        // against "ma" compares equal at first, but name[2] is 's', and the 1 places it after the
        // key.
        return r == 0 && name[restLen] ? 1 : r;
    };
    found = nullptr;
    // keys are mostly read in file order: try the child after the last one found first
    for (int i : {p->hintKid + 1, p->hintKid})
        if (i >= 0 && i < p->kids.len && cmp(i) == 0) {
            p->hintKid = i;
            found = kids[i];
            return true;
        }
    int lo = 0, hi = p->kids.len - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int r = cmp(mid);
        if (r == 0) {
            p->hintKid = mid;
            found = kids[mid];
            break;
        }
        if (r < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return true;
}

// Claims a key and the levels above it for owner. A level of the file is never handed to a key
// value generation. The climb stops at the first level that is the file's or already has this
// owner, taking those above as done.
void markOwner(tInfos *h, Node *n, int owner)
{
    // a file key makes its levels part of the file; a key value revives levels of old generations
    for (Node *p = n; p && p != h->root; p = p->parent) {
        if (p->ownerGen == -1 || p->ownerGen == owner)
            break;
        p->ownerGen = owner;
    }
}

// Finds or makes the node, and makes missing levels above it first by recursion: "A.B.c" needs
// "A.B", which needs "A". The sibling shortcut is taken only while the parent's children are
// sorted; otherwise findSibling would sort them again after each key that comes out of order.
Node *insertPath(tInfos *h, const char *key, size_t len, int owner, bool arena)
{
    uint32_t hash = keyHash(key, len);
    Node *n = nullptr;
    Node *parent = nullptr;
    // a sibling of the last key: the parent's sorted children answer without the hash table
    if (h->lastParent && h->lastParent->kidsSorted && findSibling(h, key, len, n)) {
        if (n) {
            markOwner(h, n, owner);
            return n;
        }
        // findSibling answered that the key is new below the cached parent, so neither the index
        // nor the recursion is needed.
        parent = h->lastParent;
    } else {
        n = h->index.find(key, len, hash);
    }
    if (n) {
        markOwner(h, n, owner);
        return n;
    }
    const void *dot = len ? ::memrchr(key, '.', len) : nullptr;
    if (!parent)
        parent = dot ? insertPath(h, key, static_cast<const char *>(dot) - key, owner, arena) : h->root;
    if (arena) {
        // Node and path share one piece, the path right behind the node with its terminator, hence
        // len + 1.
        char *mem = h->arena.alloc(sizeof(Node) + len + 1, alignof(Node));
        std::memset(mem, 0, sizeof(Node));
        n = reinterpret_cast<Node *>(mem);
        char *path = mem + sizeof(Node);
        std::memcpy(path, key, len);
        path[len] = 0;
        n->path = path;
        n->inArena = 1;
    } else {
        n = nodeNew();
        n->path = heapDup(key, len);
        n->heapPath = 1;
    }
    // The name is no copy but the tail of path: in "Body.m" the dot is at 4 and the name starts at
    // 5. It lives and dies with the path.
    n->name = dot ? n->path + (static_cast<const char *>(dot) - key) + 1 : n->path;
    n->pathLen = static_cast<uint32_t>(len);
    n->hash = hash;
    n->parent = parent;
    n->ownerGen = owner;
    n->kidsSorted = 1;
    // The path, its length and the hash must be set before the node enters the index.
    h->index.insert(n);
    tInfoDynArr &kids = parent->kids;
    if (!kids.data)
        _info_dynarr_init(&kids, sizeof(Node *), 30);
    _info_dynarr_reserve(&kids, kids.len + 1);
    auto **arr = static_cast<Node **>(kids.data);
    // One comparison with the last child is enough to keep the flag right: after "a" and "c",
    // adding "b" clears it, while names arriving in order never cause a sort.
    if (kids.len && std::strcmp(arr[kids.len - 1]->name, n->name) > 0)
        parent->kidsSorted = 0; // sorted lazily, when someone lists the level
    arr[kids.len++] = n;
    setLastParent(h, parent, key, len);
    return n;
}
} // namespace

// Null is returned for an empty key only. An owner of -1 makes the key part of the file, another
// value ties it to that key value generation. With arena set, new nodes live until the handle
// goes.
Node *info::insertKey(tInfos *h, const char *key, size_t len, int owner, bool arena)
{
    if (!len)
        return nullptr;
    return insertPath(h, key, len, owner, arena);
}

// Byte order by strcmp, the same order findSibling bisects in. Sibling names are unique, so the
// result doesn't depend on the order of insertion.
void info::sortKids(Node *n)
{
    if (n->kidsSorted)
        return;
    auto **arr = static_cast<Node **>(n->kids.data);
    std::sort(arr, arr + n->kids.len, [](const Node *a, const Node *b) { return std::strcmp(a->name, b->name) < 0; });
    n->kidsSorted = 1;
}

// Removes n if it has no children, line or override, and then each parent that became empty by it:
// deleting "A.B.c" also removes "A.B" and "A" if nothing else hangs on them. n may be freed on
// return, so callers must not use it again.
void info::deleteNodeIfEmpty(tInfos *h, Node *n)
{
    while (n && n != h->root && n->kids.len == 0 && !n->line && !n->over) {
        Node *parent = n->parent;
        auto **arr = static_cast<Node **>(parent->kids.data);
        int i = 0;
        while (i < parent->kids.len && arr[i] != n)
            ++i;
        if (i < parent->kids.len) {
            // Closing the gap keeps the order of the rest, so kidsSorted remains true if it was.
            std::memmove(arr + i, arr + i + 1, (parent->kids.len - i - 1) * sizeof(Node *));
            --parent->kids.len;
        }
        // The index, the cached parent and kvNodes all hold bare pointers to the node; each must
        // drop it before nodeFree.
        h->index.erase(n);
        if (h->lastParent == n)
            h->lastParent = nullptr;
        auto &kv = h->kvNodes;
        kv.erase(std::remove(kv.begin(), kv.end(), n), kv.end());
        nodeFree(n);
        n = parent;
    }
}

namespace {

// The key trace behind the check of the key reference in docs/ (tests/example): with the environment
// variable VQ_KEYTRACE naming a file, every key asked of a handle read from a file is appended to it
// once per process as "<file>\t<key>", found or not; keys the program set into the handle itself are
// left out. Without the variable a look-up pays one compare.
struct KeyTrace {
    // Negative means no tracing: the file couldn't be opened, or a write to it failed.
    int fd = -1;
    std::mutex lock;
    // Holds the whole output lines, so the same key read from two files is written twice, once for
    // each.
    std::unordered_set<std::string> seen;
};

KeyTrace *openKeyTrace()
{
    const char *path = std::getenv("VQ_KEYTRACE");
    if (path == nullptr || *path == '\0')
        return nullptr;
    auto *t = new KeyTrace; // lives to the end of the process: handles are read until then
    // Appended to by every program of a test at its place; a link or FIFO there is refused, so that
    // the start never waits for a reader.
    const char *why = "";
    t->fd = PathOpenLogFd(path, 0, &why);
    if (t->fd < 0)
        std::fprintf(stderr, "VQ_KEYTRACE: can't open '%s': %s\n", path, why);
    // Returned even when the open failed; traceKey then gives up at its test of fd.
    return t;
}

// Set once before main; a look-up tests only this pointer.
KeyTrace *const keyTrace = openKeyTrace();

void traceKey(const tInfos *h, const char *key, const Node *n)
{
    if (keyTrace->fd < 0 || !h->hasFileName || h->fileName.empty())
        return;
    if (n != nullptr && n->line != nullptr && (n->line->flags & (kChanged | kNew)) != 0)
        return;
    std::string line = h->fileName + '\t' + key + '\n';
    // The lock covers both the set and the write, so two threads asking for the same key write it
    // once.
    std::lock_guard<std::mutex> lk(keyTrace->lock);
    if (keyTrace->seen.insert(line).second && ::write(keyTrace->fd, line.data(), line.size()) < 0)
        keyTrace->fd = -1;
}

} // namespace

// Finds the node whether or not it carries a line, so a mere level such as "Body" above "Body.m"
// is a hit here. Callers must test n->line themselves.
Node *info::lookupNode(tInfos *h, const char *key)
{
    if (!h || !key) {
        setErr(InfoErr_NoKey);
        return nullptr;
    }
    // Key values changed since this handle last looked are applied before the search, so that
    // findNode sees the current generation. The lib() call also ensures the state that visible()
    // reads.
    if (h->kvGenSeen != lib().kvGen)
        applyKeyValues(h);
    Node *n = findNode(h, key, std::strlen(key));
    if (keyTrace != nullptr) [[unlikely]]
        traceKey(h, key, n);
    if (h->readTrace) [[unlikely]]
        noteRead(h, key, n);
    if (!n)
        setErr(InfoErr_NoKey);
    return n;
}

// Gives the override of the current generation if substitution is on, else the file's line.
// fileOnly skips the override, for the operations that need a line's place in the file. A level
// without a line yields null and InfoErr_NoKey.
Line *info::lookup(tInfos *h, const char *key, bool fileOnly)
{
    Node *n = lookupNode(h, key);
    if (!n)
        return nullptr;
    LibState &g = lib();
    if (!fileOnly && g.substMode && n->over && n->overGen == g.kvGen)
        return n->over;
    if (!n->line)
        setErr(InfoErr_NoKey);
    return n->line;
}

void info::setNodeLine(tInfos *h, Node *n, Line *l)
{
    n->line = l;
    h->index.setHint(n);
}

// ---- line list ----------------------------------------------------------------------------------

Line *info::groupEnd(Line *l)
{
    while (l->next && (l->next->cont || l->next->kind == kText))
        l = l->next;
    return l;
}

// The first text line of l's group, past the continuations of l itself, or null if the group has
// none.
Line *info::textLineAfter(Line *l)
{
    Line *x = l->next;
    while (x && x->cont)
        x = x->next;
    return x && x->kind == kText ? x : nullptr;
}

// Takes the line out without freeing it. Its links are cleared, so a loop must fetch the neighbour
// before the call.
void info::unlinkLine(tInfos *h, Line *l)
{
    (l->prev ? l->prev->next : h->first) = l->next;
    (l->next ? l->next->prev : h->last) = l->prev;
    l->prev = l->next = nullptr;
}

// A null pos means the front of the list. l takes its links before the neighbours are changed,
// because the old pos->next or h->first is still needed for that.
void info::insertAfter(tInfos *h, Line *pos, Line *l)
{
    l->prev = pos;
    l->next = pos ? pos->next : h->first;
    (l->next ? l->next->prev : h->last) = l;
    (pos ? pos->next : h->first) = l;
}

void info::appendLine(tInfos *h, Line *l)
{
    // In an empty list h->last is null, which insertAfter takes as the front, so no special case
    // is needed.
    insertAfter(h, h->last, l);
}

// Frees all lines of the group but the head, from the end backwards. Used before a key gets a new
// value, so that old continuation or text lines don't stay behind.
void info::removeGroupTail(tInfos *h, Line *head)
{
    Line *end = groupEnd(head);
    while (end != head) {
        Line *prev = end->prev;
        unlinkLine(h, end);
        lineFree(end);
        end = prev;
    }
}

// Prepares the line that a setter then fills. An existing key keeps its place in the file and,
// until overwritten, its value, but loses the rest of its group. A new line has a null value,
// which the caller must set.
Line *info::lineForSet(tInfos *h, const char *key)
{
    if (!h || !key || !*key) {
        setErr(InfoErr_BadKey);
        return nullptr;
    }
    if (h->kvGenSeen != lib().kvGen)
        applyKeyValues(h);
    // Owner -1 makes the key and its levels part of the file, even if a key value created them.
    // The result can't be null, as the empty key was turned away above.
    Node *n = insertKey(h, key, std::strlen(key), -1, false);
    Line *l = n->line;
    if (l && (l->kind == kKey || l->kind == kTextKey)) {
        removeGroupTail(h, l);
        l->flags &= static_cast<uint8_t>(~kNew);
        return l;
    }
    // new key (or one that was only a section name): a fresh line at the end of the file
    l = lineNew();
    l->key = heapDup(key);
    l->own = kOwnKey;
    l->flags = kNew;
    l->kind = kKey;
    appendLine(h, l);
    setNodeLine(h, n, l);
    return l;
}

// ---- parse errors -------------------------------------------------------------------------------

void info::addParseError(tInfos *h, const std::string &msg, const Line *l)
{
    tInfoErrMsg *e = errNew();
    std::string text = msg;
    if (!h->incStack.empty())
        text += " (File " + h->incStack.back() + ")";
    e->Msg = heapDup(text.c_str(), text.size());
    // -1 stands for an error that belongs to no line.
    e->LineNo = l ? l->lineNo : -1;
    // Borrowed, not copied: it is good only as long as the line's raw text.
    e->Line = l && l->raw ? l->raw : "";
    (h->errLast ? h->errLast->Next : h->errFirst) = e;
    h->errLast = e;
    ++h->errCount;
}

void info::clearParseErrors(tInfos *h)
{
    for (tInfoErrMsg *e = h->errFirst; e;) {
        tInfoErrMsg *next = e->Next;
        errFree(e);
        e = next;
    }
    h->errFirst = h->errLast = nullptr;
    h->errCount = 0;
}

// ---- structural operations ----------------------------------------------------------------------

extern "C" int InfoKeyKind(tInfos *h, const char *key)
{
    Line *l = lookup(h, key, false);
    if (!l)
        return 0;
    return l->kind == kKey ? 1 : l->kind == kTextKey ? 2 : 0;
}

// Deletes the key with its whole group. Keys below it stay: the node is removed only if it has no
// children left.
extern "C" int InfoDelKey(tInfos *h, const char *key)
{
    Node *n = lookupNode(h, key);
    // A section line only names a prefix; removing it would re-prefix the relative keys below it.
    if (!n || !n->line || n->line->kind == kSection)
        return fail(InfoErr_NoKey);
    Line *head = n->line;
    // The node lets go of line and override before the lines are freed; deleteNodeIfEmpty would
    // otherwise keep the node for them.
    setNodeLine(h, n, nullptr);
    n->over = nullptr;
    Line *end = groupEnd(head);
    for (Line *l = head;;) {
        Line *next = l->next;
        unlinkLine(h, l);
        lineFree(l);
        if (l == end)
            break;
        l = next;
    }
    deleteNodeIfEmpty(h, n);
    return 0;
}

namespace {
// Moves the group starting at head behind pos (pos null: to the front).
void moveGroup(tInfos *h, Line *head, Line *pos)
{
    // Only the outer links change; those inside the group stay. With A B C, moving C behind A
    // first leaves A B and then gives A C B. pos must not lie inside the group, which moveKey
    // checks.
    Line *end = groupEnd(head);
    if (pos == end || pos == head->prev)
        return;
    // detach [head, end]
    (head->prev ? head->prev->next : h->first) = end->next;
    (end->next ? end->next->prev : h->last) = head->prev;
    // Read after the detaching, so pos->next and h->first no longer point into the moved group.
    head->prev = pos;
    end->next = pos ? pos->next : h->first;
    (end->next ? end->next->prev : h->last) = end;
    (pos ? pos->next : h->first) = head;
    // a relative key read under a section keeps its meaning only where it was
    if (head->misc & kRelKey)
        head->flags |= kChanged;
}

Line *fileLine(tInfos *h, const char *key)
{
    return lookup(h, key, true);
}
} // namespace

namespace {
// Moves the group of other before the line of key (top of file without key) or behind its group
// (end of file without key).
int moveKey(tInfos *h, const char *key, const char *other, bool behind)
{
    Line *lo = fileLine(h, other);
    if (!lo)
        return -1;
    Line *lk = nullptr;
    if (key && !(lk = fileLine(h, key)))
        return -1;
    if (lk == lo)
        return 0;
    // Null here means the top of the file, either because no key was given or because its line is
    // the first.
    Line *pos = behind ? (lk ? groupEnd(lk) : h->last) : (lk ? lk->prev : nullptr);
    Line *end = groupEnd(lo);
    for (Line *p = lo; p != end->next; p = p->next)
        if (p == lk || (behind && p == pos))
            return 0; // onto itself
    moveGroup(h, lo, pos);
    return 0;
}
} // namespace

extern "C" int InfoMoveKeyBefore(tInfos *h, const char *key, const char *other)
{
    return moveKey(h, key, other, false);
}

extern "C" int InfoMoveKeyBehind(tInfos *h, const char *key, const char *other)
{
    return moveKey(h, key, other, true);
}

namespace {
// A comment line has no key and no node, so it is reached only through the line list. Null text
// gives an empty line.
Line *newComment(const char *text)
{
    Line *l = lineNew();
    l->kind = kComment;
    l->flags = kChanged;
    l->value = heapDup(text ? text : "");
    l->own = kOwnValue;
    return l;
}
} // namespace

extern "C" int InfoAddLineBefore(tInfos *h, const char *key, const char *text)
{
    if (!h)
        return fail(InfoErr_NoKey);
    Line *lk = nullptr;
    if (key && !(lk = fileLine(h, key)))
        return -1;
    // If the key's line is the first, its prev is null and the comment becomes the new first line,
    // the same as without a key.
    insertAfter(h, lk ? lk->prev : nullptr, newComment(text));
    return 0;
}

extern "C" int InfoAddLineBehind(tInfos *h, const char *key, const char *text)
{
    if (!h)
        return fail(InfoErr_NoKey);
    Line *lk = nullptr;
    if (key && !(lk = fileLine(h, key)))
        return -1;
    // Placed behind the whole group; right behind the head it would cut a text key off from its
    // lines, since groupEnd stops at a comment.
    insertAfter(h, lk ? groupEnd(lk) : h->last, newComment(text));
    return 0;
}

// Type 2 collects the unread keys of all depths, sections left out, parents before children; type
// 3 collects all nodes with a line, children before parents; other types give the direct children
// only. For A, A.b and A.c, type 3 yields A.b, A.c, A. A hidden node is skipped with all below it.
void info::listNodes(tInfos *h, Node *base, int type, std::vector<Node *> &out)
{
    sortKids(base);
    auto **kids = static_cast<Node **>(base->kids.data);
    for (int i = 0; i < base->kids.len; ++i) {
        Node *k = kids[i];
        if (!visible(k))
            continue;
        if (type == 2) {
            if (k->line && k->line->kind != kSection && !(k->line->flags & kRead))
                out.push_back(k);
            listNodes(h, k, type, out);
        } else if (type == 3) {
            listNodes(h, k, type, out);
            if (k->line)
                out.push_back(k);
        } else {
            out.push_back(k);
        }
    }
}

// Returns a null-terminated array of copies that the caller frees, with only the null in it if
// nothing matches. Type 1 gives bare names, the others full paths; the prefix itself is not
// listed. Null is returned when the handle or the prefix doesn't exist.
extern "C" char **InfoListKeys(tInfos *h, const char *prefix, int type)
{
    if (!h) {
        setErr(InfoErr_NoKey);
        return nullptr;
    }
    if (h->kvGenSeen != lib().kvGen)
        applyKeyValues(h);
    Node *base = !prefix || !*prefix ? h->root : findNode(h, prefix, std::strlen(prefix));
    if (!base) {
        setErr(InfoErr_NoKey);
        return nullptr;
    }
    std::vector<Node *> nodes;
    listNodes(h, base, type, nodes);
    auto **out = static_cast<char **>(VQ_Malloc((nodes.size() + 1) * sizeof(char *)));
    for (size_t i = 0; i < nodes.size(); ++i)
        out[i] = heapDup(type == 1 ? nodes[i]->name : nodes[i]->path);
    out[nodes.size()] = nullptr;
    return out;
}

// Copies each key of src for which skip returns 0 into dst; keys only dst has are untouched.
// Sections are listed too, but have kind 0 and are passed over.
extern "C" int InfoMerge(tInfos *dst, tInfos *src, int (*skip)(void *data, const char *key), void *data)
{
    char **keys = InfoListKeys(src, "", 3);
    if (!keys || !dst)
        return -1;
    int rc = 0;
    for (char **k = keys; *k; ++k) {
        if (skip && skip(data, *k))
            continue;
        int kind = InfoKeyKind(src, *k);
        if (kind == 1) {
            const char *v = nullptr;
            InfoGetStr(&v, src, *k);
            // The results are gathered, so one failing key doesn't stop the others; the -1 comes
            // at the end.
            rc |= InfoSetStr(dst, *k, v);
        } else if (kind == 2) {
            char **lines = nullptr;
            InfoGetTxt(&lines, src, *k);
            rc |= InfoSetTxt(dst, *k, lines);
            std::free(lines);
        }
    }
    InfoFreeTxt(keys);
    return rc ? -1 : 0;
}

extern "C" int InfoAddToCategory(tInfos *h, const char *name)
{
    if (!h || !name)
        return -1;
    auto &c = h->categories;
    // The list is kept sorted and free of duplicates: lower_bound gives the place where the name
    // is or belongs.
    auto it = std::lower_bound(c.begin(), c.end(), std::string(name));
    if (it == c.end() || *it != name)
        c.insert(it, name);
    // Makes the stamp differ from the current generation, so the next look-up applies the key
    // values again with the changed categories.
    h->kvGenSeen = -1;
    return 0;
}

// A name that isn't in the list is no error; the result is 0 all the same.
extern "C" int InfoRemoveFromCategory(tInfos *h, const char *name)
{
    if (!h || !name)
        return -1;
    auto &c = h->categories;
    c.erase(std::remove(c.begin(), c.end(), std::string(name)), c.end());
    h->kvGenSeen = -1;
    return 0;
}

// ---- error texts --------------------------------------------------------------------------------

extern "C" const char *InfoStrError(void)
{
    // Indexed by InfoErrno, so the order of the texts must follow the error codes. The two codes
    // for binary data are handled apart below.
    static const char *const texts[] = {"No error",
                                        "Internal error in infofile library",
                                        "Bad file name",
                                        "Invalid file type",
                                        "Invalid file data",
                                        "Incompatible infofile / matrix format",
                                        "File read error (#)",
                                        "File write error (#)",
                                        "Bad key",
                                        "Bad subkey",
                                        "Too many subkeys",
                                        "No such key",
                                        "Key type / matrix type mismatch",
                                        "Illegal matrix type",
                                        "Incompatible matrix format",
                                        "Matrix header is not present or contains an error",
                                        "Syntax error in table data",
                                        "Illegal number of table elements"};
    // Shared by all calls: the returned text holds only until the next one, so a caller who wants
    // to keep it must copy it.
    static char buf[512];
    const char *t = nullptr;
    if (InfoErrno >= 0 && InfoErrno < static_cast<int>(sizeof texts / sizeof *texts))
        t = texts[InfoErrno];
    else if (InfoErrno == InfoErr_BinCorrupt)
        t = "Corrupt binary data";
    else if (InfoErrno == InfoErr_BinFormat)
        t = "Unknown binary format";
    if (!t) {
        std::snprintf(buf, sizeof buf, "Illegal error code (%d)", InfoErrno);
        return buf;
    }
    std::string s = t;
    // The '#' is replaced by the system's reason: code 6 with ENOENT gives "File read error (No
    // such file or directory)". Texts without it are copied as they are.
    size_t hash = s.find('#');
    if (hash != std::string::npos)
        s.replace(hash, 1, std::strerror(InfoSysErrno));
    std::snprintf(buf, sizeof buf, "%s", s.c_str());
    return buf;
}
