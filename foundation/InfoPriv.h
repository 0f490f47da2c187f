// InfoPriv.h — internals of the infofile library shared by its sources: line records, the key tree
// with its hash index, the handle record, the library-wide state and the helper containers.
// Only foundation/Info*.cpp, the infofile tests and the infofile fuzzer include this.
#pragma once

#include "InfoUtils.h"
#include "VQMem.h"

#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// ---- helper containers (C linkage) -----------------------------------------------------------
extern "C" {
typedef struct tInfoDynArr {
    int elemSize; // bytes per element
    int len;      // elements in use (kept by the users)
    int cap;      // elements allocated
    void *data;
} tInfoDynArr;

typedef struct tInfoTxtBuf {
    char **slots; // NULL-terminated at all times
    int cap;      // slots allocated
    int count;    // texts held
    int nocopy;   // 1: store and drop the caller's pointers without copying or freeing
} tInfoTxtBuf;

void _info_dynarr_init(tInfoDynArr *a, int elemSize, int cap);
tInfoDynArr *_info_dynarr_new(int elemSize, int cap);
tInfoDynArr *_info_dynarr_new_rounded(int elemSize, int cap, int multiple);
int _info_dynarr_reserve(tInfoDynArr *a, int n);
int _info_dynarr_reserve_rounded(tInfoDynArr *a, int n, int multiple);
void _info_dynarr_free(tInfoDynArr *a);
void _info_dynarr_free_strings(tInfoDynArr *a);

void _info_txtbuf_init(tInfoTxtBuf *b, int nocopy, const char *first, ...);
tInfoTxtBuf *_info_txtbuf_new(int nocopy, ...);
int _info_txtbuf_reserve(tInfoTxtBuf *b, int n);
void _info_txtbuf_append(tInfoTxtBuf *b, const char *text);
void _info_txtbuf_append_all(tInfoTxtBuf *b, const char *text, ...);
void _info_txtbuf_append_bytes(tInfoTxtBuf *b, const void *bytes, int n);
void _info_txtbuf_insert(tInfoTxtBuf *b, const char *text, int index);
void _info_txtbuf_remove(tInfoTxtBuf *b, int index, int n);
void _info_txtbuf_truncate(tInfoTxtBuf *b, int count);
void _info_txtbuf_clear(tInfoTxtBuf *b);
void _info_txtbuf_free(tInfoTxtBuf *b);
void _info_txtbuf_delete(tInfoTxtBuf *b);
char **_info_txtbuf_detach(tInfoTxtBuf *b);

char **_info_txt_concat(const char *const *a, const char *const *b);

extern int _info_byte_order; // 1 when binary headers must be byte-reversed (little-endian host)
void _info_set_byte_order(void);
// _info_swapN copy N bytes reversed (dst may equal src); _info_revN reverse in place.
void *_info_swap2(void *dst, const void *src);
void _info_rev2(void *p);
unsigned short _info_swap16(unsigned short v);
short _info_swap_short(short v);
void *_info_swap4(void *dst, const void *src);
void _info_rev4(void *p);
uint32_t _info_swap32(uint32_t v);
int _info_swap_int(int v);
unsigned _info_swap_uint(unsigned v);
float _info_swap_float(float v);
long _info_swap_long(long v);
unsigned long _info_swap_ulong(unsigned long v);
void *_info_swap8(void *dst, const void *src);
void _info_rev8(void *p);
uint64_t _info_swap64(uint64_t v);
double _info_swap_double(double v);

void *_info_mem_dup(const void *block, size_t n);
char *_info_str_wipe(char *text);
void _info_mem_wipe(void *block, size_t n);
uint32_t _info_rand32(void);
int _info_bsearch(int *index, const void *key, const void *array, int count, int size,
                  int (*compare)(const void *key, const void *elem));
char *_info_str_bcat(char *dst, size_t size, const char *a, const char *b);
char *_info_str_concat(const char *text, ...);
int _info_ptrarr_count(const void *const *array);
void **_info_ptrarr_make(const void *first, ...);
void _info_txt_print(const char *const *lines, const char *prefix, const char *suffix);
unsigned char *_info_txt_pack(unsigned char *dst, int n, const char *const *texts);
const unsigned char *_info_txt_unpack(const unsigned char *src, int *count, char ***array);
const char *_info_platform_name(void);
void _info_platform_cleanup(void);
}

