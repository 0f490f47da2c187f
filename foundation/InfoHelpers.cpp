// InfoHelpers.cpp — small containers under the infofile library: line arrays (the public form of
// text values), the line-array builder, the dynamic array, byte-order reversal, the pseudo-random
// sequence of binary values, memory wiping and the binary search with insertion index.
#include "InfoPriv.h"
#include "SysUtils.h"
#include "VQMem.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <sys/time.h>

namespace {

char *dupText(const char *s)
{
    return info::heapDup(s ? s : "");
}

int sepChar(int sep)
{
    return sep == 0 ? '\n' : sep;
}

void *xrealloc(void *p, size_t n)
{
    return VQ_Realloc(p, n);
}

} // namespace

// ---- line arrays ------------------------------------------------------------------------------

extern "C" char **InfoMakeTxt(int nocopy, ...)
{
    tInfoTxtBuf b;
    _info_txtbuf_init(&b, nocopy, nullptr);
    va_list ap;
    va_start(ap, nocopy);
    for (const char *s = va_arg(ap, const char *); s; s = va_arg(ap, const char *))
        _info_txtbuf_append(&b, s);
    va_end(ap);
    return _info_txtbuf_detach(&b);
}

extern "C" void InfoFreeTxt(char **lines)
{
    if (!lines)
        return;
    for (char **p = lines; *p; ++p)
        std::free(*p);
    std::free(lines);
}

extern "C" int InfoTxtLength(const char *const *lines)
{
    int n = 0;
    if (lines)
        while (lines[n])
            ++n;
    return n;
}

extern "C" char **InfoDupTxt(const char *const *lines)
{
    int n = InfoTxtLength(lines);
    auto **out = static_cast<char **>(xrealloc(nullptr, (n + 1) * sizeof(char *)));
    for (int i = 0; i < n; ++i)
        out[i] = dupText(lines[i]);
    out[n] = nullptr;
    return out;
}

extern "C" int InfoTxtCompare(const char *const *a, const char *const *b)
{
    for (int i = 0;; ++i) {
        const char *x = a ? a[i] : nullptr, *y = b ? b[i] : nullptr;
        if (!x && !y)
            return 0;
        if (!x)
            return -1;
        if (!y)
            return 1;
        if (int r = std::strcmp(x, y))
            return r;
    }
}

extern "C" int InfoTxtContains(const char *const *lines, const char *text)
{
    if (lines && text)
        for (; *lines; ++lines)
            if (std::strcmp(*lines, text) == 0)
                return 1;
    return 0;
}

extern "C" char *InfoJoinTxt(const char *const *lines, int sep)
{
    int n = InfoTxtLength(lines);
    size_t len = 0;
    for (int i = 0; i < n; ++i)
        len += std::strlen(lines[i]) + 1;
    char *out = static_cast<char *>(xrealloc(nullptr, len + 1));
    char *p = out;
    for (int i = 0; i < n; ++i) {
        size_t l = std::strlen(lines[i]);
        std::memcpy(p, lines[i], l);
        p += l;
        *p++ = static_cast<char>(sepChar(sep));
    }
    if (n > 0)
        --p; // no separator after the last text
    *p = 0;
    return out;
}

extern "C" char **InfoSplitStr(const char *text, int sep)
{
    const char c = static_cast<char>(sepChar(sep));
    if (!text)
        text = "";
    int nsep = 0;
    for (const char *p = text; *p; ++p)
        nsep += *p == c;
    auto **out = static_cast<char **>(xrealloc(nullptr, (nsep + 2) * sizeof(char *)));
    int n = 0;
    const char *start = text;
    while (*start) {
        const char *end = std::strchr(start, c);
        if (!end) {
            out[n++] = info::heapDup(start);
            break;
        }
        out[n++] = info::heapDup(start, end - start);
        start = end + 1; // a separator at the very end adds no empty piece
    }
    out[n] = nullptr;
    return out;
}

