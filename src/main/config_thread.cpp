/*
 * Runs one callable on a new pthread with a chosen stack size, blocks until it ends and turns
 * pthread error codes into failure texts. The job lives on the caller's stack and the thread gets
 * only a pointer to it, so the join before returning is what keeps that pointer valid.
 */
#include "main/config_thread.h"

#include <pthread.h>

#include <memory>
#include <string>

#include "shared/os_error.h"

namespace nuvel {
namespace {

struct ThreadWork {
  const char* name;
  std::function<void()> work;
};

void* thread_main(void* raw) {
  auto* job = static_cast<ThreadWork*>(raw);
  // Linux takes at most 15 characters here; a longer name is refused and the thread keeps its old
  // one.
  pthread_setname_np(pthread_self(), job->name);
  job->work();
  return nullptr;
}

}  // namespace

Status run_with_stack(std::size_t stack_bytes, const char* thread_name,
                      std::function<void()> work) {
  // The shift rounds down to whole MiB: 8388608 bytes read as "8MiB".
  const std::string failure =
      "unable to create thread with " + std::to_string(stack_bytes >> 20) + "MiB stack: ";
  pthread_attr_t attr;
  if (int code = pthread_attr_init(&attr); code != 0) return fail(failure + os_error_text(code));
  std::unique_ptr<pthread_attr_t, decltype(&pthread_attr_destroy)> attr_guard(
      &attr, &pthread_attr_destroy);
  // glibc maps the stack lazily: this reserves address space, pages come as they are touched.
  if (int code = pthread_attr_setstacksize(&attr, stack_bytes); code != 0) {
    return fail(failure + os_error_text(code));
  }
  ThreadWork job{thread_name, std::move(work)};
  pthread_t thread;
  if (int code = pthread_create(&thread, &attr, &thread_main, &job); code != 0) {
    return fail(failure + os_error_text(code));
  }
  if (int code = pthread_join(thread, nullptr); code != 0) {
    return fail("joining the configuration thread failed: " + os_error_text(code));
  }
  return {};
}

}  // namespace nuvel
