/*
 * Recognises the sign-in callback in raw HTTP request bytes. The server collects bytes until the
 * head is complete, makes them valid UTF-8 and passes them to the matcher, which checks method,
 * Host, path and session in turn. The helpers mostly return views into the caller's text, so that
 * text must outlive them; the matched query is returned as a copy.
 */
#include "miauth/miauth_text.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "framework/ascii_text.h"

namespace nuvel {
namespace {

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Decodes one code point of valid UTF-8 at `pos`, advancing it.
char32_t next_code_point(std::string_view text, std::size_t& pos) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(pos);
  int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  // The mask keeps the lead byte's payload bits. For E3 80 80 the length is 3 and the mask 0x0F,
  // giving 3, then 0xC0, then 0x3000, the ideographic space. There is no bounds check, so the text
  // must be valid UTF-8.
  char32_t value = length == 1 ? lead : lead & (0x7F >> length);
  for (int i = 1; i < length; ++i) value = (value << 6) | (byte(pos + i) & 0x3F);
  pos += length;
  return value;
}

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The first two words of a valid UTF-8 line split at runs of white space.
std::array<std::optional<std::string_view>, 2> first_two_words(std::string_view line) {
  std::array<std::optional<std::string_view>, 2> words;
  std::size_t found = 0;
  std::size_t pos = 0;
  std::optional<std::size_t> word_start;
  while (pos < line.size() && found < words.size()) {
    std::size_t start = pos;
    bool space = is_unicode_space(next_code_point(line, pos));
    if (!space && !word_start) word_start = start;
    if (space && word_start) {
      words[found++] = line.substr(*word_start, start - *word_start);
      word_start.reset();
    }
  }
  // A word that runs to the end of the line has no space after it to close it in the loop.
  if (word_start && found < words.size()) words[found] = line.substr(*word_start);
  return words;
}

}  // namespace

bool is_hyphenated_uuid(std::string_view text) {
  constexpr std::array<std::size_t, 5> kGroups{8, 4, 4, 4, 12};
  std::size_t pos = 0;
  for (std::size_t g = 0; g < kGroups.size(); ++g) {
    if (g > 0) {
      if (pos >= text.size() || text[pos] != '-') return false;
      ++pos;
    }
    for (std::size_t i = 0; i < kGroups[g]; ++i, ++pos) {
      if (pos >= text.size() || !is_hex(text[pos])) return false;
    }
  }
  // Rejects anything after the last group, so exactly 36 characters pass.
  return pos == text.size();
}

std::vector<std::pair<std::string, std::string>> query_pairs(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> pairs;
  while (true) {
    std::size_t amp = query.find('&');
    // Without a further "&", `amp` is npos and the piece is the whole rest. For "a=1&b&=2&c=x=y"
    // the result is (a, 1) and (c, x=y): only the first "=" splits.
    std::string_view piece = query.substr(0, amp);
    std::size_t eq = piece.find('=');
    if (eq != std::string_view::npos && eq > 0) {
      pairs.emplace_back(std::string(piece.substr(0, eq)), std::string(piece.substr(eq + 1)));
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return pairs;
}

std::string utf8_lossy(std::string_view bytes) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  std::size_t pos = 0;
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  while (pos < bytes.size()) {
    unsigned char lead = byte(pos);
    if (lead < 0x80) {
      out.push_back(static_cast<char>(lead));
      ++pos;
      continue;
    }
    int length = 0;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      // These narrowed ranges refuse overlong forms (E0, F0), surrogates (ED) and values above
      // U+10FFFF (F4). Lead bytes outside the three branches keep length 0 and are replaced
      // singly.
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    }
    // One replacement for each maximal invalid prefix of a sequence.
    std::size_t valid = 1;
    bool complete = length > 0;
    for (int i = 1; complete && i < length; ++i) {
      std::size_t at = pos + i;
      unsigned char lo = i == 1 ? low : 0x80, hi = i == 1 ? high : 0xBF;
      if (at >= bytes.size() || byte(at) < lo || byte(at) > hi) {
        complete = false;
      } else {
        ++valid;
      }
    }
    if (complete) {
      out.append(bytes.substr(pos, length));
    } else {
      out.append(kReplacement);
    }
    // Skips only the bytes that were accepted, so the offending byte is looked at afresh: E2 82 41
    // yields one replacement and then "A".
    pos += valid;
  }
  return out;
}

bool request_head_complete(std::string_view bytes) {
  return bytes.find("\r\n\r\n") != std::string_view::npos ||
         bytes.find("\n\n") != std::string_view::npos;
}

std::optional<std::string_view> host_field(std::string_view head) {
  std::optional<std::string_view> host;
  std::size_t end = head.find('\n');
  while (end != std::string_view::npos) {
    // The first pass drops the request line, later ones the header just examined.
    head.remove_prefix(end + 1);
    end = head.find('\n');
    std::string_view line = head.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty()) break;  // the end of the head
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || !ascii_iequal(line.substr(0, colon), "host")) continue;
    // A second Host field makes the request ambiguous, so neither value is used.
    if (host) return std::nullopt;
    std::string_view value = line.substr(colon + 1);
    // For a value of blanks alone the search gives npos; the min() turns that into the full length
    // and leaves an empty value, on which the next line removes nothing.
    value.remove_prefix(std::min(value.find_first_not_of(" \t"), value.size()));
    value.remove_suffix(value.size() - (value.find_last_not_of(" \t") + 1));
    host = value;
  }
  return host;
}

std::optional<std::string> matching_callback_query(std::string_view head, std::string_view expected,
                                                   std::string_view host) {
  std::string_view line = head.substr(0, head.find('\n'));
  if (line.size() < head.size() && line.ends_with('\r')) line.remove_suffix(1);
  auto [method, target] = first_two_words(line);
  if (method != "GET" || !target) return std::nullopt;
  // A missing or repeated Host gives an empty optional, which never equals `host`, so such
  // requests are refused too.
  if (host_field(head) != host) return std::nullopt;
  std::size_t question = target->find('?');
  if (question == std::string_view::npos || target->substr(0, question) != "/miauth/callback") {
    return std::nullopt;
  }
  std::string_view query = target->substr(question + 1);
  for (const auto& [key, value] : query_pairs(query)) {
    // The first "session" pair decides: with "session=x&session=<expected>" the request is
    // refused. Values are compared without percent-decoding, ignoring ASCII letter case.
    if (key != "session") continue;
    if (!ascii_iequal(value, expected)) return std::nullopt;
    // The caller passes a temporary head, so the query has to be copied out of it.
    return std::string(query);
  }
  return std::nullopt;
}

}  // namespace nuvel
