// Every form of the global operators is replaced, so none of them mixes with the
// library's (or a sanitizer's) own allocator. Only the counting thread's calls
// are counted; everything else passes straight to malloc and free.

#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
// One flag and one count per thread, so counting needs no lock or atomic.
thread_local bool counting = false;
thread_local long allocations = 0;

void* allocate (std::size_t size)
{
    if (counting)
        ++allocations;
    // malloc (0) may return null, which would look like a failure here, so an empty request takes
    // one byte.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t align)
{
    if (counting)
        ++allocations;
    const auto a = (std::size_t) align;
    // The size is rounded up to a multiple of the alignment: 100 bytes at 64 become (100 + 63) /
    // 64 * 64 = 128.
    if (void* p = std::aligned_alloc (a, (size + a - 1) / a * a))
        return p;
    throw std::bad_alloc();
}
} // namespace

namespace corvane::test
{
void startCountingAllocations()
{
    // Counts do not nest: a second start on the same thread sets the first one's count back to 0,
    // and the next stop ends both.
    allocations = 0;
    counting = true;
}

long stopCountingAllocations()
{
    counting = false;
    return allocations;
}
} // namespace corvane::test

void* operator new (std::size_t size)
{
    return allocate (size);
}
void* operator new[] (std::size_t size)
{
    return allocate (size);
}
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // allocate() reports failure by throwing; an exception leaving this noexcept function would
    // end the program, so it becomes the null pointer that nothrow callers test for.
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new (std::size_t size, std::align_val_t align)
{
    return allocateAligned (size, align);
}
void* operator new[] (std::size_t size, std::align_val_t align)
{
    return allocateAligned (size, align);
}
// free() ignores null, so deleting a null pointer does nothing.
void operator delete (void* p) noexcept
{
    std::free (p);
}
void operator delete[] (void* p) noexcept
{
    std::free (p);
}
// The size is not needed: malloc keeps track of it.
void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    std::free (p);
}
// Called when a constructor throws within a nothrow new expression.
void operator delete (void* p, const std::nothrow_t&) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, const std::nothrow_t&) noexcept
{
    std::free (p);
}
// free() also takes memory from aligned_alloc(), so the aligned forms need no release path of
// their own.
void operator delete (void* p, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept
{
    std::free (p);
}