extern "C" char **InfoKeySplit(const char *key)
{
    if (!key || !*key)
        return InfoMakeTxt(0, nullptr);
    // Unlike InfoSplitStr, a trailing "." gives an empty last level: "a." has the levels a and "".
    tInfoTxtBuf b;
    _info_txtbuf_init(&b, 0, nullptr);
    const char *start = key;
    for (;;) {
        const char *dot = std::strchr(start, '.');
        if (!dot) {
            _info_txtbuf_append(&b, start);
            break;
        }
        _info_txtbuf_append_bytes(&b, start, static_cast<int>(dot - start));
        start = dot + 1;
    }
    return _info_txtbuf_detach(&b);
}

extern "C" char *InfoKeyJoin(const char *const *parts)
{
    return InfoJoinTxt(parts, '.');
}

extern "C" char **_info_txt_concat(const char *const *a, const char *const *b)
{
    tInfoTxtBuf out;
    _info_txtbuf_init(&out, 0, nullptr);
    for (const char *const *arr : {a, b})
        for (int i = 0; arr && arr[i]; ++i)
            if (!InfoTxtContains(out.slots, arr[i]))
                _info_txtbuf_append(&out, arr[i]);
    char **res = _info_txtbuf_detach(&out);
    return static_cast<char **>(xrealloc(res, (InfoTxtLength(res) + 1) * sizeof(char *)));
}

// ---- line-array builder -----------------------------------------------------------------------

extern "C" void _info_txtbuf_init(tInfoTxtBuf *b, int nocopy, const char *first, ...)
{
    b->cap = 7;
    b->count = 0;
    b->nocopy = nocopy;
    b->slots = static_cast<char **>(xrealloc(nullptr, b->cap * sizeof(char *)));
    b->slots[0] = nullptr;
    if (!first)
        return;
    _info_txtbuf_append(b, first);
    va_list ap;
    va_start(ap, first);
    for (const char *s = va_arg(ap, const char *); s; s = va_arg(ap, const char *))
        _info_txtbuf_append(b, s);
    va_end(ap);
}

extern "C" tInfoTxtBuf *_info_txtbuf_new(int nocopy, ...)
{
    auto *b = static_cast<tInfoTxtBuf *>(xrealloc(nullptr, sizeof(tInfoTxtBuf)));
    _info_txtbuf_init(b, nocopy, nullptr);
    va_list ap;
    va_start(ap, nocopy);
    for (const char *s = va_arg(ap, const char *); s; s = va_arg(ap, const char *))
        _info_txtbuf_append(b, s);
    va_end(ap);
    return b;
}

extern "C" int _info_txtbuf_reserve(tInfoTxtBuf *b, int n)
{
    if (b->cap > n + 1)
        return 0;
    int cap = b->cap > 0 ? b->cap : 7;
    while (cap <= n + 1)
        cap *= 2;
    b->slots = static_cast<char **>(xrealloc(b->slots, cap * sizeof(char *)));
    b->cap = cap;
    return 1;
}

extern "C" void _info_txtbuf_append(tInfoTxtBuf *b, const char *text)
{
    _info_txtbuf_insert(b, text, b->count);
}

extern "C" void _info_txtbuf_append_all(tInfoTxtBuf *b, const char *text, ...)
{
    if (!text)
        return;
    _info_txtbuf_append(b, text);
    va_list ap;
    va_start(ap, text);
    for (const char *s = va_arg(ap, const char *); s; s = va_arg(ap, const char *))
        _info_txtbuf_append(b, s);
    va_end(ap);
}

extern "C" void _info_txtbuf_append_bytes(tInfoTxtBuf *b, const void *bytes, int n)
{
    _info_txtbuf_reserve(b, b->count + 1);
    b->slots[b->count++] = info::heapDup(static_cast<const char *>(bytes), n > 0 ? n : 0);
    b->slots[b->count] = nullptr;
}

