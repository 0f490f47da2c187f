// GetRoadPriv.h — the counted arrays of the road record: exact-size resizing, copies, and the
// s-indexed lists seen through one reference type (the elevation list keeps fields of its own).
#pragma once

#include "KVTDrvPriv.h"

#include <climits>
#include <cstring>

namespace drvroad {

// Counted arrays of an exact count; a count of 0 holds none.
template <class T> bool resizeArray(T *&p, int oldN, int newN)
{
    if (newN <= 0) {
        if (p != nullptr)
            KVTDrv_free(oldN * (int)sizeof(T), p);
        p = nullptr;
        return true;
    }
    if ((long long)newN * (long long)sizeof(T) > INT_MAX)
        return false;
    T *q = static_cast<T *>(KVTDrv_realloc(p != nullptr ? oldN * (int)sizeof(T) : 0, p, newN * (int)sizeof(T)));
    if (q == nullptr)
        return false;
    p = q;
    return true;
}

template <class T> void freeArray(T *&p, int n)
{
    resizeArray(p, n, 0);
}

// A fresh counted copy of n entries, or none (also for n == 0).
template <class T> T *newCopy(const T *from, int n)
{
    T *p = nullptr;
    if (n > 0 && resizeArray(p, 0, n))
        std::memcpy(p, from, (size_t)n * sizeof(T));
    return p;
}

// An s-indexed list of the road record seen through references: the elevation list has fields of
// its own in the record, the others are tKVTDrvSList.
struct SListRef {
    int &n;
    float *&s, *&v;
};

inline SListRef ref(tKVTDrvSList &l)
{
    return {l.n, l.s, l.v};
}
inline SListRef zpos(tKVTDrvRoad &r)
{
    return {r.nZPos, r.sZPos, r.ZPos};
}

inline void freeList(SListRef l)
{
    freeArray(l.s, l.n);
    freeArray(l.v, l.n);
    l.n = 0;
}

// Replaces a list by a copy of n entries (the source may be the list itself); false, and an empty
// list, when memory runs out.
inline bool setList(SListRef l, int n, const float *s, const float *v)
{
    n = n > 0 ? n : 0;
    float *ns = newCopy(s, n), *nv = newCopy(v, n);
    const bool ok = n == 0 || (ns != nullptr && nv != nullptr);
    if (!ok) {
        freeArray(ns, n);
        freeArray(nv, n);
    }
    freeList(l);
    if (ok) {
        l.s = ns;
        l.v = nv;
        l.n = n;
    }
    return ok;
}

} // namespace drvroad
