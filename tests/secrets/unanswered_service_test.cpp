// The libsecret backend against fake secret services on a private session bus (the test runs
// under dbus-run-session): one that never answers, and ones that open a prompt.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "framework/secrets/libsecret_backend.h"
#include "framework/secrets/secret_store.h"

namespace nuvel::fw {
namespace {

using namespace std::chrono_literals;

constexpr auto kAnswerLimit = 400ms;
// Far beyond what a working backend needs, far below libsecret's own 25 s call time-out.
constexpr auto kWatchdog = 10s;

// The fake service in a child process of its own, stopped with the test.
class FakeService {
 public:
  explicit FakeService(std::vector<std::string> args) {
    int out[2];
    if (::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::close(out[0]);
      ::close(out[1]);
      std::vector<char*> argv;
      std::string exe = NUVEL_FAKE_SECRET_SERVICE;
      argv.push_back(exe.data());
      for (std::string& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      ::execv(exe.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    char line[16] = {};
    FILE* from = ::fdopen(out[0], "r");
    ready_ = from != nullptr && std::fgets(line, sizeof line, from) != nullptr &&
             std::string(line) == "ready\n";
    if (from != nullptr) std::fclose(from);
  }
  ~FakeService() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  bool ready() const { return ready_; }

 private:
  pid_t pid_ = -1;
  bool ready_ = false;
};

std::unique_ptr<SecretBackend> backend() {
  return make_libsecret_backend("net.orrindale.nuvelpet.test.Secret",
                                "Nuvel Pet test: ", kAnswerLimit);
}

// Runs `call` on a thread of its own and gives up waiting after the watchdog.
template <typename Call>
auto within_watchdog(Call call) -> std::optional<decltype(call())> {
  auto running = std::async(std::launch::async, call);
  if (running.wait_for(kWatchdog) != std::future_status::ready) {
    running.wait();  // a hung call would leave the thread behind; let it end before failing
    return std::nullopt;
  }
  return running.get();
}

class UnansweredServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) GTEST_SKIP() << "no private bus";
  }
};

TEST_F(UnansweredServiceTest, SilentServiceCountsAsAbsent) {
  FakeService service({"silent"});
  ASSERT_TRUE(service.ready());
  std::unique_ptr<SecretBackend> silent = backend();
  auto value = within_watchdog([&] { return silent->get("nuvel_msk_token"); });
  ASSERT_TRUE(value.has_value()) << "the backend waited on a silent service";
  ASSERT_FALSE(*value);
  EXPECT_NE(value->error().find("did not answer"), std::string::npos) << value->error();
}

TEST_F(UnansweredServiceTest, SilentServiceLeavesTheTokenInMemoryWithOneLine) {
  FakeService service({"silent"});
  ASSERT_TRUE(service.ready());
  SecretStore store(backend());
  testing::internal::CaptureStderr();
  auto stored = within_watchdog([&] { return store.set("nuvel_msk_token", "s3cret-value"); });
  std::string log = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(stored.has_value()) << "the store waited on a silent service";
  EXPECT_EQ(stored->value(), false);
  EXPECT_EQ(store.get("nuvel_msk_token").value(), "s3cret-value");
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  EXPECT_NE(log.find("[secrets] "), std::string::npos);
  EXPECT_EQ(log.find("s3cret-value"), std::string::npos);
}

TEST_F(UnansweredServiceTest, PromptWaitingForTheUserIsNotCutShort) {
  // The prompt stays open for several answer limits before the user completes it.
  FakeService service({"prompt", "1600"});
  ASSERT_TRUE(service.ready());
  std::unique_ptr<SecretBackend> prompting = backend();
  auto stored = within_watchdog([&] { return prompting->set("nuvel_msk_token", "t0ken"); });
  ASSERT_TRUE(stored.has_value());
  EXPECT_TRUE(*stored) << stored->error();
}

TEST_F(UnansweredServiceTest, DismissedPromptCountsAsAbsent) {
  FakeService service({"dismiss", "1600"});
  ASSERT_TRUE(service.ready());
  std::unique_ptr<SecretBackend> prompting = backend();
  auto stored = within_watchdog([&] { return prompting->set("nuvel_msk_token", "t0ken"); });
  ASSERT_TRUE(stored.has_value());
  ASSERT_FALSE(*stored);
  EXPECT_NE(stored->error().find("dismissed"), std::string::npos) << stored->error();
}

}  // namespace
}  // namespace nuvel::fw