extern "C" void _info_txtbuf_insert(tInfoTxtBuf *b, const char *text, int index)
{
    if (index < 0 || index > b->count)
        index = b->count;
    _info_txtbuf_reserve(b, b->count + 1);
    std::memmove(b->slots + index + 1, b->slots + index, (b->count - index) * sizeof(char *));
    b->slots[index] = b->nocopy ? const_cast<char *>(text) : dupText(text);
    b->slots[++b->count] = nullptr;
}

extern "C" void _info_txtbuf_remove(tInfoTxtBuf *b, int index, int n)
{
    if (index < 0 || index >= b->count || n <= 0)
        return;
    if (n > b->count - index)
        n = b->count - index;
    if (!b->nocopy)
        for (int i = index; i < index + n; ++i)
            std::free(b->slots[i]);
    std::memmove(b->slots + index, b->slots + index + n, (b->count - index - n) * sizeof(char *));
    b->count -= n;
    b->slots[b->count] = nullptr;
}

extern "C" void _info_txtbuf_truncate(tInfoTxtBuf *b, int count)
{
    if (count < 0)
        count = 0;
    _info_txtbuf_reserve(b, count);
    for (int i = b->count; i < count; ++i) // growing exposes slots that were never set
        b->slots[i] = nullptr;
    b->count = count;
    b->slots[count] = nullptr;
}

extern "C" void _info_txtbuf_clear(tInfoTxtBuf *b)
{
    if (!b->nocopy)
        for (int i = 0; i < b->count; ++i)
            std::free(b->slots[i]);
    b->count = 0;
    if (b->slots)
        b->slots[0] = nullptr;
}

extern "C" void _info_txtbuf_free(tInfoTxtBuf *b)
{
    _info_txtbuf_clear(b);
    std::free(b->slots);
    b->slots = nullptr;
    b->cap = b->count = 0;
}

extern "C" void _info_txtbuf_delete(tInfoTxtBuf *b)
{
    if (!b)
        return;
    _info_txtbuf_free(b);
    std::free(b);
}

extern "C" char **_info_txtbuf_detach(tInfoTxtBuf *b)
{
    char **slots = b->slots;
    if (!slots) {
        slots = static_cast<char **>(xrealloc(nullptr, sizeof(char *)));
        slots[0] = nullptr;
    }
    b->slots = nullptr;
    b->cap = b->count = 0;
    return slots;
}

// ---- dynamic array ----------------------------------------------------------------------------

namespace {
int roundUp(int n, int multiple)
{
    return multiple > 1 ? (n + multiple - 1) / multiple * multiple : n;
}
} // namespace

extern "C" void _info_dynarr_init(tInfoDynArr *a, int elemSize, int cap)
{
    a->elemSize = elemSize;
    a->len = 0;
    a->cap = cap > 0 ? cap : 0;
    a->data = a->cap ? xrealloc(nullptr, static_cast<size_t>(a->cap) * elemSize) : nullptr;
}

extern "C" tInfoDynArr *_info_dynarr_new(int elemSize, int cap)
{
    auto *a = static_cast<tInfoDynArr *>(xrealloc(nullptr, sizeof(tInfoDynArr)));
    _info_dynarr_init(a, elemSize, cap);
    return a;
}

extern "C" tInfoDynArr *_info_dynarr_new_rounded(int elemSize, int cap, int multiple)
{
    return _info_dynarr_new(elemSize, roundUp(cap, multiple));
}

extern "C" int _info_dynarr_reserve(tInfoDynArr *a, int n)
{
    return _info_dynarr_reserve_rounded(a, n, 1);
}

extern "C" int _info_dynarr_reserve_rounded(tInfoDynArr *a, int n, int multiple)
{
    if (a->cap >= n)
        return 0;
    int cap = a->cap > 0 ? a->cap : 1;
    while (cap < n)
        cap *= 2;
    cap = roundUp(cap, multiple);
    a->data = xrealloc(a->data, static_cast<size_t>(cap) * a->elemSize);
    a->cap = cap;
    return 1;
}

