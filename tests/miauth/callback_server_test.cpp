/*
 * Exercises the loopback HTTP server that waits for the MiAuth callback, over real sockets. A test
 * opens a listener, puts it with its session id into the shared slot and starts a server on it;
 * the server then answers clients until the right callback, its deadline, or the loss of its place
 * in the slot ends it. Wrong requests get 404 and unfinished or oversized heads get 400, both
 * without ending the wait. Results arrive as JSON events from the server side, so tests wait for
 * the servers to end before they compare the event list.
 */
#include "miauth/callback_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "loopback_client.h"
#include "miauth/miauth_session.h"

namespace nuvel {
namespace {

using loopback::accepts_connections;
using loopback::callback_request;
using loopback::connect_to;
using loopback::round_trip;

using namespace std::chrono_literals;

// Lower case on purpose: some tests send the same id in capitals and expect it to match.
const std::string kSession = "0f8fad5b-d9cb-469f-a165-70867728950e";
const std::string kOtherSession = "6ba7b810-9dad-11d1-80b4-00c04fd430c8";

class CallbackServerTest : public testing::Test {
 protected:
  // The slot is built here and not in the constructor, so that a derived fixture can change
  // timing_ first.
  void SetUp() override { slot_ = std::make_shared<MiauthSessionSlot>(timing_); }
  // The event callback holds a pointer to this fixture, so every server must have ended before the
  // fixture is destroyed. Ending each begun session also stops servers that a test left waiting.
  void TearDown() override {
    for (const std::string& session : begun_) slot_->end(session);
    EXPECT_TRUE(slot_->wait_until_servers_ended(10s));
  }

  std::uint16_t begin(const std::string& session) {
    Result<std::shared_ptr<LoopbackListener>> listener = LoopbackListener::open();
    EXPECT_TRUE(listener.has_value());
    std::uint16_t port = (*listener)->port();
    // The slot has to hold the session before its server starts, because a server that finds
    // itself no longer current there ends without a word.
    slot_->replace({session, *listener});
    begun_.push_back(session);
    start_callback_server({slot_, *listener, session, [this](const fw::JsonText& payload) {
                             // Guards the list against the test thread, which reads it through
                             // events() while a server may still be running.
                             std::lock_guard lock(mutex_);
                             events_.push_back(payload.text);
                           }});
    return port;
  }

  std::vector<std::string> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

