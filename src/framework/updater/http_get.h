#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "framework/result.h"

namespace nuvel::fw::updater {

struct HttpGetOptions {
  std::string user_agent;
  std::size_t max_bytes = 0;  // a longer body fails the request, an announced one before it starts
  long connect_timeout_seconds = 30;
  long total_timeout_seconds = 0;  // 0: none; a stalled transfer still ends (see below)
  // Called once when the body starts (also for an empty one), with the announced length.
  std::function<void(std::optional<std::uint64_t> content_length)> on_start;
  // Called for every piece of the body as it arrives.
  std::function<void(std::size_t bytes)> on_chunk;
  // When set, every piece of the body goes here as it arrives instead of into the response, so
  // that a body is never held in memory; a failure ends the transfer with its error.
  std::function<Status(std::string_view piece)> body_sink;
  std::stop_token stop;  // a stop request aborts the transfer
};

struct HttpResponse {
  long status = 0;
  std::string body;  // empty when the options give a body sink
};

// GET over the URL's own scheme (https; http only for loopback), following https redirects.
// Fails on a transport error, a body cut short, a status outside 200-299 ("HTTP 404") and a
// body over max_bytes; on_start and on_chunk are not called for a failing status.
Result<HttpResponse> http_get(const std::string& url, const HttpGetOptions& options);

}  // namespace nuvel::fw::updater