namespace info {

enum : uint8_t { kUnrec = 0, kComment = 1, kSection = 2, kKey = 3, kTextKey = 4, kText = 5 };
enum : uint8_t { kChanged = 1, kRead = 2, kNew = 4 };       // Line::flags
enum : uint8_t { kOwnKey = 1, kOwnValue = 2, kOwnRaw = 4 }; // Line::own: heap texts
enum : uint8_t { kPopLine = 1, kRelKey = 2, kNulCut = 4 };  // Line::misc; kNulCut: a NUL byte ends raw early

// One line of a handle (or of a key value's value, outside any handle). POD: taken from a pool.
struct Line {
    Line *prev, *next;
    const char *raw; // the line as read (no CR/LF); null for created lines
    char *key;       // full dotted key (section, key and text key lines)
    char *value;     // value, text of a text line, or text of a comment line
    char *subst;     // last substitution result (heap) or null
    int lineNo;      // 1-based in the file it came from; -1 for generated lines
    uint8_t kind;
    uint8_t flags;
    uint8_t cont;    // continues the previous logical line
    uint8_t hasRefs; // value holds substitution references
    uint8_t own;
    uint8_t misc;
    const struct KeyOrigin *origin; // set by the program from another file (InfoSetKeyOrigin), or null
};

// One level of the key tree. POD: taken from a pool, or for keys read from a file from the
// handle's arena with its path right behind it, so that a look-up finds both in one memory access.
struct Node {
    const char *path; // full dotted key
    uint32_t pathLen;
    uint32_t hash;
    Line *line;   // the file's line for this key
    Line *over;   // line of a key value in force
    int ownerGen; // -1: belongs to the file; else the key-value generation that made it
    int overGen;
    Node *parent;
    const char *name; // last component (points into path)
    tInfoDynArr kids; // Node*, sorted by name when kidsSorted
    int hintKid;      // index of the child found last (look-ups run in file order)
    uint8_t kidsSorted;
    uint8_t heapPath;
    uint8_t inArena; // lives in the handle's arena: never returned to the pool
};

uint32_t keyHash(const char *s, size_t n);

// Open-addressing hash of full key paths: look-ups are one probe sequence, no tree walk. A slot
// holds 32 bits of the key's hash beside the node, so probing past other keys never touches their
// nodes, and the address of the key's line, requested together with the node: a look-up in random
// order then waits for one memory access (node, path and value lie together, see Node), not three.
// The line address is only a prefetch hint, never used to reach the line; big tables ask for huge
// pages.
class KeyIndex {
public:
    KeyIndex() = default;
    KeyIndex(const KeyIndex &) = delete;
    KeyIndex &operator=(const KeyIndex &) = delete;
    ~KeyIndex();
    Node *find(const char *key, size_t len, uint32_t hash) const;
    void insert(Node *n);
    void erase(Node *n);
    void setHint(const Node *n); // after the node's line changed
    void clear();
    struct Slot {
        uint64_t node; // node address << 16 | upper 16 bits of the hash; 0: free
        uint64_t hint; // line address << 16 | lower 16 bits of the hash
    };

private:
    Slot *slots_ = nullptr;
    uint32_t mask_ = 0;
    uint32_t count_ = 0;
    void grow();
    Slot *slotOf(const Node *n) const;
};

// Bump allocator for the texts of parsed lines; released with the handle.
class Arena {
public:
    char *alloc(size_t n, size_t align = 1);
    char *dup(const char *s, size_t n)
    {
        char *p = alloc(n + 1);
        std::memcpy(p, s, n);
        p[n] = 0;
        return p;
    }
    void clear()
    {
        chunks_.clear();
        cur_ = nullptr;
        left_ = 0;
    }

private:
    std::vector<std::unique_ptr<char[]>> chunks_;
    char *cur_ = nullptr;
    size_t left_ = 0;
    size_t next_ = 4096;
};

struct FileId {
    uint64_t dev = 0, ino = 0;
};

// The raw text of one read: a block from VQ_TryMalloc, since its size is the file's.
using TextBlock = std::unique_ptr<char[], VQ_FreeDeleter>;
bool fileIdOf(const char *path, FileId *id);

// Record pools (lines, nodes, parse errors): blocks of 29, returned to the system only at clean-up.
Line *lineNew();
void lineFree(Line *l); // frees owned texts and returns the record
Node *nodeNew();
void nodeFree(Node *n);
tInfoErrMsg *errNew();
void errFree(tInfoErrMsg *e);
void poolsRelease();

// The texts of a NULL-ended argument list, first included, as a NULL-terminated vector.
std::vector<const char *> collectArgs(const char *first, va_list ap);
char *heapDup(const char *s);
char *heapDup(const char *s, size_t n);
void setValue(Line *l, const char *v); // heap copy, frees the old owned value
void setKey(Line *l, const char *k);

// ---- library-wide state -------------------------------------------------------------------------
struct SubstValue {
    std::string name, value;
    int refs = 0;
};
struct Unresolved {
    tInfos *h = nullptr;
    std::string file;
    std::vector<std::string> names;
    std::vector<char *> view; // NULL-terminated array over names, rebuilt when asked for
};
struct KeyValue {
    std::string spec, category, key;
    Line *line = nullptr;
};

struct LibState {
    std::vector<tInfos *> handles;
    char **pools = nullptr;
    int poolsMax = 0;
    char **suffixes = nullptr;
    int suffixesMax = 0;
    std::vector<SubstValue> values; // sorted by name
    std::vector<Unresolved> unresolved;
    std::vector<KeyValue> keyValues; // sorted by spec
    int kvGen = 0;
    bool substMode = true;
};
LibState &lib();

void setErr(int code, int sysErr = 0);
inline int fail(int code, int sysErr = 0)
{
    setErr(code, sysErr);
    return -1;
}

// ---- handle operations shared between the sources -------------------------------------------------
Node *findNode(tInfos *h, const char *key, size_t len);  // visible nodes only
Node *lookupNode(tInfos *h, const char *key);            // visible node after key values; null: 11
Line *lookup(tInfos *h, const char *key, bool fileOnly); // null: InfoErrno 11
// owner -1: the key belongs to the file; else the key-value generation that needs it.
Node *insertKey(tInfos *h, const char *key, size_t len, int owner, bool arena);
Line *lineForSet(tInfos *h, const char *key);  // null: InfoErrno 8
void setNodeLine(tInfos *h, Node *n, Line *l); // n->line, keeping the index's hint
Line *groupEnd(Line *l);                       // last line of l's group
Line *textLineAfter(Line *l);                  // next text line of a text key, or null
void unlinkLine(tInfos *h, Line *l);
void insertAfter(tInfos *h, Line *pos, Line *l); // pos null: at the front
void appendLine(tInfos *h, Line *l);
void removeGroupTail(tInfos *h, Line *head); // frees continuation and text lines
void deleteNodeIfEmpty(tInfos *h, Node *n);
void addParseError(tInfos *h, const std::string &msg, const Line *l);
void clearParseErrors(tInfos *h);
void listNodes(tInfos *h, Node *base, int type, std::vector<Node *> &out);
void sortKids(Node *n);
void applyKeyValues(tInfos *h);
void forgetHandleValues(tInfos *h);
const char *lineValue(tInfos *h, Line *l); // value after substitution
bool scanHasRefs(const char *v);
void setLineText(Line *l, const char *value); // value + reference flag
int setTextLines(tInfos *h, Line *head, int n, const char *const *lines);
void buildOutput(tInfos *h, std::string &out, bool v1);
Line *lookupRead(tInfos *h, const char *key);                // effective line, marked read
int binFromLine(tInfos *h, Line *l, void **data, int *size); // decodes a text key's binary value
double toDouble(const char *s);                              // standard decimal conversion, fast path
void md5(const void *data, size_t n, unsigned char out[16]); // RFC 1321 digest
std::string dirNameOf(const std::string &path);
// Locates a file the way the readers do; dir (may be null) is tried before the data pools.
bool locateIn(const char *name, const std::string *dir, bool exact, std::string &found);

} // namespace info