extern "C" void _info_dynarr_free(tInfoDynArr *a)
{
    std::free(a->data);
    a->data = nullptr;
    a->elemSize = a->len = a->cap = 0;
}

extern "C" void _info_dynarr_free_strings(tInfoDynArr *a)
{
    auto **s = static_cast<char **>(a->data);
    for (int i = 0; i < a->len; ++i)
        std::free(s[i]);
    _info_dynarr_free(a);
}

// ---- byte order ---------------------------------------------------------------------------------

extern "C" {
int _info_byte_order = 0;

void _info_set_byte_order(void)
{
    const uint16_t probe = 1;
    unsigned char first;
    std::memcpy(&first, &probe, 1);
    _info_byte_order = first == 1; // little-endian: headers are reversed into big-endian order
}
}

namespace {
template <int N> void *swapCopy(void *dst, const void *src)
{
    unsigned char tmp[N];
    std::memcpy(tmp, src, N);
    auto *d = static_cast<unsigned char *>(dst);
    for (int i = 0; i < N; ++i)
        d[i] = tmp[N - 1 - i];
    return dst;
}
template <class T> T swapValue(T v)
{
    swapCopy<sizeof(T)>(&v, &v);
    return v;
}
} // namespace

extern "C" void *_info_swap2(void *dst, const void *src)
{
    return swapCopy<2>(dst, src);
}
extern "C" void _info_rev2(void *p)
{
    swapCopy<2>(p, p);
}
extern "C" unsigned short _info_swap16(unsigned short v)
{
    return swapValue(v);
}
extern "C" short _info_swap_short(short v)
{
    return swapValue(v);
}
extern "C" void *_info_swap4(void *dst, const void *src)
{
    return swapCopy<4>(dst, src);
}
extern "C" void _info_rev4(void *p)
{
    swapCopy<4>(p, p);
}
extern "C" uint32_t _info_swap32(uint32_t v)
{
    return swapValue(v);
}
extern "C" int _info_swap_int(int v)
{
    return swapValue(v);
}
extern "C" unsigned _info_swap_uint(unsigned v)
{
    return swapValue(v);
}
extern "C" float _info_swap_float(float v)
{
    return swapValue(v);
}
// Long forms reverse only the low 4 bytes, as the 32-bit layout of the files they serve has it.
extern "C" long _info_swap_long(long v)
{
    return static_cast<long>(_info_swap32(static_cast<uint32_t>(static_cast<unsigned long>(v))));
}
extern "C" unsigned long _info_swap_ulong(unsigned long v)
{
    return _info_swap32(static_cast<uint32_t>(v));
}
extern "C" void *_info_swap8(void *dst, const void *src)
{
    return swapCopy<8>(dst, src);
}
extern "C" void _info_rev8(void *p)
{
    swapCopy<8>(p, p);
}
extern "C" uint64_t _info_swap64(uint64_t v)
{
    return swapValue(v);
}
extern "C" double _info_swap_double(double v)
{
    return swapValue(v);
}

// ---- other helpers ------------------------------------------------------------------------------

extern "C" void *_info_mem_dup(const void *block, size_t n)
{
    void *p = xrealloc(nullptr, n);
    if (n)
        std::memcpy(p, block, n);
    return p;
}

extern "C" char *_info_str_wipe(char *text)
{
    if (text)
        _info_mem_wipe(text, std::strlen(text));
    return text;
}

extern "C" void _info_mem_wipe(void *block, size_t n)
{
    // volatile stores: the wipe must not be optimised away before a free
    auto *p = static_cast<volatile unsigned char *>(block);
    for (size_t i = 0; i < n; ++i)
        p[i] = 0;
}

