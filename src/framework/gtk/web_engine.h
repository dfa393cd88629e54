#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "framework/backend.h"
#include "framework/gtk/gobject_ref.h"
#include "framework/gtk/process_group.h"
#include "framework/gtk/scheme_handler.h"
#include "framework/result.h"

namespace nuvel::fw::gtk {

using PageMessageSink = std::function<void(const PageSender&, const std::string& text)>;

// One web context with persistent storage (local storage is one for every page, whatever its web
// process), the app scheme, and the web views of all windows in their process groups.
class WebEngine {
 public:
  // `data_dir` holds local storage and the other persistent web data.
  // With `automation`, a WebDriver session may drive the views (test runs only).
  static Result<std::unique_ptr<WebEngine>> create(const std::filesystem::path& data_dir,
                                                   AssetSource assets, bool share_web_process,
                                                   bool automation);

  ~WebEngine();
  WebEngine(const WebEngine&) = delete;
  WebEngine& operator=(const WebEngine&) = delete;

  // What a view is made for.
  struct ViewRequest {
    std::string label;
    std::string page;  // bundle path of the app origin, e.g. "index.html"
    bool transparent = false;
    // The process group: the view shares the web process of the group's other views, unless
    // every view has its own.
    std::string group;
    // Session storage that the page's previous view held (session_storage.h); empty for none.
    std::string session_storage;
    bool accelerated_compositing = true;  // WindowSpec::accelerated_compositing
  };

  // A view with its own content manager and bridge for its page of the app origin, not loading
  // yet (load_page starts it). The view is a floating reference for the caller's container.
  // `sink` receives the verified messages of its top frame.
  WebKitWebView* create_view(const ViewRequest& request, PageMessageSink sink);
  // Starts loading the page a view was made for, as at its start.
  static void load_page(WebKitWebView* view);

  ProcessGroup& process_group(const std::string& name);

 private:
  WebEngine(GObjectRef<WebKitWebContext> context, bool share_web_process, bool automation)
      : context_(std::move(context)),
        share_web_process_(share_web_process),
        automation_(automation) {}

  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                    gpointer engine);
  static WebKitWebView* on_automation_view(WebKitAutomationSession*, gpointer engine);

  GObjectRef<WebKitWebContext> context_;
  bool share_web_process_;
  bool automation_;
  std::map<std::string, ProcessGroup, std::less<>> groups_;
};

}  // namespace nuvel::fw::gtk
