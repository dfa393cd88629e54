/*
 * Fetches from a loopback server with http_get and checks the status, body, error text and
 * progress callbacks. `get` wraps the call and records in a Seen how often the start was reported,
 * with which length, and the size of the chunks. The server gives ordinary bodies, raw replies
 * sent as written, and stalled replies that never finish; the stalled ones show that a refusal or
 * a stop acts without waiting for the rest.
 */
#include "framework/updater/http_get.h"

#include <gtest/gtest.h>

#include <numeric>

#include "loopback_server.h"

namespace nuvel::fw::updater {
namespace {

using nuvel::testing::LoopbackServer;

struct Seen {
  int starts = 0;
  std::optional<std::uint64_t> content_length;
  std::vector<std::size_t> chunks;
  std::size_t total() const {
    return std::accumulate(chunks.begin(), chunks.end(), std::size_t{0});
  }
};

// The callbacks write into `seen` during the transfer, so it must outlive the call. The default
// cap of 1 << 24 bytes is 16 MiB.
Result<HttpResponse> get(const std::string& url, Seen& seen, std::size_t max_bytes = 1 << 24) {
  return http_get(url, {.user_agent = "nuvel-pet/test",
                        .max_bytes = max_bytes,
                        .on_start =
                            [&](std::optional<std::uint64_t> length) {
                              ++seen.starts;
                              seen.content_length = length;
                            },
                        .on_chunk = [&](std::size_t bytes) { seen.chunks.push_back(bytes); }});
}

// The bytes run 0, 7, 14 and so on, and repeat only after 251 places. That is no divisor of a
// power-of-two buffer size, so a lost or swapped buffer changes the text.
std::string pattern(std::size_t size) {
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>(i * 7 % 251);
  return text;
}

TEST(HttpGet, BodyArrivesWithItsLengthAndEveryChunkCounted) {
  LoopbackServer server;
  const std::string body = pattern(300 * 1024);
  server.set_body("/installer", body);
  Seen seen;
  auto response = get(server.url("/installer"), seen);
  ASSERT_TRUE(response.has_value()) << response.error();
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(response->body, body);
  EXPECT_EQ(seen.starts, 1);
  EXPECT_EQ(seen.content_length, body.size());
  // Only the sum is fixed; how the body is split into chunks depends on the transfer.
  EXPECT_EQ(seen.total(), body.size());
}

TEST(HttpGet, UnannouncedAndEmptyBodies) {
  LoopbackServer server;
  // Without a Content-Length the body ends where the connection closes, and the start is reported
  // with no length.
  server.set_raw("/stream", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nuntil the end");
  server.set_raw("/empty", "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
  Seen stream;
  auto streamed = get(server.url("/stream"), stream);
  ASSERT_TRUE(streamed.has_value()) << streamed.error();
  EXPECT_EQ(streamed->body, "until the end");
  EXPECT_EQ(stream.content_length, std::nullopt);
  Seen empty;
  auto nothing = get(server.url("/empty"), empty);
  ASSERT_TRUE(nothing.has_value()) << nothing.error();
  EXPECT_EQ(nothing->status, 204);
  // An empty reply still reports its start once, but no chunk.
  EXPECT_EQ(empty.starts, 1);
  EXPECT_TRUE(empty.chunks.empty());
}

TEST(HttpGet, Failures) {
  LoopbackServer server;
  server.set_raw("/gone",
                 "HTTP/1.1 410 Gone\r\nContent-Length: 4\r\nConnection: close\r\n\r\ngone");
  // Announces 1000 bytes and closes after 400, which must be an error and not a short body.
  server.set_raw("/cut", "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n" +
                             std::string(400, 'x'));
  server.set_body("/big", std::string(2000, 'x'));
  struct Case {
    std::string url;
    std::size_t max_bytes;
    std::string error_start;
  };
  // The last row is refused for plain http to another host, while the loopback server's own http
  // URLs are accepted.
  const Case cases[] = {
      {server.url("/missing"), 1 << 20, "HTTP 404"},
      {server.url("/gone"), 1 << 20, "HTTP 410"},
      {server.url("/cut"), 1 << 20, "request failed: "},
      {server.url("/big"), 1000, "response is longer than 1000 bytes"},
      {"http://updates.example/x", 1 << 20, "updates must be fetched over https"},
  };
  for (const Case& c : cases) {
    Seen seen;
    auto response = get(c.url, seen, c.max_bytes);
    ASSERT_FALSE(response.has_value()) << c.url;
    EXPECT_TRUE(response.error().starts_with(c.error_start)) << c.url << ": " << response.error();
    // An error status must not look like the start of a download. The other rows are left out,
    // since /cut begins with a good status.
    if (c.error_start.starts_with("HTTP")) {
      EXPECT_EQ(seen.starts, 0) << c.url;
    }
  }
  // Neither the refused URL nor anything else left the machine.
  EXPECT_EQ(server.requested_paths(),
            (std::vector<std::string>{"/missing", "/gone", "/cut", "/big"}));
}

// The server never sends the body it announces: only a refusal at the headers ends at once.
TEST(HttpGet, AnAnnouncedLengthOverTheCapIsRefusedBeforeTheBody) {
  LoopbackServer server;
  // 1001 is one byte over the cap passed below.
  server.set_stalled("/huge", "HTTP/1.1 200 OK\r\nContent-Length: 1001\r\n\r\nab");
  Seen seen;
  auto response = get(server.url("/huge"), seen, 1000);
  ASSERT_FALSE(response.has_value());
  EXPECT_EQ(response.error(), "response is longer than 1000 bytes");
  EXPECT_EQ(seen.starts, 0);
  EXPECT_TRUE(seen.chunks.empty());
}

TEST(HttpGet, StopRequestEndsAStalledTransfer) {
  LoopbackServer server;
  server.set_stalled("/slow",
                     "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(10, 'x'));
  // The stop is requested from inside on_chunk, so the transfer is already under way. The other
  // 990 bytes never come, which leaves the token as the way out.
  std::stop_source stop;
  auto response =
      http_get(server.url("/slow"), {.user_agent = "nuvel-pet/test",
                                     .max_bytes = 1 << 20,
                                     .on_chunk = [&](std::size_t) { stop.request_stop(); },
                                     .stop = stop.get_token()});
  ASSERT_FALSE(response.has_value());
  EXPECT_EQ(response.error(), "request cancelled");
}

}  // namespace
}  // namespace nuvel::fw::updater
