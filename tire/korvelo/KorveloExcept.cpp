// KorveloExcept.cpp — the library's error frames and tracked allocations: an error thrown deep in
// the model ends the innermost protected call with its code and releases the blocks allocated at
// that call's depth, so a failed open leaves nothing behind.
#include "KorveloPriv.h"

#include <cstdlib>

namespace vq::korvelo {

namespace {

constexpr int kMaxFrames = 50;
constexpr int kMaxTracked = 10000;

struct Frames {
    int depth = 0;
    int lastCode = 0;
} e_handler;

struct Tracked {
    int owner[kMaxTracked];
    void *block[kMaxTracked];
    int count = 0;
} mem_stack;

// Shortens the stack past cleared entries at its top.
void trimTop()
{
    while (mem_stack.count > 0 && mem_stack.block[mem_stack.count - 1] == nullptr)
        --mem_stack.count;
}

} // namespace

int pushFrame()
{
    if (e_handler.depth >= kMaxFrames)
        return -1;
    ++e_handler.depth;
    return 0;
}

void popFrame(bool completed)
{
    if (completed) {
        // What the completed call kept belongs to its caller now: a later error at this depth
        // must not free it.
        for (int i = mem_stack.count - 1; i >= 0 && mem_stack.owner[i] >= e_handler.depth; --i)
            if (mem_stack.block[i] != nullptr)
                mem_stack.owner[i] = e_handler.depth - 1;
    }
    if (e_handler.depth > 0)
        --e_handler.depth;
}

void exception_throw(int code)
{
    while (mem_stack.count > 0 && mem_stack.owner[mem_stack.count - 1] == e_handler.depth) {
        --mem_stack.count;
        std::free(mem_stack.block[mem_stack.count]);
        mem_stack.block[mem_stack.count] = nullptr;
    }
    trimTop();
    e_handler.lastCode = code;
    popFrame(false);
    throw Thrown{code}; // caught in protectedCall (KorveloPriv.h), around every call into the core
}

void *T_malloc(size_t size)
{
    void *p = std::malloc(size > 0 ? size : 1);
    if (p == nullptr)
        exception_throw(ErrAlloc);
    return p;
}

void *T_malloc_check(size_t size)
{
    if (mem_stack.count >= kMaxTracked)
        exception_throw(ErrAllocCount);
    void *p = std::malloc(size > 0 ? size : 1);
    if (p == nullptr)
        exception_throw(ErrAlloc);
    mem_stack.owner[mem_stack.count] = e_handler.depth;
    mem_stack.block[mem_stack.count] = p;
    ++mem_stack.count;
    return p;
}

void T_free(void *block)
{
    if (block == nullptr)
        return;
    // The entry is dropped wherever it lies, so that opening and closing tires over many runs
    // does not fill the table with entries of freed blocks.
    for (int i = mem_stack.count - 1; i >= 0; --i)
        if (mem_stack.block[i] == block) {
            mem_stack.block[i] = nullptr;
            break;
        }
    trimTop();
    std::free(block);
}

int trackedCount()
{
    int n = 0;
    for (int i = 0; i < mem_stack.count; i++)
        n += mem_stack.block[i] != nullptr;
    return n;
}

} // namespace vq::korvelo
