/*
 * Checks the text functions behind the callback server by direct calls, without a socket: the UUID
 * shape, query splitting, UTF-8 repair and the reading of a request head. The last table joins
 * these: a head yields its query only when method, path, Host field and session all fit. Expected
 * values are written out in full, so the rows also fix what stays undecoded.
 */
#include "miauth/miauth_text.h"

#include <gtest/gtest.h>

namespace nuvel {
namespace {

// Only the 8-4-4-4-12 shape and the hex digits count; the last id passes although its version
// digit is 0.
TEST(HyphenatedUuid, AcceptsFiveHexGroupsInAnyCase) {
  EXPECT_TRUE(is_hyphenated_uuid("0f8fad5b-d9cb-469f-a165-70867728950e"));
  EXPECT_TRUE(is_hyphenated_uuid("0F8FAD5B-D9CB-469F-A165-70867728950E"));
  EXPECT_TRUE(is_hyphenated_uuid("0f8FaD5b-D9cb-469F-a165-70867728950E"));
  EXPECT_TRUE(is_hyphenated_uuid("00000000-0000-0000-0000-000000000000"));
}

TEST(HyphenatedUuid, RefusesEverythingElse) {
  // The rows with shifted groups, the letter g and the empty group are still 36 characters long,
  // so a length check alone would let them through.
  for (const char* id : {
           "0f8fad5bd9cb469fa16570867728950e",        // no hyphens
           "{0f8fad5b-d9cb-469f-a165-70867728950e}",  // braces
           "0f8fad5b-d9cb-469f-a165-70867728950",     // last group short
           "0f8fad5-bd9cb-469f-a165-70867728950e",    // groups shifted
           "0f8fad5b-d9cb-469f-a165-70867728950g",    // beyond f
           "0f8fad5b-d9cb-469f-a165-70867728950e-1",  // sixth group
           "0f8fad5b--d9cb-469f-a165-70867728950",    // empty group
           "0f8fad5b-d9cb-469f-a165-70867728950e ",   // trailing blank
           "",
       }) {
    EXPECT_FALSE(is_hyphenated_uuid(id)) << id;
  }
}

TEST(QueryPairs, SkipsPiecesWithoutKeyOrEquals) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  // b has no equals sign and =x has no key, so both drop out; c= stays with an empty value, and
  // d=e=f splits at its first equals sign.
  EXPECT_EQ(query_pairs("a=1&b&=x&c=&d=e=f&"), (Pairs{{"a", "1"}, {"c", ""}, {"d", "e=f"}}));
  // Percent signs and plus signs stay as sent, and a repeated key keeps both pairs in order.
  EXPECT_EQ(query_pairs("session=abc%2D1&&session=x+y"),
            (Pairs{{"session", "abc%2D1"}, {"session", "x+y"}}));
  EXPECT_EQ(query_pairs(""), Pairs{});
  EXPECT_EQ(query_pairs("&"), Pairs{});
}

TEST(Utf8Lossy, ReplacesEachMaximalInvalidSequence) {
  EXPECT_EQ(utf8_lossy("GET /\xE5\xB7\xB2"), "GET /\xE5\xB7\xB2");
  // The literal is split because a hex escape takes every hex digit after it and would swallow the
  // b.
  EXPECT_EQ(utf8_lossy("a\xFF"
                       "b"),
            "a\xEF\xBF\xBD"
            "b");
  // Two bytes that begin a valid three-byte sequence count as one error and give one U+FFFD. In
  // the next row A0 cannot follow ED, so each of the three bytes is replaced on its own.
  EXPECT_EQ(utf8_lossy("\xE5\xB7"), "\xEF\xBF\xBD");                              // truncated
  EXPECT_EQ(utf8_lossy("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogate
  EXPECT_EQ(utf8_lossy("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");                  // overlong
  EXPECT_EQ(utf8_lossy("\xF0\x9F\x98\x80"), "\xF0\x9F\x98\x80");
}

TEST(RequestHead, CompleteAtBlankLineOfEitherForm) {
  EXPECT_TRUE(request_head_complete("GET / HTTP/1.1\r\nHost: x\r\n\r\n"));
  EXPECT_TRUE(request_head_complete("GET / HTTP/1.1\nHost: x\n\n"));
  // This head ends after the Host line; the empty line that closes a head is still to come.
  EXPECT_FALSE(request_head_complete("GET / HTTP/1.1\r\nHost: x\r\n"));
  EXPECT_FALSE(request_head_complete(""));
}

TEST(HostField, TheOneHostFieldOfTheHead) {
  struct Row {
    std::string head;
    std::optional<std::string> host;
  };
  // The name matches in any letter case and blanks around the value are dropped. Two Host fields
  // give nothing even when equal, while a field without a value gives an empty string, not
  // nullopt.
  const Row rows[] = {
      {"GET / HTTP/1.1\r\nHost: 127.0.0.1:5000\r\n\r\n", "127.0.0.1:5000"},
      {"GET / HTTP/1.1\nAccept: */*\nhOsT:\t127.0.0.1:5000  \n\n", "127.0.0.1:5000"},
      {"GET / HTTP/1.1\r\nHost: a\r\nHost: a\r\n\r\n", std::nullopt},
      {"GET / HTTP/1.1\r\nX-Host: a\r\n\r\n", std::nullopt},
      {"GET / HTTP/1.1\r\n\r\nHost: a\r\n", std::nullopt},  // in the body
      {"GET / HTTP/1.1\r\nHost:\r\n\r\n", ""},
      {"Host: a", std::nullopt},  // the request line is never a field
      {"", std::nullopt},
  };
  for (const Row& row : rows) EXPECT_EQ(host_field(row.head), row.host) << row.head;
}

TEST(MatchingCallbackQuery, Table) {
  const std::string expected = "0f8fad5b-d9cb-469f-a165-70867728950e";
  const std::string upper = "0F8FAD5B-D9CB-469F-A165-70867728950E";
  const std::string host = "127.0.0.1:41234";
  // Ends only its own line; rows that append another line end close the head with it.
  const std::string ours = "Host: " + host + "\r\n";
  struct Row {
    std::string head;
    std::optional<std::string> query;
  };
  // The first four rows match and the rest must not. The third splits the request line at tabs and
  // at U+3000 (E3 80 80) as well as at spaces, and the fourth has neither a version nor a closing
  // blank line. Matching ignores letter case in the session but not in the method or path, and
  // nothing is percent-decoded first: %2D is no hyphen here. A wrong session ahead of the right
  // one also refuses the request.
  const Row rows[] = {
      {"GET /miauth/callback?session=" + expected + " HTTP/1.1\r\n" + ours + "\r\n",
       "session=" + expected},
      {"GET /miauth/callback?a=1&session=" + upper + "&b=%2F HTTP/1.1\r\n" + ours + "\r\n",
       "a=1&session=" + upper + "&b=%2F"},
      {"  GET\t /miauth/callback?session=" + expected + "\xE3\x80\x80HTTP/1.1\nHost: " + host +
           "\n\n",
       "session=" + expected},
      {"GET /miauth/callback?session=" + expected + "\r\n" + ours, "session=" + expected},
      {"GET /miauth/callback?session=" + expected + " HTTP/1.1\r\nHost: evil.example:41234\r\n\r\n",
       std::nullopt},
      {"GET /miauth/callback?session=" + expected + " HTTP/1.1\r\n\r\n", std::nullopt},
      {"GET /miauth/callback?session=" + expected, std::nullopt},
      {"GET /miauth/callback/?session=" + expected + " HTTP/1.1\r\n" + ours + "\r\n", std::nullopt},
      {"GET /MIAUTH/CALLBACK?session=" + expected + " HTTP/1.1\r\n" + ours + "\r\n", std::nullopt},
      {"POST /miauth/callback?session=" + expected + " HTTP/1.1\r\n" + ours + "\r\n", std::nullopt},
      {"get /miauth/callback?session=" + expected + " HTTP/1.1\r\n" + ours + "\r\n", std::nullopt},
      {"GET /miauth/callback HTTP/1.1\r\n" + ours + "\r\n", std::nullopt},
      {"GET /miauth/callback?other=" + expected + " HTTP/1.1\r\n" + ours + "\r\n", std::nullopt},
      {"GET /miauth/callback?session=" + expected.substr(1) + " HTTP/1.1\r\n" + ours + "\r\n",
       std::nullopt},
      {"GET /miauth/callback?session=0f8fad5b%2Dd9cb-469f-a165-70867728950e HTTP/1.1\r\n" + ours +
           "\r\n",
       std::nullopt},
      {"GET /miauth/callback?session=other&session=" + expected + " HTTP/1.1\r\n" + ours + "\r\n",
       std::nullopt},
      {"GET /miauth/%63allback?session=" + expected + " HTTP/1.1\r\n" + ours + "\r\n",
       std::nullopt},
      {"GET\r\n" + ours + "\r\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const Row& row : rows)
    EXPECT_EQ(matching_callback_query(row.head, expected, host), row.query) << row.head;
}

}  // namespace
}  // namespace nuvel