namespace info {
// Where a key the program set into a handle stands in the file it came from (a property file a
// reader merged in): its file, section and name there.
struct KeyOrigin {
    std::string file, where, name;
};
// The keys asked of a handle while its reads are traced (InfoTraceReads), found or not.
struct ReadTrace;
struct ReadTraceFree {
    void operator()(ReadTrace *t) const;
};
} // namespace info

struct tInfos {
    int version = 1001;
    bool hasFileName = false;
    std::string fileName;
    std::vector<std::string> incStack; // top = back
    size_t readLines = 0;              // lines cut by the running read, included files too
    size_t readBytes = 0;
    int readIncludes = 0; // includes followed by the running read
    std::vector<info::FileId> incIds;
    info::FileId topId;
    bool hasTopId = false;
    info::Line *first = nullptr, *last = nullptr;
    info::Node *root = nullptr;
    info::KeyIndex index;
    tInfoErrMsg *errFirst = nullptr, *errLast = nullptr;
    int errCount = 0;
    std::vector<std::string> categories; // sorted, unique
    int kvGenSeen = -1;
    std::vector<info::Node *> kvNodes; // nodes touched by key values
    info::Node *lastParent = nullptr;  // parent of the last key found: siblings are found next
    std::string lastParentPath;        // its path, kept here so a non-sibling costs no cache miss
    std::string fmtBuf;
    info::Arena arena;
    std::vector<info::TextBlock> blocks;                             // raw texts of the reads
    std::unique_ptr<info::ReadTrace, info::ReadTraceFree> readTrace; // none unless traced
    std::vector<std::unique_ptr<info::KeyOrigin>> origins;           // of lines set from other files
};

namespace info {
// Notes a look-up of a traced handle and the node it found, if any.
void noteRead(tInfos *h, const char *key, const Node *n);
// Ends the trace of a handle about to be deleted; what it found is told with the next report of
// every trace (InfoTraceReadsTextAll).
void keepTrace(tInfos *h);
} // namespace info
