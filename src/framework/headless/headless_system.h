#pragma once

#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "framework/system.h"

namespace nuvel::fw {

// Desktop services for tests: records opened URLs and answers with folders the test chooses.
// The defaults point below /nonexistent, so a test that forgets to choose never touches the
// real home folder. Thread-safe.
class HeadlessSystem final : public SystemServices {
 public:
  Status open_url(const std::string& url) override;
  Result<std::filesystem::path> executable_path() override;
  std::filesystem::path user_config_dir() override;
  std::filesystem::path user_data_dir() override;
  Result<std::filesystem::path> runtime_dir() override;

  // URLs handed to the "browser", in order (failed attempts are not listed).
  std::vector<std::string> opened_urls() const;
  // The next open_url fails with `error`.
  void fail_next_open_url(std::string error);

  void set_executable_path(Result<std::filesystem::path> path);
  void set_user_config_dir(std::filesystem::path path);
  void set_user_data_dir(std::filesystem::path path);
  void set_runtime_dir(Result<std::filesystem::path> path);

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> opened_urls_;
  std::deque<std::string> open_url_failures_;
  Result<std::filesystem::path> executable_path_{"/usr/local/bin/nuvel-pet"};
  std::filesystem::path config_dir_{"/nonexistent/nuvel-headless/config"};
  std::filesystem::path data_dir_{"/nonexistent/nuvel-headless/data"};
  Result<std::filesystem::path> runtime_dir_{"/nonexistent/nuvel-headless/runtime"};
};

}  // namespace nuvel::fw
