// InfoKeyIndex.cpp — the hash index of an infofile handle's keys: the hash of a key path and an
// open-addressing table of the key nodes with linear probing, whose slots carry enough of the hash
// and of the node's line to reject a wrong candidate without touching it.
#include "InfoPriv.h"
#include "VQMem.h"

#include <cstdlib>
#include <cstring>
#include <sys/mman.h>

using namespace info;

// Finds key nodes by their full path without walking the key tree. The caller of find supplies the
// hash, while insert, erase and setHint take it from the node, so both must come from the same
// function and a node's hash must not change while it is indexed. The table owns its slots but not
// the nodes; grow and erase read the hash back from the nodes, so a node has to be erased here
// before its record is released.
uint32_t info::keyHash(const char *s, size_t n)
{
    // The length goes into the seed because the tail is padded with zero bytes: without it, "a"
    // and "a" followed by a NUL byte would hash alike.
    uint64_t h = 0x9E3779B97F4A7C15ull ^ (n * 0xC2B2AE3D27D4EB4Full);
    while (n >= 8) {
        uint64_t w;
        std::memcpy(&w, s, 8);
        h = (h ^ w) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
        s += 8;
        n -= 8;
    }
    if (n) {
        uint64_t w = 0;
        std::memcpy(&w, s, n);
        h = (h ^ w) * 0xC4CEB9FE1A85EC53ull;
    }
    h ^= h >> 29;
    h *= 0x94D049BB133111EBull;
    h ^= h >> 32;
    return static_cast<uint32_t>(h);
}

namespace {
using Slot = KeyIndex::Slot;
// The shift drops the top 16 address bits, so node addresses must fit in 48 bits.
inline uint64_t packNode(const Node *n)
{
    return (static_cast<uint64_t>(reinterpret_cast<uintptr_t>(n)) << 16) | (n->hash >> 16);
}
inline uint64_t packHint(const Node *n)
{
    return (static_cast<uint64_t>(reinterpret_cast<uintptr_t>(n->line)) << 16) | (n->hash & 0xFFFF);
}
inline Node *slotNode(const Slot &s)
{
    return reinterpret_cast<Node *>(static_cast<uintptr_t>(s.node >> 16));
}
inline const void *slotHint(const Slot &s)
{
    return reinterpret_cast<const void *>(static_cast<uintptr_t>(s.hint >> 16));
}

Slot *allocSlots(size_t n)
{
    size_t bytes = n * sizeof(Slot);
    constexpr size_t kHuge = size_t(2) << 20;
    void *p = nullptr;
    // A slot takes 16 bytes, so this starts at 131072 slots; slot counts are powers of two, which
    // makes bytes a multiple of the alignment.
    if (bytes >= kHuge) {
        p = std::aligned_alloc(kHuge, bytes);
        if (p)
            madvise(p, bytes, MADV_HUGEPAGE);
    } else {
        p = std::malloc(bytes);
    }
    if (!p)
        VQ_OutOfMemory("key index", bytes);
    std::memset(p, 0, bytes);
    return static_cast<Slot *>(p);
}
} // namespace

KeyIndex::~KeyIndex()
{
    std::free(slots_);
}

Node *KeyIndex::find(const char *key, size_t len, uint32_t hash) const
{
    if (!count_)
        return nullptr;
    const uint64_t high = hash >> 16, low = hash & 0xFFFF;
    // Nothing else bounds this loop: insert leaves at least half of the slots free, so a probe for
    // an absent key ends at one.
    for (uint32_t i = hash & mask_;; i = (i + 1) & mask_) {
        const Slot &s = slots_[i];
        if (!s.node)
            return nullptr;
        if ((s.node & 0xFFFF) == high && (s.hint & 0xFFFF) == low) {
            Node *n = slotNode(s);
            // line, node and (for keys read from a file) path and value behind the node: all at once
            __builtin_prefetch(slotHint(s));
            __builtin_prefetch(reinterpret_cast<const char *>(n) + 64);
            __builtin_prefetch(reinterpret_cast<const char *>(n) + 128);
            if (n->pathLen == len && std::memcmp(n->path, key, len) == 0)
                return n;
        }
    }
}

Slot *KeyIndex::slotOf(const Node *n) const
{
    if (!count_)
        return nullptr;
    for (uint32_t i = n->hash & mask_; slots_[i].node; i = (i + 1) & mask_)
        if (slotNode(slots_[i]) == n)
            return &slots_[i];
    return nullptr;
}

void KeyIndex::grow()
{
    uint32_t oldSize = mask_ ? mask_ + 1 : 0;
    uint32_t newSize = oldSize ? oldSize * 2 : 64;
    Slot *old = slots_;
    slots_ = allocSlots(newSize);
    mask_ = newSize - 1;
    for (uint32_t i = 0; i < oldSize; ++i)
        if (old[i].node) {
            uint32_t j = slotNode(old[i])->hash & mask_;
            while (slots_[j].node)
                j = (j + 1) & mask_;
            slots_[j] = old[i];
        }
    std::free(old);
}

void KeyIndex::insert(Node *n)
{
    // At most half full: 64 slots take 32 keys, and the 33rd (66 > 64) doubles the table.
    // Duplicates are not looked for.
    if ((count_ + 1) * 2 > (mask_ ? mask_ + 1 : 0))
        grow();
    uint32_t i = n->hash & mask_;
    while (slots_[i].node)
        i = (i + 1) & mask_;
    slots_[i] = Slot{packNode(n), packHint(n)};
    ++count_;
}

void KeyIndex::setHint(const Node *n)
{
    if (Slot *s = slotOf(n))
        s->hint = packHint(n);
}

void KeyIndex::erase(Node *n)
{
    Slot *found = slotOf(n);
    if (!found)
        return;
    // backward-shift deletion keeps every probe sequence unbroken
    uint32_t i = static_cast<uint32_t>(found - slots_);
    uint32_t j = i;
    for (;;) {
        slots_[i] = Slot{};
        for (;;) {
            j = (j + 1) & mask_;
            if (!slots_[j].node) {
                --count_;
                return;
            }
            uint32_t home = slotNode(slots_[j])->hash & mask_;
            // True when the entry at j has its home after the gap, so that probes for it never
            // cross the gap. With homes 3, 3, 5 in slots 3, 4, 5, erasing slot 3 moves the entry
            // of slot 4 down and leaves slot 5 alone.
            bool between = i <= j ? (i < home && home <= j) : (i < home || home <= j);
            if (!between)
                break;
        }
        slots_[i] = slots_[j];
        i = j;
    }
}

void KeyIndex::clear()
{
    std::free(slots_);
    slots_ = nullptr;
    mask_ = count_ = 0;
}
