/*
 * Checks the decisions that come before a download: which release a manifest offers to a platform,
 * how versions are ordered, and how endpoint addresses are filled in and accepted. Manifest cases
 * go through choose(), which flattens an offer, no offer and an error into one string, so that a
 * table row states the whole outcome. The version and endpoint tests call the functions under test
 * directly.
 */
#include "framework/updater/manifest.h"

#include <gtest/gtest.h>

#include "framework/updater/endpoint.h"
#include "framework/updater/version.h"

namespace nuvel::fw::updater {
namespace {

const Platform kPlatform{
    .target = "linux", .arch = "x86_64", .bundle_type = "run", .current_version = "0.2.0"};

// "none", "offer <version> <url> <signature> <notes|-> <date|->" or "error <text>".
std::string choose(std::string_view manifest_text) {
  // The result has two layers: the outer one carries an error, the inner one is empty when there
  // is no update. Both are tested before the double dereference. Text that is not JSON would throw
  // here, so even the malformed rows must parse.
  auto offer = choose_update(nlohmann::json::parse(manifest_text), kPlatform);
  if (!offer) return "error " + offer.error();
  if (!*offer) return "none";
  const UpdateOffer& o = **offer;
  return "offer " + o.version + " " + o.url + " " + o.signature + " " + o.notes.value_or("-") +
         " " + o.pub_date.value_or("-");
}

TEST(Manifest, ChoosesANewerReleaseForThisPlatform) {
  struct Case {
    std::string_view manifest;
    std::string expected;
  };
  // Some rows pin the order of the checks: the 0.1.9 entry has no signature, yet the answer is the
  // downgrade error, so versions are compared first. Notes given as null count as absent, while a
  // number is an error. Build metadata does not make a release newer: 0.2.0+build.7 ranks equal to
  // the running 0.2.0.
  const Case cases[] = {
      {R"({"version":"0.3.0","notes":"n","pub_date":"2026-01-01T00:00:00Z","platforms":{
          "linux-x86_64":{"url":"https://u.example/i.run","signature":"sig"},
          "windows-x86_64":{"url":"https://u.example/i.exe","signature":"other"}}})",
       "offer 0.3.0 https://u.example/i.run sig n 2026-01-01T00:00:00Z"},
      // An endpoint that already names the platform answers one entry at the top.
      {R"({"version":"v0.2.1","url":"https://u.example/i.run","signature":"sig"})",
       "offer v0.2.1 https://u.example/i.run sig - -"},
      {R"({"version":"0.3.0-beta.1","url":"http://127.0.0.1:8/i","signature":"s","notes":null})",
       "offer 0.3.0-beta.1 http://127.0.0.1:8/i s - -"},
      // The running version, or nothing for this platform.
      {R"({"version":"0.2.0","url":"https://u.example/i.run","signature":"sig"})", "none"},
      {R"({"version":"0.2.0+build.7","url":"https://u.example/i.run","signature":"s"})", "none"},
      // An older version is a downgrade.
      {R"({"version":"0.2.0-rc.1","url":"https://u.example/i.run","signature":"sig"})",
       "error offered version 0.2.0-rc.1 is older than the running version 0.2.0"},
      {R"({"version":"0.1.9","platforms":{"linux-x86_64":{"url":"x"}}})",
       "error offered version 0.1.9 is older than the running version 0.2.0"},
      {R"({"version":"0.3.0","platforms":{"windows-x86_64":{"url":"https://u/i","signature":"s"}}})",
       "none"},
      // Malformed manifests.
      {R"([1,2])", "error update manifest is not a JSON object"},
      {R"({"url":"https://u/i","signature":"s"})", "error update manifest: no version"},
      {R"({"version":3})", "error update manifest: version is not a string"},
      {R"({"version":"0.3"})", "error update manifest: version 0.3 is not a version"},
      {R"({"version":"0.3.0","signature":"s"})", "error update manifest: no url"},
      {R"({"version":"0.3.0","url":"https://u/i"})", "error update manifest: no signature"},
      {R"({"version":"0.3.0","url":"https://u/i","signature":""})",
       "error update manifest: no signature"},
      {R"({"version":"0.3.0","url":"http://u.example/i","signature":"s"})",
       "error update manifest: updates must be fetched over https: http://u.example/i"},
      {R"({"version":"0.3.0","url":"https://u/i","signature":"s","notes":5})",
       "error update manifest: notes is not a string"},
      {R"({"version":"0.3.0","platforms":[]})",
       "error update manifest: platforms is not an object"},
      {R"({"version":"0.3.0","platforms":{"linux-x86_64":"https://u/i"}})",
       "error update manifest: platform entry is not an object"},
  };
  for (const Case& c : cases) EXPECT_EQ(choose(c.manifest), c.expected) << c.manifest;
}

TEST(Version, SemanticVersionPrecedence) {
  // Each is older than the next.
  const char* ordered[] = {"0.9.9",      "1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta",
                           "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",
                           "1.0.0",      "1.0.1",        "1.9.0",         "1.10.0",
                           "2.0.0"};
  // The 13 versions give 12 neighbouring pairs, each compared both ways. beta.2 before beta.11 and
  // 1.9.0 before 1.10.0 need a numeric comparison; as text they would sort the other way round.
  for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
    auto older = parse_version(ordered[i]);
    auto newer = parse_version(ordered[i + 1]);
    ASSERT_TRUE(older && newer) << ordered[i] << " " << ordered[i + 1];
    EXPECT_LT(compare_versions(*older, *newer), 0) << ordered[i] << " < " << ordered[i + 1];
    EXPECT_GT(compare_versions(*newer, *older), 0) << ordered[i + 1] << " > " << ordered[i];
  }
  // A leading v or V and whatever follows + leave precedence unchanged, so these pairs are equal
  // although their texts differ.
  for (auto [a, b] : {std::pair{"v1.2.3", "1.2.3"}, std::pair{"1.2.3+a.1", "V1.2.3+b"},
                      std::pair{"1.2.3-rc.1+x", "1.2.3-rc.1"}}) {
    EXPECT_EQ(compare_versions(*parse_version(a), *parse_version(b)), 0) << a << " = " << b;
  }
}

// Leading zeros are refused in the three main numbers and in numeric pre-release parts, and so are
// empty parts, as in a..b or after a final - or +. The last text starts with a 20-digit number too
// large for 64 bits, which must be refused and not wrapped.
TEST(Version, RefusesWhatIsNotASemanticVersion) {
  for (const char* text :
       {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "1.2.3-", "1.2.3-01", "1.2.3-a..b", "1.2.3+",
        "1.2.3-a_b", " 1.2.3", "1.2.x", "vv1.2.3", "99999999999999999999.0.0"}) {
    EXPECT_FALSE(parse_version(text).has_value()) << text;
  }
}

TEST(Endpoint, FillsThePlaceholders) {
  Platform odd = kPlatform;
  // Contains + and /, which have a meaning of their own in a URL. They must arrive as %2B and %2F,
  // or the slash would begin a new path segment.
  odd.current_version = "1.0.0+b/1";
  struct Case {
    std::string_view endpoint;
    const Platform& platform;
    std::string expected;
  };
  const Case cases[] = {
      {"https://u.example/np/{{target}}/{{arch}}/{{current_version}}/{{bundle_type}}", kPlatform,
       "https://u.example/np/linux/x86_64/0.2.0/run"},
      {"https://u.example/{{current_version}}?a={{arch}}", odd,
       "https://u.example/1.0.0%2Bb%2F1?a=x86_64"},
      {"https://u.example/latest.json", kPlatform, "https://u.example/latest.json"},
      {"https://u.example/{{os}}", kPlatform,
       "error update endpoint has an unknown placeholder {{os}}"},
      {"https://u.example/{{target", kPlatform, "error update endpoint has an unclosed {{"},
  };
  for (const Case& c : cases) {
    auto url = fill_endpoint(c.endpoint, c.platform);
    EXPECT_EQ(url ? *url : "error " + url.error(), c.expected) << c.endpoint;
  }
}

// Plain http passes for literal loopback addresses, 127.x.x.x or [::1], but not for the name
// localhost. 127.evil.example shows that a 127. prefix is not enough. The scheme is matched
// without regard to case, and ftp stays refused even on loopback.
TEST(Endpoint, HttpsOnlyExceptLoopback) {
  for (const char* url : {"https://updates.example/x", "HTTPS://updates.example/x",
                          "http://127.0.0.1:8080/x", "http://127.1.2.3/x", "http://[::1]:9/x"}) {
    EXPECT_TRUE(check_update_url(url).has_value()) << url;
  }
  for (const char* url :
       {"http://updates.example/x", "http://127.evil.example/x", "http://localhost/x",
        "http://[::2]/x", "ftp://127.0.0.1/x", "file:///etc/passwd", "not a url", ""}) {
    EXPECT_FALSE(check_update_url(url).has_value()) << url;
  }
}

}  // namespace
}  // namespace nuvel::fw::updater
