#pragma once

#include <sys/types.h>

#include <vector>

namespace nuvel::bench {

// The running process and its descendants.
std::vector<pid_t> process_tree(pid_t root);

// Sum of a field of /proc/PID/smaps_rollup ("Pss", "Rss", ...) over the tree, in kB.
long tree_rollup_kb(pid_t root, const char* field);

}  // namespace nuvel::bench