  // Default timing, under which a client has about three seconds to finish its head.
  CallbackServerTiming timing_{};
  std::shared_ptr<MiauthSessionSlot> slot_;
  std::mutex mutex_;
  std::vector<std::string> events_;
  std::vector<std::string> begun_;
};

TEST(CallbackAnswers, ByteCounts) {
  EXPECT_EQ(callback_not_found_answer().size(), 64u);
  EXPECT_EQ(callback_bad_request_answer().size(), 66u);
  std::string_view ok = callback_ok_answer();
  EXPECT_EQ(ok.size(), 492u);
  // The 4 skips the blank line itself. The head is 99 bytes and the page 393, which makes the 492
  // above and must agree with the content-length in the head.
  EXPECT_EQ(ok.substr(ok.find("\r\n\r\n") + 4).size(), 393u);
  EXPECT_TRUE(
      ok.starts_with("HTTP/1.1 200 OK\r\ncontent-type: text/html; charset=utf-8\r\n"
                     "content-length: 393\r\nconnection: close\r\n\r\n<!doctype html>"));
}

TEST_F(CallbackServerTest, RightCallbackAnswersPageSendsEventAndCloses) {
  std::uint16_t port = begin(kSession);
  // The id is in capitals and the query holds an escape and a plus sign. The event must carry the
  // query exactly as received, undecoded, but the session in the spelling it was begun with.
  std::string query = "state=1&session=0F8FAD5B-D9CB-469F-A165-70867728950E&x=%2D+y";
  EXPECT_EQ(round_trip(port, callback_request(port, query)), callback_ok_answer());
  // The client can have its answer before the server has finished, so the event, the slot and the
  // port are checked only after this wait.
  ASSERT_TRUE(slot_->wait_until_servers_ended(10s));
  EXPECT_EQ(events(), std::vector<std::string>{R"({"ok":true,"query":")" + query +
                                               R"(","session":")" + kSession + R"("})"});
  EXPECT_TRUE(slot_->empty());
  EXPECT_FALSE(accepts_connections(port));
}

TEST_F(CallbackServerTest, WrongRequestsAnswer404AndKeepWaiting) {
  std::uint16_t port = begin(kSession);
  // In turn: another id, the right id given only after a wrong one, a trailing slash on the path,
  // the wrong method, and an unrelated path such as browsers ask for on their own.
  for (const std::string& request : {
           callback_request(port, "session=" + kOtherSession),
           callback_request(port, "session=" + kOtherSession + "&session=" + kSession),
           "GET /miauth/callback/?session=" + kSession + " HTTP/1.1\r\n\r\n",
           "POST /miauth/callback?session=" + kSession + " HTTP/1.1\r\n\r\n",
           std::string("GET /favicon.ico HTTP/1.1\r\n\r\n"),
       }) {
    EXPECT_EQ(round_trip(port, request), callback_not_found_answer()) << request;
  }
  EXPECT_TRUE(events().empty());
  EXPECT_FALSE(slot_->empty());
  // A head that ends with LF LF is complete too.
  EXPECT_EQ(round_trip(port, "GET /miauth/callback?session=" + kSession +
                                 " HTTP/1.1\nHost: 127.0.0.1:" + std::to_string(port) + "\n\n"),
            callback_ok_answer());
  ASSERT_TRUE(slot_->wait_until_servers_ended(10s));
  EXPECT_EQ(events().size(), 1u);
}

// A page of another site whose name now resolves to the loopback address reaches the server
// under its own Host; the browser's callback comes from the Misskey server's page, so a
// cross-site fetch mark or a foreign Origin must not stop it.
TEST_F(CallbackServerTest, OnlyRequestsForTheLoopbackHostAndPortAreServed) {
  std::uint16_t port = begin(kSession);
  const std::string ours = "127.0.0.1:" + std::to_string(port);
  const std::string line = "GET /miauth/callback?session=" + kSession + " HTTP/1.1\r\n";
  // The Host must be the numeric address with this very port, given once. The name localhost, a
  // missing or different port, a second Host line, a forwarded host and no Host at all are each
  // refused, even though the request line is right.
  for (const std::string& headers : {
           "Host: rebound.example:" + std::to_string(port) + "\r\n",
           "Host: localhost:" + std::to_string(port) + "\r\n",
           std::string("Host: 127.0.0.1\r\n"),
           "Host: 127.0.0.1:" + std::to_string(port + 1) + "\r\n",
           "Host: " + ours + "\r\nHost: rebound.example\r\n",
           "X-Forwarded-Host: " + ours + "\r\n",
           std::string(),
       }) {
    EXPECT_EQ(round_trip(port, line + headers + "\r\n"), callback_not_found_answer()) << headers;
  }
  EXPECT_TRUE(events().empty());
  EXPECT_FALSE(slot_->empty());
  // Header names match in any case, and blanks around the value are ignored.
  EXPECT_EQ(round_trip(port, line + "host:  " + ours +
                                 " \r\nSec-Fetch-Site: cross-site\r\nSec-Fetch-Mode: navigate\r\n"
                                 "Origin: https://misskey.example\r\n"
                                 "Referer: https://misskey.example/miauth/x\r\n\r\n"),
            callback_ok_answer());
  ASSERT_TRUE(slot_->wait_until_servers_ended(10s));
  EXPECT_EQ(events().size(), 1u);
}

TEST_F(CallbackServerTest, ClosedClientGets404AndServerKeepsWaiting) {
  std::uint16_t port = begin(kSession);
  // A client that ends its side without sending a byte gets 404 straight away, unlike one that
  // stays silent and gets 400 when its time is up.
  EXPECT_EQ(round_trip(port, "", /*close_write=*/true), callback_not_found_answer());
  int fd = connect_to(port);  // connects and goes away without reading
  ASSERT_GE(fd, 0);
  ::close(fd);
  EXPECT_EQ(round_trip(port, callback_request(port, "session=" + kSession)), callback_ok_answer());
  ASSERT_TRUE(slot_->wait_until_servers_ended(10s));
  EXPECT_EQ(events().size(), 1u);
}

TEST_F(CallbackServerTest, SilentClientGets400AfterThreeSeconds) {
  std::uint16_t port = begin(kSession);
  auto started = std::chrono::steady_clock::now();
  // The request line matches, but the blank line never comes.
  EXPECT_EQ(round_trip(port, "GET /miauth/callback?session=" + kSession + " HTTP/1.1\r\n"),
            callback_bad_request_answer());
  // The bound is a little under three seconds to allow for timer rounding.
  EXPECT_GE(std::chrono::steady_clock::now() - started, 2900ms);
  EXPECT_TRUE(events().empty());
  EXPECT_EQ(round_trip(port, callback_request(port, "session=" + kSession)), callback_ok_answer());
}

// Sends one byte of a never-ending head every 2.5 s until the server closes the connection.
class TricklingClient {
 public:
  explicit TricklingClient(std::uint16_t port) : fd_(connect_to(port)) {
    // Started in the constructor body, when the mutex, the condition variable and the flag it uses
    // already exist.
    thread_ = std::thread([this] {
      // The head is 76 bytes, so at this pace it would take over three minutes. It also names the
      // other session and could not count as the callback.
      const std::string head = "GET /miauth/callback?session=" + kOtherSession + " HTTP/1.1\r\n";
      for (char byte : head) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it the
        // signal would kill the test process.
        if (::send(fd_, &byte, 1, MSG_NOSIGNAL) != 1) break;
        std::unique_lock lock(mutex_);
        // Doubles as the pause between bytes and the way out: it returns true as soon as the
        // destructor sets the flag, so no test waits out the 2.5 s.
        if (stop_.wait_for(lock, 2500ms, [this] { return stopping_; })) break;
      }
    });
  }
  ~TricklingClient() {
    {
      // The flag is set under the lock so that the thread cannot miss the wakeup between its check
      // and its wait.
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    stop_.notify_all();
    // The thread has to be gone before the socket is closed, or it could send on a descriptor
    // number that has been reused.
    thread_.join();
    ::close(fd_);
  }
  int fd() const { return fd_; }

 private:
  int fd_;
  std::mutex mutex_;
  std::condition_variable stop_;
  bool stopping_ = false;
  std::thread thread_;
};

TEST_F(CallbackServerTest, TricklingClientNeitherHoldsTheCallbackNorOutlivesItsHeadTime) {
  std::uint16_t port = begin(kSession);
  TricklingClient trickler(port);
  ASSERT_GE(trickler.fd(), 0);
  std::this_thread::sleep_for(200ms);  // the server is reading the trickle
  auto asked = std::chrono::steady_clock::now();
  EXPECT_EQ(round_trip(port, callback_request(port, "session=" + kSession)), callback_ok_answer());
  // Two seconds is less than the head time of the trickler, so the callback must have been served
  // beside it and not after it.
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 2s);
  ASSERT_TRUE(slot_->wait_until_servers_ended(10s));
  EXPECT_EQ(events().size(), 1u);
}

