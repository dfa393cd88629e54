#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nuvel::testing {

// A one-page HTTP server on 127.0.0.1 standing in for a foreign origin.
class LoopbackHttp {
 public:
  explicit LoopbackHttp(std::string html);
  ~LoopbackHttp();

  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<std::string> requested_paths() const;

 private:
  void serve();

  std::string html_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> paths_;
  std::thread thread_;
};

}  // namespace nuvel::testing
