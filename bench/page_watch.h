#pragma once

#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace nuvel::bench {

// Watches a process's web views from inside its own main loop, every 10 ms: asks the drawing
// view whether it shows its first frame, then waits until every view has loaded its page and a
// settling time has passed.
class PageWatch {
 public:
  struct Hooks {
    const char* ready_script = nullptr;  // answers true once the drawing view shows its frame
    std::chrono::milliseconds settle{3000};
    std::function<void()> on_first_frame;
    std::function<void()> on_settled;
  };

  explicit PageWatch(Hooks hooks) : hooks_(std::move(hooks)) {}
  PageWatch(const PageWatch&) = delete;
  PageWatch& operator=(const PageWatch&) = delete;

  // Views made by the caller.
  void watch(std::vector<WebKitWebView*> views, WebKitWebView* drawn);
  // The assembled program's views that load with it, found once its loop has created the
  // windows; the pet's window draws.
  void watch_program();

  WebKitWebView* drawn() const { return drawn_; }
  const std::vector<WebKitWebView*>& views() const { return views_; }

 private:
  static gboolean poll(gpointer self);
  static void on_ready_answer(GObject* view, GAsyncResult* result, gpointer self);
  void start_polling();
  bool find_program_views();
  bool all_loaded() const;

  Hooks hooks_;
  bool program_ = false;
  std::vector<WebKitWebView*> views_;
  WebKitWebView* drawn_ = nullptr;
  bool first_frame_ = false;
  std::optional<std::chrono::steady_clock::time_point> all_loaded_at_;
};

}  // namespace nuvel::bench
