/*
 * Answers the desktop-service calls of a test from fields in memory, without reaching a real
 * desktop. One mutex guards all of them, and the getters return copies, so a setter on another
 * thread can't change a value the caller already holds. Errors queued by fail_next_open_url are
 * consumed by open_url; the set_* calls simply replace the stored answer.
 */
#include "framework/headless/headless_system.h"

namespace nuvel::fw {

Status HeadlessSystem::open_url(const std::string& url) {
  std::lock_guard lock(mutex_);
  // Each queued error fails one call, oldest first, and that URL is not recorded. With "a" and "b"
  // queued, two calls fail with "a" then "b", and the third is recorded.
  if (!open_url_failures_.empty()) {
    std::string error = std::move(open_url_failures_.front());
    open_url_failures_.pop_front();
    return fail(std::move(error));
  }
  opened_urls_.push_back(url);
  return {};
}

Result<std::filesystem::path> HeadlessSystem::executable_path() {
  std::lock_guard lock(mutex_);
  return executable_path_;
}

std::filesystem::path HeadlessSystem::user_config_dir() {
  std::lock_guard lock(mutex_);
  return config_dir_;
}

std::filesystem::path HeadlessSystem::user_data_dir() {
  std::lock_guard lock(mutex_);
  return data_dir_;
}

Result<std::filesystem::path> HeadlessSystem::runtime_dir() {
  std::lock_guard lock(mutex_);
  return runtime_dir_;
}

std::vector<std::string> HeadlessSystem::opened_urls() const {
  std::lock_guard lock(mutex_);
  return opened_urls_;
}

void HeadlessSystem::fail_next_open_url(std::string error) {
  std::lock_guard lock(mutex_);
  open_url_failures_.push_back(std::move(error));
}

void HeadlessSystem::set_executable_path(Result<std::filesystem::path> path) {
  std::lock_guard lock(mutex_);
  executable_path_ = std::move(path);
}

void HeadlessSystem::set_user_config_dir(std::filesystem::path path) {
  std::lock_guard lock(mutex_);
  config_dir_ = std::move(path);
}

void HeadlessSystem::set_user_data_dir(std::filesystem::path path) {
  std::lock_guard lock(mutex_);
  data_dir_ = std::move(path);
}

void HeadlessSystem::set_runtime_dir(Result<std::filesystem::path> path) {
  std::lock_guard lock(mutex_);
  runtime_dir_ = std::move(path);
}

}  // namespace nuvel::fw
