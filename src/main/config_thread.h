#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <utility>

#include "framework/result.h"

namespace nuvel {

inline constexpr std::size_t kConfigStackBytes = std::size_t{8} << 20;

// Runs `work` on a new thread whose stack reservation is `stack_bytes` and waits for it. Fails
// with "unable to create thread with <n>MiB stack: <os error>" when the thread cannot be made.
Status run_with_stack(std::size_t stack_bytes, const char* thread_name, std::function<void()> work);

// The configuration is built on its own thread with an 8 MiB stack; the caller waits.
template <class Build>
auto build_on_config_thread(Build build, std::size_t stack_bytes = kConfigStackBytes)
    -> Result<decltype(build())> {
  std::optional<decltype(build())> built;
  Status ran = run_with_stack(stack_bytes, "nuvel-config", [&] { built.emplace(build()); });
  if (!ran) return fail(ran.error());
  return std::move(*built);
}

}  // namespace nuvel
