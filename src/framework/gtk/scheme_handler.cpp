/*
 * Answers the app scheme's requests with bundle files. The main thread turns the URI into a path
 * and starts a task, a GIO worker looks the bytes up, and the task's callback builds the response
 * back on the main thread. An AssetJob carries path and bytes between these steps and belongs to
 * the task. A URI without a path and a path without bytes both end as 404.
 */
#include "framework/gtk/scheme_handler.h"

#include <libsoup/soup.h>

#include <memory>
#include <string>

#include "framework/gtk/app_scheme.h"

namespace nuvel::fw::gtk {
namespace {

// `assets` is borrowed from the scheme's registration. `bytes` is set only where `path` is, which
// lets finish_on_main read the path whenever there are bytes.
struct AssetJob {
  const AssetSource* assets = nullptr;
  std::optional<std::string> path;
  std::optional<std::vector<std::uint8_t>> bytes;
};

// Decompressing a large file (fonts, textures) takes long enough to stall the windows, so every
// lookup runs on GIO's worker pool.
void look_up_in_worker(GTask* task, gpointer, gpointer task_data, GCancellable*) {
  auto* job = static_cast<AssetJob*>(task_data);
  if (job->path) job->bytes = (*job->assets)(*job->path);
  // The TRUE only marks the task done; the outcome is in the job.
  g_task_return_boolean(task, TRUE);
}

WebKitURISchemeResponse* not_found_response() {
  GInputStream* empty = g_memory_input_stream_new();
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(empty, 0);
  // The response keeps its own reference to the stream.
  g_object_unref(empty);
  webkit_uri_scheme_response_set_status(response, 404, "Not Found");
  webkit_uri_scheme_response_set_content_type(response, "text/plain");
  return response;
}

WebKitURISchemeResponse* asset_response(const std::string& path, std::vector<std::uint8_t> bytes) {
  // The vector moves to the heap so that the GBytes can use its buffer without a copy. The free
  // function deletes it when the last reference to the bytes goes, which may be long after this
  // function returns.
  auto* owned = new std::vector<std::uint8_t>(std::move(bytes));
  GBytes* data = g_bytes_new_with_free_func(
      owned->data(), owned->size(),
      [](gpointer vector) { delete static_cast<std::vector<std::uint8_t>*>(vector); }, owned);
  auto length = static_cast<gint64>(g_bytes_get_size(data));
  GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
  g_bytes_unref(data);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  std::string type(content_type_for_path(path));
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  // Pages read the type from fetch() responses too, which see only the headers.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", type.c_str());
  // The response takes the headers over, so they are not freed here.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  return response;
}

void finish_on_main(GObject*, GAsyncResult* result, gpointer user_data) {
  auto* request = static_cast<WebKitURISchemeRequest*>(user_data);
  auto* job = static_cast<AssetJob*>(g_task_get_task_data(G_TASK(result)));
  // Moving the bytes out is fine as the job is not read again; the task deletes it.
  WebKitURISchemeResponse* response =
      job->bytes ? asset_response(*job->path, std::move(*job->bytes)) : not_found_response();
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  // Gives back the reference taken in on_scheme_request.
  g_object_unref(request);
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer user_data) {
  auto* job = new AssetJob{static_cast<const AssetSource*>(user_data),
                           bundle_path_for_uri(webkit_uri_scheme_request_get_uri(request)),
                           {}};
  // The added reference keeps the request alive while the worker runs. The callback runs in the
  // main context this thread had when the task was made.
  GTask* task = g_task_new(nullptr, nullptr, finish_on_main, g_object_ref(request));
  g_task_set_task_data(task, job, [](gpointer data) { delete static_cast<AssetJob*>(data); });
  g_task_run_in_thread(task, look_up_in_worker);
  // The running task holds its own reference until its callback is done.
  g_object_unref(task);
}

}  // namespace

void register_app_scheme(WebKitWebContext* context, AssetSource assets) {
  const std::string scheme(kAppScheme);
  // The source is copied to the heap because requests use it long after this call; the destroy
  // function deletes it with the registration.
  webkit_web_context_register_uri_scheme(
      context, scheme.c_str(), on_scheme_request, new AssetSource(std::move(assets)),
      [](gpointer data) { delete static_cast<AssetSource*>(data); });
  // WebKit gives a custom scheme no special standing, so it has to be told to treat this one as
  // secure and to allow CORS requests to it.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace nuvel::fw::gtk
