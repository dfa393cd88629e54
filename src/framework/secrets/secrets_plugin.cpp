/*
 * Carries secret commands from the main thread to a worker and the answers back. A command's
 * arguments are checked at once and packed into a Job; the worker runs jobs in the order they were
 * posted, and each answer is posted to the app, where the request is resolved or rejected. The
 * store has no lock of its own: setup has to fill it before the first job is posted, and from then
 * on it belongs to the worker.
 */
#include "framework/secrets/secrets_plugin.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "framework/args.h"
#include "framework/secrets/libsecret_backend.h"
#include "framework/secrets/secret_store.h"

namespace nuvel::fw {
namespace {

// Runs jobs one after another on its own thread; jobs still queued at destruction are dropped.
class SerialWorker {
 public:
  SerialWorker() : thread_([this] { loop(); }) {}
  ~SerialWorker() {
    {
      std::lock_guard lock(mutex_);
      // Set under the lock, so that the worker cannot miss it between testing its condition and
      // going to sleep.
      stopping_ = true;
    }
    ready_.notify_one();
    thread_.join();
  }

  void post(std::function<void()> job) {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    ready_.notify_one();
  }

 private:
  void loop() {
    while (true) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        // Tested before the queue is looked at, which is what drops the waiting jobs. A job
        // already running is still finished, and the destructor's join waits for it.
        if (stopping_) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      // Runs outside the lock: a job may wait long for a keyring prompt, and post must not block
      // the main thread meanwhile.
      job();
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::thread thread_;  // last: starts after the members it uses
};

using Job = std::function<Result<JsonText>(SecretStore&)>;

class SecretsPlugin final : public Plugin {
 public:
  explicit SecretsPlugin(SecretBackendFactory make_persistent)
      : make_persistent_(std::move(make_persistent)) {}

  std::string name() const override { return "secrets"; }

  // Before any command can arrive, and before the worker touches the store.
  Status setup(App& app) override {
    store_ = SecretStore(make_persistent_ ? make_persistent_(app.context()) : nullptr);
    return {};
  }

  void invoke(CommandRequest& request, std::string_view command) override {
    Result<Job> job = parse(request, command);
    if (!job) return request.reject(job.error());
    // The request is answered on the main thread once the store has done its work.
    worker_.post([this, request, job = std::move(*job)]() mutable {
      Result<JsonText> answer = job(store_);
      request.app().post([request, answer = std::move(answer)]() mutable {
        answer ? request.resolve(*answer) : request.reject(answer.error());
      });
    });
  }

 private:
  static Result<Job> parse(const CommandRequest& request, std::string_view command) {
    // Unknown names are turned away first, so that the last return below can stand for "delete"
    // without a test.
    if (command != "get" && command != "set" && command != "delete") {
      return fail("unknown command: " + request.name());
    }
    Args args(request.name(), request.args());
    if (Status object = args.require_object(); !object) return fail(object.error());
    Result<std::string> key = args.string("key");
    if (!key) return fail(key.error());
    if (!is_secret_key(*key)) {
      return fail(request.name() + ": key must be 1 to 128 characters of [A-Za-z0-9_.:-]");
    }
    if (command == "get") {
      // The job runs after parse has returned, so it captures a copy of the key rather than a
      // reference.
      return Job([key = *key](SecretStore& store) -> Result<JsonText> {
        Result<std::optional<std::string>> value = store.get(key);
        if (!value) return fail(value.error());
        // A missing key answers null, while a stored empty text answers "".
        return *value ? JsonText::of(nlohmann::json(**value)) : JsonText::null();
      });
    }
    if (command == "set") {
      Result<std::string> value = args.string("value");
      if (!value) return fail(value.error());
      // The secret service keeps text; a NUL would cut the value short.
      if (value->find('\0') != std::string::npos) {
        return fail(request.name() + ": value must not contain NUL");
      }
      return Job([key = *key, value = *value](SecretStore& store) -> Result<JsonText> {
        Result<bool> persistent = store.set(key, value);
        if (!persistent) return fail(persistent.error());
        // False tells the page that the value is held in memory and will be gone after this run.
        return JsonText::of(nlohmann::json{{"persistent", *persistent}});
      });
    }
    return Job([key = *key](SecretStore& store) -> Result<JsonText> {
      if (Status removed = store.remove(key); !removed) return fail(removed.error());
      return JsonText::null();
    });
  }

  SecretBackendFactory make_persistent_;
  SecretStore store_{nullptr};  // after setup, touched by the worker only
  SerialWorker worker_;         // last: joined before the store goes
};

}  // namespace

bool is_secret_key(std::string_view key) {
  if (key.empty() || key.size() > 128) return false;
  for (char c : key) {
    // Written as plain ranges because isalnum depends on the locale. The bytes of a non-ASCII
    // UTF-8 character lie outside them and are refused.
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '.' || c == ':' || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::unique_ptr<Plugin> make_secrets_plugin(SecretBackendFactory make_persistent) {
  return std::make_unique<SecretsPlugin>(std::move(make_persistent));
}

// The identifier "org.example.notes" gives "org.example.notes.Secret". Items are looked up by this
// name, so a different suffix would leave those already stored unfound.
std::string secret_schema_name(std::string_view identifier) {
  return std::string(identifier) + ".Secret";
}

std::unique_ptr<Plugin> make_system_secrets_plugin() {
  // With the display name "Notes", the key "token" is labelled "Notes: token" in the keyring.
  return make_secrets_plugin([](const AppContext& context) {
    return make_libsecret_backend(secret_schema_name(context.product.identifier),
                                  context.product.display_name + ": ");
  });
}

}  // namespace nuvel::fw
