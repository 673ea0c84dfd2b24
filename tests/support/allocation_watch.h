#pragma once

#include <cstddef>

namespace corvanta::testing {

// The largest single request made through operator new on this thread while
// the watch lives: the size of the biggest buffer a piece of code reserved,
// such as the pixels of a decoded picture. Watches do not nest. Memory the C
// libraries allocate with malloc (libpng's, libjpeg's, libtiff's buffers) is
// not seen.
//
// A test program that uses it links tests/support/allocation_watch.cpp,
// which replaces the global operator new and delete for the whole program.
class AllocationWatch {
 public:
  AllocationWatch();
  ~AllocationWatch();
  AllocationWatch(const AllocationWatch&) = delete;
  AllocationWatch& operator=(const AllocationWatch&) = delete;

  std::size_t largestRequest() const { return largest_; }

 private:
  std::size_t largest_ = 0;
};

}  // namespace corvanta::testing