TEST_F(CallbackServerTest, TricklingClientGets400WhenItsHeadTimeIsUp) {
  std::uint16_t port = begin(kSession);
  auto started = std::chrono::steady_clock::now();
  TricklingClient trickler(port);
  ASSERT_GE(trickler.fd(), 0);
  // The limit is for the whole head, not for each receive: the 2.5 s pauses do not renew it.
  EXPECT_EQ(loopback::read_all(trickler.fd()), callback_bad_request_answer());
  auto took = std::chrono::steady_clock::now() - started;
  EXPECT_GE(took, 2900ms);
  // Bytes go out at 0 and 2.5 s. If the second one renewed a three second limit, the answer would
  // come at about 5.5 s and miss this bound.
  EXPECT_LT(took, 5s);
  EXPECT_TRUE(events().empty());
  EXPECT_FALSE(slot_->empty());
}

TEST_F(CallbackServerTest, IdleFloodOpenedFirstDoesNotDelayTheCallback) {
  std::uint16_t port = begin(kSession);
  std::vector<int> idle;
  for (int i = 0; i < 10; ++i) idle.push_back(connect_to(port));
  for (int fd : idle) ASSERT_GE(fd, 0);
  std::this_thread::sleep_for(200ms);  // all ten are accepted and waited on
  auto asked = std::chrono::steady_clock::now();
  EXPECT_EQ(round_trip(port, callback_request(port, "session=" + kSession)), callback_ok_answer());
  // Reading the ten idle clients one after another would take about 30 s, so this bound holds only
  // if they are waited on together.
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 2s);
  ASSERT_TRUE(slot_->wait_until_servers_ended(10s));
  EXPECT_EQ(events(), std::vector<std::string>{R"({"ok":true,"query":"session=)" + kSession +
                                               R"(","session":")" + kSession + R"("})"});
  for (int fd : idle) ::close(fd);
}

TEST_F(CallbackServerTest, MoreIdleClientsThanItReadsAtOnceStillLetTheCallbackIn) {
  std::uint16_t port = begin(kSession);
  std::vector<int> idle;
  // Unlike the test above, this one sets no tight time limit: it asks only that the callback gets
  // through and yields one event.
  for (int i = 0; i < 100; ++i) idle.push_back(connect_to(port));
  EXPECT_EQ(round_trip(port, callback_request(port, "session=" + kSession)), callback_ok_answer());
  ASSERT_TRUE(slot_->wait_until_servers_ended(10s));
  EXPECT_EQ(events().size(), 1u);
  for (int fd : idle) ::close(fd);
}

