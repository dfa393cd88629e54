/*
 * Fetches one URL with libcurl, blocking the caller until the transfer ends. The address is
 * checked first, then the options become curl settings, and curl calls back during the transfer to
 * deliver the body and to ask whether to stop. A callback can only make curl fail, so the reason
 * is kept in the Transfer, and http_get turns it into the error text afterwards.
 */
#include "framework/updater/http_get.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "framework/updater/endpoint.h"

namespace nuvel::fw::updater {
namespace {

// A stalled transfer: under one byte a second for a minute.
constexpr long kLowSpeedBytes = 1;
constexpr long kLowSpeedSeconds = 60;
constexpr long kMaxRedirects = 5;

// State of one request, reached by the curl callbacks through their user pointer. It lives on
// http_get's stack and points at the caller's options, so both must last until curl_easy_perform
// returns.
struct Transfer {
  CURL* handle = nullptr;
  const HttpGetOptions* options = nullptr;
  HttpResponse response;
  std::size_t received = 0;
  bool started = false;
  bool too_long = false;
  std::optional<std::string> sink_error;

  // Reports the start once, however often it is called. curl gives -1 for a length the server did
  // not announce, which is passed on as nullopt.
  void start() {
    if (started) return;
    started = true;
    curl_off_t length = -1;
    std::optional<std::uint64_t> announced;
    if (curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
        length >= 0) {
      announced = static_cast<std::uint64_t>(length);
    }
    if (options->on_start) options->on_start(announced);
  }
};

// Checks the cap before the piece is counted or passed on: with max_bytes 100 and 90 received, a
// piece of 20 is refused whole, and the sink never sees more than 100 bytes.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  std::size_t bytes = size * count;
  // Returning less than was given fails the transfer with a write error.
  if (transfer.received + bytes > transfer.options->max_bytes) {
    transfer.too_long = true;
    return 0;
  }
  transfer.received += bytes;
  transfer.start();
  if (transfer.options->body_sink) {
    if (Status put = transfer.options->body_sink(std::string_view(data, bytes)); !put) {
      transfer.sink_error = put.error();
      return 0;
    }
  } else {
    transfer.response.body.append(data, bytes);
  }
  if (transfer.options->on_chunk) transfer.options->on_chunk(bytes);
  return bytes;
}

// A nonzero answer makes curl end the transfer with CURLE_ABORTED_BY_CALLBACK, reported below as
// "request cancelled".
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(user)->options->stop.stop_requested() ? 1 : 0;
}

// Sets libcurl up once for the process, even when several threads make their first request
// together.
void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

Result<HttpResponse> http_get(const std::string& url, const HttpGetOptions& options) {
  if (Status allowed = check_update_url(url); !allowed) return fail(allowed.error());
  global_init();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), &curl_easy_cleanup);
  if (!handle) return fail("request failed: libcurl could not start");
  CURL* curl = handle.get();
  Transfer transfer{.handle = curl, .options = &options};
  char error_text[CURL_ERROR_SIZE] = {};

  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // Keeps curl from using signals for timeouts, which is unsuitable in a program with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, options.user_agent.c_str());
  if (is_loopback_http(url)) {
    // A local test server: no redirects that could lead off the machine over plain http.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
  } else {
    // The URL has passed check_update_url and is not loopback http, so it is https here. A
    // redirect to plain http fails the transfer.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
  }
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, options.connect_timeout_seconds);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, options.total_timeout_seconds);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedBytes);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kLowSpeedSeconds);
  // An announced length over the cap is refused from the headers, before any body is read.
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.max_bytes));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  // Progress reports are off by default, and without this on_progress would not run and a stop
  // request would go unseen.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &on_progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);

  CURLcode code = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &transfer.response.status);
  // Needs the range check too: a loopback redirect is not followed, so a 302 ends with CURLE_OK
  // and is refused here. When no reply came, the status is 0 but code is an error, which is left
  // to the checks below.
  if (code == CURLE_HTTP_RETURNED_ERROR ||
      (code == CURLE_OK && (transfer.response.status < 200 || transfer.response.status > 299))) {
    return fail("HTTP " + std::to_string(transfer.response.status));
  }
  // The cap and a failed sink both end as a plain write error in curl, so their flags are read
  // before the general message.
  if (transfer.too_long || code == CURLE_FILESIZE_EXCEEDED) {
    return fail("response is longer than " + std::to_string(options.max_bytes) + " bytes");
  }
  if (transfer.sink_error) return fail(*transfer.sink_error);
  if (code == CURLE_ABORTED_BY_CALLBACK) return fail("request cancelled");
  if (code != CURLE_OK) {
    return fail("request failed: " +
                std::string(error_text[0] != '\0' ? error_text : curl_easy_strerror(code)));
  }
  // An empty body never reaches on_body, so its start is reported here; otherwise this does
  // nothing.
  transfer.start();
  return std::move(transfer.response);
}

}  // namespace nuvel::fw::updater
