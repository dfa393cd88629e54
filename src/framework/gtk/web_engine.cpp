#include "framework/gtk/web_engine.h"

#include <sys/stat.h>

#include <cerrno>
#include <string_view>
#include <system_error>

#include "framework/gtk/app_scheme.h"
#include "framework/gtk/logical_pixels.h"
#include "framework/gtk/page_bridge.h"
#include "framework/gtk/session_storage.h"
#include "framework/gtk/window_sized_view.h"
#include "framework/os_error.h"

namespace nuvel::fw::gtk {
namespace {

struct ViewBridge {
  std::string label;
  std::string token;
  PageMessageSink sink;
};

struct ViewNavigation {
  std::string uri;
  std::string page_path;  // the view's own page, as a bundle path
  bool page_loaded = false;
};

constexpr const char* kNavigationKey = "nuvel-navigation";

void on_bridge_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                       gpointer user_data) {
  auto* bridge = static_cast<ViewBridge*>(user_data);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;
  gchar* posted = jsc_value_to_string(value);
  std::optional<std::string> text = verified_message_text(posted, bridge->token);
  g_free(posted);
  // Anything without the token came from a subframe or a document that is not ours.
  if (!text) return;
  bridge->sink(PageSender{bridge->label, true, true}, *text);
}

// The top frame stays on its own page; links open through open_url, never inside a window.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer user_data) {
  auto* navigation = static_cast<ViewNavigation*>(user_data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    bool reload =
        webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_RELOAD;
    if (!app_navigation_allowed(uri, navigation->page_path, navigation->page_loaded, reload)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    if (is_app_scheme_uri(uri)) navigation->page_loaded = true;
    return FALSE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    WebKitURIRequest* request = webkit_response_policy_decision_get_request(response_decision);
    bool main_frame =
        webkit_response_policy_decision_is_main_frame_main_resource(response_decision);
    // Only the top frame shows the app origin, and it shows nothing else.
    if (!app_response_allowed(webkit_uri_request_get_uri(request), main_frame)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}

// No page saves files: a download, whatever frame asked for it, stops before it writes anything.
void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  webkit_download_cancel(download);
}

GtkWidget* on_create_web_view(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// Unless told to keep to what changed, WebKit repaints and hands over a view's whole area on
// every frame, and the pet's window is mostly transparent around a small drawn character. A
// WebKit without the setting composites as before.
void composite_changed_area_only(WebKitSettings* settings) {
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (std::string_view(webkit_feature_get_identifier(feature)) ==
        "UseDamagingInformationForCompositing") {
      webkit_settings_set_feature_enabled(settings, feature, TRUE);
    }
  }
  webkit_feature_list_unref(features);
}

Status make_private_dir(const std::filesystem::path& dir) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) return fail(error.message() + " (os error " + std::to_string(error.value()) + ")");
  if (::chmod(dir.c_str(), 0700) != 0) {
    return fail(os_error_text(errno));
  }
  return {};
}

}  // namespace

Result<std::unique_ptr<WebEngine>> WebEngine::create(const std::filesystem::path& data_dir,
                                                     AssetSource assets, bool share_web_process,
                                                     bool automation) {
  if (auto made = make_private_dir(data_dir); !made) return fail(made.error());
  // With software GL, Mesa's llvmpipe starts a rasteriser thread per core; for windows of the
  // pet's size two draw the same pixels at a fraction of the cost. The web processes inherit it;
  // a value the user set stays.
  g_setenv("LP_NUM_THREADS", "2", FALSE);
  std::string data = data_dir.string();
  std::string cache = (data_dir / "cache").string();
  WebKitWebsiteDataManager* manager = WEBKIT_WEBSITE_DATA_MANAGER(
      g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", data.c_str(),
                   "base-cache-directory", cache.c_str(), nullptr));
  auto context = GObjectRef<WebKitWebContext>::adopt(
      webkit_web_context_new_with_website_data_manager(manager));
  g_object_unref(manager);
  register_app_scheme(context.get(), std::move(assets));
  std::unique_ptr<WebEngine> engine(
      new WebEngine(std::move(context), share_web_process, automation));
  g_signal_connect(engine->context_.get(), "download-started", G_CALLBACK(on_download_started),
                   nullptr);
  if (automation) {
    webkit_web_context_set_automation_allowed(engine->context_.get(), TRUE);
    g_signal_connect(engine->context_.get(), "automation-started",
                     G_CALLBACK(on_automation_started), engine.get());
  }
  return engine;
}