TEST_F(CallbackServerTest, HeadSizeLimit) {
  std::uint16_t port = begin(kSession);
  std::string line = "GET /miauth/callback?session=" + kSession +
                     " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
  // The padding alone, 17408 bytes, is over the limit of 16384. The 400 costs only this client, as
  // the next request on the same port is still served.
  std::string too_long = line + "x-pad: " + std::string(17408, 'a') + "\r\n\r\n";
  EXPECT_EQ(round_trip(port, too_long), callback_bad_request_answer());
  std::string within = line + "x-pad: " + std::string(16000, 'a') + "\r\n\r\n";
  // Checks the test's own input: 16000 bytes of padding plus the request line and headers come to
  // about 16110, just under the limit.
  ASSERT_LE(within.size(), 16384u);
  EXPECT_EQ(round_trip(port, within), callback_ok_answer());
}

TEST_F(CallbackServerTest, EndedSessionStopsServerSilently) {
  std::uint16_t port = begin(kSession);
  // Ending an id that is not the current one must leave the waiting session alone.
  slot_->end(kOtherSession);
  EXPECT_FALSE(slot_->empty());
  slot_->end("0F8FAD5B-D9CB-469F-A165-70867728950E");  // the same id in capitals
  ASSERT_TRUE(slot_->wait_until_servers_ended(10s));
  // An ended session reports nothing, neither success nor timeout, since whoever ended it already
  // knows.
  EXPECT_TRUE(events().empty());
  EXPECT_FALSE(accepts_connections(port));
}

class CallbackDeadlineTest : public CallbackServerTest {
 protected:
  CallbackDeadlineTest() {
    // Set in the constructor because SetUp, which runs later, passes the values to the slot. The
    // deadline becomes 300 ms, so these tests need not wait for the real one.
    timing_ = {std::chrono::milliseconds(300), std::chrono::milliseconds(10)};
  }
};

TEST_F(CallbackDeadlineTest, DeadlineSendsOneTimeoutAndEmptiesSlot) {
  std::uint16_t port = begin(kSession);
  ASSERT_TRUE(slot_->wait_until_servers_ended(10s));
  // The exact list shows that the timeout is reported once, under the id the session was begun
  // with.
  EXPECT_EQ(events(), std::vector<std::string>{R"({"error":"timeout","ok":false,"session":")" +
                                               kSession + R"("})"});
  EXPECT_TRUE(slot_->empty());
  EXPECT_FALSE(accepts_connections(port));
}

TEST_F(CallbackDeadlineTest, DeadlineHoldsWhileAClientIsBeingRead) {
  std::uint16_t port = begin(kSession);
  int idle = connect_to(port);
  ASSERT_GE(idle, 0);
  auto started = std::chrono::steady_clock::now();
  // The connected client sends nothing, so the server must notice its deadline while it is still
  // waiting for that head.
  ASSERT_TRUE(slot_->wait_until_servers_ended(10s));
  // Well before the idle client's own 3 s are up.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
  EXPECT_EQ(events(), std::vector<std::string>{R"({"error":"timeout","ok":false,"session":")" +
                                               kSession + R"("})"});
  ::close(idle);
}

TEST_F(CallbackServerTest, SecondAttemptSupersedesTheFirst) {
  std::uint16_t first = begin(kSession);
  std::uint16_t second = begin(kOtherSession);
  EXPECT_NE(first, second);
  // The first server ends on its own at its next check and closes its port.
  auto give_up = std::chrono::steady_clock::now() + 10s;
  // Polled, because the first server closes its port some time after it loses the slot; the time
  // limit turns a port that stays open into a failure instead of a hang.
  while (accepts_connections(first) && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_FALSE(accepts_connections(first));
  // The id of the replaced attempt is no longer good, not even on the new port.
  EXPECT_EQ(round_trip(second, callback_request(second, "session=" + kSession)),
            callback_not_found_answer());
  EXPECT_EQ(round_trip(second, callback_request(second, "session=" + kOtherSession)),
            callback_ok_answer());
  ASSERT_TRUE(slot_->wait_until_servers_ended(10s));
  // Only the second session reports; the superseded one leaves no event of its own.
  EXPECT_EQ(events(), std::vector<std::string>{R"({"ok":true,"query":"session=)" + kOtherSession +
                                               R"(","session":")" + kOtherSession + R"("})"});
}

TEST(MiauthSessionSlot, ReleaseComparesListenerIdentity) {
  MiauthSessionSlot slot;
  auto superseded = *LoopbackListener::open();
  auto current = *LoopbackListener::open();
  // Both entries use the same session id, so only the listener can tell them apart. A late release
  // by the superseded server must return false and leave the newer attempt in the slot.
  slot.replace({kSession, superseded});
  slot.replace({kSession, current});
  EXPECT_FALSE(slot.release_session_if_current(*superseded));
  EXPECT_FALSE(slot.empty());
  EXPECT_TRUE(slot.release_session_if_current(*current));
  EXPECT_TRUE(slot.empty());
}

}  // namespace
}  // namespace nuvel
