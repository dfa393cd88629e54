#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

// The detached hit-test thread (and GTK, where used) outlive the tests: end without running
// static destructors under them.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  std::fflush(nullptr);
  std::_Exit(result);
}
