/*
 * Finds a process's descendants through the parent ids in /proc and sums a memory field over them.
 */
#include "process_tree.h"

#include <dirent.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

namespace nuvel::bench {

std::vector<pid_t> process_tree(pid_t root) {
  std::map<pid_t, pid_t> parent;
  DIR* proc = opendir("/proc");
  while (dirent* entry = readdir(proc)) {
    pid_t pid = std::atoi(entry->d_name);
    // atoi gives 0 for names that are not numbers, such as "self".
    if (pid <= 0) continue;
    std::ifstream status("/proc/" + std::string(entry->d_name) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("PPid:")) parent[pid] = std::stoi(line.substr(5));
    }
  }
  closedir(proc);
  std::vector<pid_t> tree;
  for (const auto& [pid, up] : parent) {
    // Climbs from each process towards the root: with root 50, a process 70 whose parent is 60,
    // itself a child of 50, is added. The root matches itself on the first step.
    for (pid_t at = pid; at > 1; at = parent.count(at) ? parent[at] : 0) {
      if (at == root) {
        tree.push_back(pid);
        break;
      }
    }
  }
  return tree;
}

long tree_rollup_kb(pid_t root, const char* field) {
  const std::string key = std::string(field) + ":";
  long kb = 0;
  for (pid_t pid : process_tree(root)) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    for (std::string line; std::getline(rollup, line);) {
      // The colon in the key keeps "Pss" from matching "Pss_Anon:". A process whose file cannot be
      // opened adds nothing.
      if (line.starts_with(key)) kb += std::stol(line.substr(key.size()));
    }
  }
  return kb;
}

}  // namespace nuvel::bench
