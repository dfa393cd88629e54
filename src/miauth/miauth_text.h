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

// Same length, equal bytes, ASCII letters compared without regard to case.
bool ascii_iequal(std::string_view a, std::string_view b);

// `bytes` as UTF-8, every invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Whether a request head read so far is complete (CR LF CR LF or LF LF anywhere).
bool request_head_complete(std::string_view bytes);

// The raw query of a GET of /miauth/callback whose first "session" pair names `expected`;
// none for any other request.
std::optional<std::string> matching_callback_query(std::string_view head,
                                                   std::string_view expected);

}  // namespace nuvel
