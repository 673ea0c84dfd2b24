#include "support/allocation_watch.h"

#include <cstdlib>
#include <new>

namespace corvanta::testing {
namespace {

thread_local std::size_t* watched = nullptr;

void* allocate(std::size_t size) {
  if (watched != nullptr && size > *watched) *watched = size;
  if (void* memory = std::malloc(size != 0 ? size : 1)) return memory;
  throw std::bad_alloc();
}

}  // namespace

AllocationWatch::AllocationWatch() { watched = &largest_; }
AllocationWatch::~AllocationWatch() { watched = nullptr; }

}  // namespace corvanta::testing

// The replaceable global forms; the nothrow and aligned ones keep their
// standard library versions (the nothrow forms call these).
void* operator new(std::size_t size) { return corvanta::testing::allocate(size); }
void* operator new[](std::size_t size) { return corvanta::testing::allocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
