#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nuvel {

// Five groups of 8, 4, 4, 4 and 12 ASCII hex digits joined by "-", in any letter case.
bool is_hyphenated_uuid(std::string_view text);

// The key=value pieces of a query in order; no percent-decoding. Pieces without "=" or with an
// empty key are skipped.
std::vector<std::pair<std::string, std::string>> query_pairs(std::string_view query);

// `bytes` as UTF-8, every invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Whether a request head read so far is complete (CR LF CR LF or LF LF anywhere).
bool request_head_complete(std::string_view bytes);

// The value of the head's one Host field without surrounding blanks; none when the head has no
// Host field or more than one.
std::optional<std::string_view> host_field(std::string_view head);

// The raw query of a GET of /miauth/callback whose first "session" pair names `expected`, sent to
// `host` (the address and port the server listens on, as the browser writes them); none for any
// other request. A page of another site that rebinds its name to the loopback address reaches the
// server under its own Host, so the Host is all that tells it apart from the browser's callback.
std::optional<std::string> matching_callback_query(std::string_view head, std::string_view expected,
                                                   std::string_view host);

}  // namespace nuvel