namespace {
uint32_t randState = 0;
}

extern "C" uint32_t _info_rand32(void)
{
    if (randState == 0) {
        timeval tv;
        gettimeofday(&tv, nullptr);
        uint32_t ms = static_cast<uint32_t>(tv.tv_sec * 1000ULL + tv.tv_usec / 1000);
        ms = ~_info_swap32(ms);
        randState = (ms << 16) | (ms >> 16);
    }
    randState = ~_info_swap32(randState - 0x5DEECE6Du);
    return randState;
}

extern "C" int _info_bsearch(int *index, const void *key, const void *array, int count, int size,
                             int (*compare)(const void *key, const void *elem))
{
    return VQ_BinSearch(index, key, array, count, static_cast<size_t>(size), compare);
}

extern "C" char *_info_str_bcat(char *dst, size_t size, const char *a, const char *b)
{
    if (!size)
        return dst;
    size_t n = 0;
    for (const char *s : {a, b})
        for (; s && *s && n + 1 < size; ++s)
            dst[n++] = *s;
    dst[n] = 0;
    return dst;
}

extern "C" char *_info_str_concat(const char *text, ...)
{
    std::string out;
    va_list ap;
    va_start(ap, text);
    for (const char *s = text; s; s = va_arg(ap, const char *))
        out += s;
    va_end(ap);
    return info::heapDup(out.c_str(), out.size());
}

extern "C" int _info_ptrarr_count(const void *const *array)
{
    int n = 0;
    if (array)
        while (array[n])
            ++n;
    return n;
}

extern "C" void **_info_ptrarr_make(const void *first, ...)
{
    std::vector<void *> v;
    va_list ap;
    va_start(ap, first);
    for (const void *p = first; p; p = va_arg(ap, const void *))
        v.push_back(const_cast<void *>(p));
    va_end(ap);
    auto **out = static_cast<void **>(xrealloc(nullptr, (v.size() + 1) * sizeof(void *)));
    std::copy(v.begin(), v.end(), out);
    out[v.size()] = nullptr;
    return out;
}

extern "C" void _info_txt_print(const char *const *lines, const char *prefix, const char *suffix)
{
    for (int i = 0; lines && lines[i]; ++i)
        std::printf("%s%s%s", prefix ? prefix : "", lines[i], suffix ? suffix : "");
}

extern "C" unsigned char *_info_txt_pack(unsigned char *dst, int n, const char *const *texts)
{
    *dst++ = static_cast<unsigned char>(n);
    for (int i = 0; i < n; ++i) {
        size_t l = std::strlen(texts[i]) + 1;
        std::memcpy(dst, texts[i], l);
        dst += l;
    }
    return dst;
}

extern "C" const unsigned char *_info_txt_unpack(const unsigned char *src, int *count, char ***array)
{
    int n = *src++;
    auto **out = static_cast<char **>(xrealloc(nullptr, (n + 1) * sizeof(char *)));
    for (int i = 0; i < n; ++i) {
        const char *s = reinterpret_cast<const char *>(src);
        out[i] = info::heapDup(s);
        src += std::strlen(s) + 1;
    }
    out[n] = nullptr;
    if (count)
        *count = n;
    *array = out;
    return src;
}

extern "C" const char *_info_platform_name(void)
{
    return "linux";
}
extern "C" void _info_platform_cleanup(void) {}

std::vector<const char *> info::collectArgs(const char *first, va_list ap)
{
    std::vector<const char *> v;
    for (const char *s = first; s; s = va_arg(ap, const char *))
        v.push_back(s);
    v.push_back(nullptr);
    return v;
}

char *info::heapDup(const char *s, size_t n)
{
    char *p = static_cast<char *>(xrealloc(nullptr, n + 1));
    std::memcpy(p, s, n);
    p[n] = 0;
    return p;
}

char *info::heapDup(const char *s)
{
    return heapDup(s, std::strlen(s));
}
