#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace nuvel::testing {

// A small HTTP server on 127.0.0.1 standing in for a foreign origin.
class LoopbackHttp {
 public:
  struct Reply {
    std::string status = "200 OK";
    std::string content_type = "text/html; charset=utf-8";
    std::string body;
    std::string extra_headers;  // whole header lines, each ending in CR LF
  };

  // The same page for every path.
  explicit LoopbackHttp(std::string html);
  // A reply per exact path (the query is ignored); 404 for any other.
  explicit LoopbackHttp(std::map<std::string, Reply> routes);
  ~LoopbackHttp();

  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<std::string> requested_paths() const;

 private:
  LoopbackHttp(std::optional<std::string> html, std::map<std::string, Reply> routes);
  void serve();

  std::optional<std::string> html_;
  std::map<std::string, Reply> routes_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> paths_;
  std::thread thread_;
};

}  // namespace nuvel::testing
