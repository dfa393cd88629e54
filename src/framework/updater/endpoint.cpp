/*
 * Builds the address an update is asked from and decides which addresses may be used at all. A
 * template is filled with percent-encoded platform values, while the URL checks parse the address
 * with libcurl and look only at its scheme and host. The two steps are separate: filling a
 * template does not check the resulting URL.
 */
#include "framework/updater/endpoint.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>

#include <memory>
#include <optional>

namespace nuvel::fw::updater {
namespace {

// Keeps letters, digits and "-._~" and writes any other byte as % and two hex digits: "1.0+b"
// becomes "1.0%2Bb", since '+' is 0x2B. The loop variable is unsigned so that bytes from 0x80 up
// give a valid index into kHex.
std::string percent_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (unsigned char c : text) {
    bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      encoded.push_back(static_cast<char>(c));
    } else {
      encoded.push_back('%');
      encoded.push_back(kHex[c >> 4]);
      encoded.push_back(kHex[c & 0xF]);
    }
  }
  return encoded;
}

struct UrlParts {
  std::string scheme;
  std::string host;
};

// With no flags set, libcurl guesses no scheme, so "example.com/x" gives nullopt.
std::optional<UrlParts> split_url(const std::string& url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), &curl_url_cleanup);
  if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    return std::nullopt;
  }
  UrlParts parts;
  for (auto [part, target] :
       {std::pair{CURLUPART_SCHEME, &parts.scheme}, std::pair{CURLUPART_HOST, &parts.host}}) {
    char* value = nullptr;
    if (curl_url_get(handle.get(), part, &value, 0) != CURLUE_OK) return std::nullopt;
    *target = value;
    // libcurl allocates the string, so it is copied into the target and freed here.
    curl_free(value);
  }
  return parts;
}

// Numeric loopback addresses only: a name could resolve anywhere.
bool loopback_host(const std::string& host) {
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (host.size() > 2 && host.front() == '[' && host.back() == ']' &&
      inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(), &v6) == 1) {
    // The brackets of an IPv6 host are cut off before parsing: "[::1]" becomes "::1".
    return IN6_IS_ADDR_LOOPBACK(&v6);
  }
  return false;
}

}  // namespace

// The architecture is fixed when compiling, so a 32-bit build on a 64-bit machine still reports
// its own.
Platform this_platform(std::string current_version) {
#if defined(__x86_64__)
  const char* arch = "x86_64";
#elif defined(__aarch64__)
  const char* arch = "aarch64";
#elif defined(__i386__)
  const char* arch = "i686";
#elif defined(__arm__)
  const char* arch = "armv7";
#else
  const char* arch = "unknown";
#endif
  return {.target = "linux",
          .arch = arch,
          .bundle_type = "run",
          .current_version = std::move(current_version)};
}

Result<std::string> fill_endpoint(std::string_view endpoint_template, const Platform& platform) {
  const std::pair<std::string_view, const std::string*> values[] = {
      {"target", &platform.target},
      {"arch", &platform.arch},
      {"current_version", &platform.current_version},
      {"bundle_type", &platform.bundle_type},
  };
  std::string url;
  while (true) {
    std::size_t open = endpoint_template.find("{{");
    // Without another "{{", open is npos and this appends the whole rest.
    url.append(endpoint_template.substr(0, open));
    if (open == std::string_view::npos) return url;
    std::size_t close = endpoint_template.find("}}", open + 2);
    if (close == std::string_view::npos) return fail("update endpoint has an unclosed {{");
    // For "a/{{arch}}/b", open is 2 and close is 8, so the name is the 4 characters from 4, and
    // dropping 10 characters leaves "/b".
    std::string_view name = endpoint_template.substr(open + 2, close - open - 2);
    const std::string* value = nullptr;
    for (const auto& [key, candidate] : values) {
      if (key == name) value = candidate;
    }
    if (value == nullptr) {
      return fail("update endpoint has an unknown placeholder {{" + std::string(name) + "}}");
    }
    // The value goes to the output and not back into the template, so it is not searched for
    // placeholders.
    url.append(percent_encode(*value));
    endpoint_template.remove_prefix(close + 2);
  }
}

bool is_loopback_http(const std::string& url) {
  auto parts = split_url(url);
  return parts && parts->scheme == "http" && loopback_host(parts->host);
}

Status check_update_url(const std::string& url) {
  auto parts = split_url(url);
  if (!parts) return fail("not a valid URL: " + url);
  if (parts->scheme == "https" || (parts->scheme == "http" && loopback_host(parts->host))) {
    return {};
  }
  return fail("updates must be fetched over https: " + url);
}

}  // namespace nuvel::fw::updater