void WebEngine::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                      gpointer engine) {
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_view), engine);
}

// A session starts by asking for a browsing context of its own; it gets a blank view in a
// window that never reaches the screen, and drives the application's views by their handles.
WebKitWebView* WebEngine::on_automation_view(WebKitAutomationSession*, gpointer engine) {
  auto* self = static_cast<WebEngine*>(engine);
  auto* view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", self->context_.get(),
                                   "is-controlled-by-automation", TRUE, nullptr));
  GtkWidget* window = gtk_offscreen_window_new();
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  return view;
}

WebEngine::~WebEngine() = default;

ProcessGroup& WebEngine::process_group(const std::string& name) {
  auto found = groups_.find(name);
  if (found == groups_.end()) found = groups_.try_emplace(name).first;
  return found->second;
}

WebKitWebView* WebEngine::create_view(const ViewRequest& request, PageMessageSink sink) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  auto* bridge = new ViewBridge{request.label, new_bridge_token(), std::move(sink)};
  g_object_set_data_full(G_OBJECT(content), "nuvel-bridge", bridge,
                         [](gpointer data) { delete static_cast<ViewBridge*>(data); });
  std::string detailed = "script-message-received::" + std::string(kBridgeHandlerName);
  g_signal_connect(content, detailed.c_str(), G_CALLBACK(on_bridge_message), bridge);
  webkit_user_content_manager_register_script_message_handler(
      content, std::string(kBridgeHandlerName).c_str());

  const std::string allowed = std::string(kAppOrigin) + "/*";
  const gchar* allow_list[] = {allowed.c_str(), nullptr};
  auto add_script = [&](const std::string& source) {
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  };
  add_script(bridge_user_script(request.label, bridge->token));
  if (auto restore = session_storage_user_script(request.session_storage)) add_script(*restore);

  // Pages report their failures on the console; keep them where the program's own output goes.
  auto configure = [&](WebKitSettings* settings) {
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
    composite_changed_area_only(settings);
  };
  // A page drawn on the CPU has its settings from the start: changed after the view is made, the
  // compositing mode ends the web process that already runs the group's other pages.
  WebKitSettings* cpu_drawn = nullptr;
  if (!request.accelerated_compositing) {
    cpu_drawn = webkit_settings_new();
    configure(cpu_drawn);
    webkit_settings_set_hardware_acceleration_policy(cpu_drawn,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  GObject* object = nullptr;
  ProcessGroup& process = process_group(request.group);
  if (share_web_process_ && process.first_view() != nullptr) {
    // A related view takes its automation mark from the first view.
    object = G_OBJECT(g_object_new(
        window_sized_view_type(), "related-view", process.first_view(), "user-content-manager",
        content, cpu_drawn != nullptr ? "settings" : nullptr, cpu_drawn, nullptr));
  } else {
    object = G_OBJECT(g_object_new(window_sized_view_type(), "web-context", context_.get(),
                                   "user-content-manager", content, "is-controlled-by-automation",
                                   automation_, cpu_drawn != nullptr ? "settings" : nullptr,
                                   cpu_drawn, nullptr));
  }
  g_object_unref(content);
  auto* view = WEBKIT_WEB_VIEW(object);
  if (cpu_drawn != nullptr) {
    g_object_unref(cpu_drawn);
  } else {
    configure(webkit_web_view_get_settings(view));
  }
  process.add_view(view);
  keep_css_pixels_logical(view);
  std::string uri = std::string(kAppOrigin) + "/" + request.page;
  auto* navigation = new ViewNavigation{uri, bundle_path_for_uri(uri).value_or(""), false};
  g_object_set_data_full(object, kNavigationKey, navigation,
                         [](gpointer data) { delete static_cast<ViewNavigation*>(data); });
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), navigation);
  g_signal_connect(view, "create", G_CALLBACK(on_create_web_view), nullptr);
  if (request.transparent) {
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &clear);
  }
  return view;
}

void WebEngine::load_page(WebKitWebView* view) {
  auto* navigation =
      static_cast<ViewNavigation*>(g_object_get_data(G_OBJECT(view), kNavigationKey));
  if (navigation == nullptr) return;
  // Also after the page's web process ended: with the process went every frame, so the load is
  // the page's start again.
  navigation->page_loaded = false;
  webkit_web_view_load_uri(view, navigation->uri.c_str());
}

}  // namespace nuvel::fw::gtk
