#pragma once

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nuvel::testing {

// An HTTP server on 127.0.0.1 that answers each path with a canned raw response (status line,
// headers and body exactly as given, so a test can also send a body cut short), then closes the
// connection. Unknown paths get 404.
class LoopbackServer {
 public:
  LoopbackServer();
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  void set_raw(const std::string& path, std::string raw_response);
  // A complete 200 answer with a Content-Length.
  void set_body(const std::string& path, const std::string& body,
                const std::string& content_type = "application/octet-stream");

  // Sends `raw_response` and then holds the connection open until the server is destroyed.
  void set_stalled(const std::string& path, std::string raw_response);
  // A 200 answer with a chunked body that never ends: chunks go out until the client hangs up.
  void set_endless(const std::string& path);

  std::string url(const std::string& path) const;
  std::vector<std::string> requested_paths() const;

 private:
  void serve();
  struct Canned {
    std::string raw;
    bool stall = false;
    bool endless = false;
  };
  void send_endless_chunks(int client);
  Canned response_for(const std::string& path);

  int listener_ = -1;
  int wake_[2] = {-1, -1};
  int port_ = 0;
  mutable std::mutex mutex_;
  std::map<std::string, Canned> responses_;
  std::vector<std::string> paths_;
  std::thread thread_;
};

}  // namespace nuvel::testing
