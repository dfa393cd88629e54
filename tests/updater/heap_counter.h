#pragma once

#include <cstddef>

// Counts what this process holds through operator new, so that a test can bound the memory a
// piece of work keeps. Linking heap_counter.cpp replaces the global operator new and delete.
namespace nuvel::testing {

std::size_t heap_bytes_in_use();
// The most held at once since the last reset_heap_peak().
std::size_t heap_peak_bytes();
void reset_heap_peak();

}  // namespace nuvel::testing
