/*
 * Serves the updater's commands: a check asks the configured endpoints for a manifest and stores
 * the resulting offer under a number, and an install takes that offer back, downloads the
 * installer, verifies it and starts it. Requests and thread-safe hand-over meet in two places: a
 * job queue feeding one worker thread, and a table of offers guarded by a mutex. Platform,
 * settings and key are filled in by setup, which has to run before the first command. Offers live
 * only in memory, so an install needs an earlier check on the same plugin object.
 */
#include "framework/updater/updater_plugin.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

#include "framework/args.h"
#include "framework/bounded_json.h"
#include "framework/updater/endpoint.h"
#include "framework/updater/http_get.h"
#include "framework/updater/installer.h"
#include "framework/updater/manifest.h"
#include "framework/updater/minisign.h"
#include "framework/updater/release_claim.h"

namespace nuvel::fw {
namespace {

using namespace updater;

constexpr std::string_view kProgressEvent = "plugin:updater:progress";
constexpr std::size_t kManifestMaxBytes = 1 << 20;
constexpr std::size_t kInstallerMaxBytes = std::size_t{256} << 20;
constexpr long kManifestTimeoutSeconds = 60;
// Progress is reported in steps of at least this many bytes, and once more at the end.
constexpr std::size_t kProgressStepBytes = std::size_t{64} * 1024;

// One job at a time on a thread of its own; destruction stops the running job and drops the rest.
class JobThread {
 public:
  using Job = std::function<void(std::stop_token)>;

  void post(Job job) {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    // Notified after the lock is released, so the woken worker does not run straight into a held
    // mutex.
    ready_.notify_one();
  }

 private:
  void run(const std::stop_token& stop) {
    std::unique_lock lock(mutex_);
    while (ready_.wait(lock, stop, [this] { return !jobs_.empty(); })) {
      // Moved out before the pop, which destroys the queue's element. Jobs run in the order they
      // were posted.
      Job job = std::move(jobs_.front());
      jobs_.pop_front();
      // The job runs unlocked, so post does not have to wait for a whole download. The lock is
      // taken again before the queue is next examined.
      lock.unlock();
      job(stop);
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable_any ready_;
  std::deque<Job> jobs_;
  // The thread starts in this initializer and uses the mutex, condition and queue at once, so they
  // must be declared above it. Destruction in reverse order joins it while they still exist.
  std::jthread thread_{[this](const std::stop_token& stop) { run(stop); }};  // last
};

// Sends one download's progress to the calling window.
class ProgressReporter {
 public:
  ProgressReporter(App& app, std::string label, std::uint64_t channel)
      : app_(app), label_(std::move(label)), channel_(channel) {}

  void started(std::optional<std::uint64_t> content_length) {
    nlohmann::json data = nlohmann::json::object();
    // Without a known length the event still carries a data object, only an empty one.
    if (content_length) data["contentLength"] = *content_length;
    send("Started", std::move(data));
  }
  void received(std::size_t bytes) {
    pending_ += bytes;
    // Small pieces are gathered to limit the number of events: four pieces of 16384 bytes reach
    // 65536 and leave as one event.
    if (pending_ >= kProgressStepBytes) flush();
  }
  void finished() {
    // Sends the remainder below the step size first, so the chunk lengths add up to the whole
    // download.
    flush();
    send("Finished", std::nullopt);
  }

 private:
  void flush() {
    if (pending_ == 0) return;
    // The length is the increase since the previous event, not a running total; the receiver has
    // to add them up.
    send("Progress", nlohmann::json{{"chunkLength", pending_}});
    pending_ = 0;
  }
  void send(const char* event, std::optional<nlohmann::json> data) {
    nlohmann::json payload{{"channel", channel_}, {"event", event}};
    if (data) payload["data"] = std::move(*data);
    // The window may be gone; the download goes on all the same.
    (void)app_.emit_to_window(label_, kProgressEvent, JsonText::of(payload));
  }

  App& app_;
  std::string label_;
  std::uint64_t channel_;
  std::size_t pending_ = 0;
};

class UpdaterPlugin final : public Plugin {
 public:
  explicit UpdaterPlugin(UpdaterOptions options) : options_(std::move(options)) {
    // An empty std::function throws when called, so run_install relies on a launcher being set
    // here.
    if (!options_.launch) options_.launch = &start_program;
  }

  std::string name() const override { return "updater"; }

  Status setup(App& app) override {
    const AppContext& context = app.context();
    // Clearing old folders is optional housekeeping: without a runtime folder, setup carries on.
    // It happens before any job of this plugin can create a new one.
    if (Result<std::filesystem::path> folder = app.system().runtime_dir()) {
      remove_finished_installers(*folder);
    }
    platform_ = this_platform(context.product.version);
    settings_ = context.updater;
    user_agent_ = context.product.package_name + "/" + context.product.version;
    key_ = update_key(settings_);
    // A missing or unusable key does not fail setup. Checks still work, "installable" answers
    // false, and an install is rejected with this same error.
    if (!key_) std::fprintf(stderr, "[updater] %s\n", key_.error().c_str());
    return {};
  }

  void invoke(CommandRequest& request, std::string_view command) override {
    if (command == "check") {
      // The request is captured by value because the job runs after invoke has returned.
      return worker_.post([this, request](const std::stop_token& stop) mutable {
        Result<JsonText> answer = check(stop);
        // Once a stop has been requested, the request is left unanswered.
        if (stop.stop_requested()) return;
        answer ? request.resolve(*answer) : request.reject(answer.error());
      });
    }
    if (command == "download_and_install") return start_install(request);
    if (command == "installable")
      return request.resolve(JsonText::of(nlohmann::json(key_.has_value())));
    request.reject("unknown command: " + request.name());
  }

 private:
  // All that an install job needs, gathered on the calling thread and moved into the job, so that
  // the worker does not depend on the offer table.
  struct Install {
    UpdateOffer offer;
    MinisignPublicKey key;
    std::vector<std::string> arguments;
    std::uint64_t channel = 0;
  };

  Result<JsonText> check(const std::stop_token& stop) {
    if (settings_.endpoints.empty()) return fail("no update endpoint is configured");
    std::string last_error;
    // Endpoints are tried in order, and only a failure leads to the next one. An endpoint that
    // answers "nothing to offer" ends the check with null. If all fail, the error of the last one
    // is reported.
    for (const std::string& endpoint : settings_.endpoints) {
      Result<std::optional<UpdateOffer>> offer = fetch_offer(endpoint, stop);
      if (!offer) {
        last_error = offer.error();
        continue;
      }
      if (!*offer) return JsonText::null();
      nlohmann::json answer{{"version", (*offer)->version},
                            {"currentVersion", platform_.current_version},
                            {"date", nullptr},
                            {"body", nullptr}};
      if ((*offer)->pub_date) answer["date"] = *(*offer)->pub_date;
      if ((*offer)->notes) answer["body"] = *(*offer)->notes;
      // Offers are added on the worker thread and taken out by start_install on another, hence the
      // lock.
      std::lock_guard lock(mutex_);
      answer["rid"] = next_rid_;
      // The number is written into the answer before it is advanced, so the first offer is 1 in
      // both places. The offer is moved only after its texts were copied into the answer.
      offers_.emplace(next_rid_++, std::move(**offer));
      return JsonText::of(answer);
    }
    return fail("update check failed: " + last_error);
  }

  Result<std::optional<UpdateOffer>> fetch_offer(const std::string& endpoint,
                                                 std::stop_token stop) {
    Result<std::string> url = fill_endpoint(endpoint, platform_);
    if (!url) return fail(url.error());
    Result<HttpResponse> response =
        http_get(*url, {.user_agent = user_agent_,
                        .max_bytes = kManifestMaxBytes,
                        .total_timeout_seconds = kManifestTimeoutSeconds,
                        .stop = std::move(stop)});
    if (!response) return fail(response.error());
    // A 204 has no body, so it has to be handled before the JSON parser sees the empty text.
    if (response->status == 204) return std::optional<UpdateOffer>();  // nothing to offer
    Result<nlohmann::json> manifest = parse_json_within_limit(response->body);
    if (!manifest) return fail("update manifest is " + manifest.error());
    // The version comparison and the choice of platform entry happen there; its errors count as a
    // failed endpoint in check.
    return choose_update(*manifest, platform_);
  }

  // Main thread: everything that can be refused is refused before anything is downloaded.
  void start_install(CommandRequest& request) {
    Args args(request.name(), request.args());
    if (Status object = args.require_object(); !object) return request.reject(object.error());
    Result<std::uint64_t> rid = args.u64("rid");
    if (!rid) return request.reject(rid.error());
    Result<std::uint64_t> channel = args.u64("channel");
    if (!channel) return request.reject(channel.error());
    // Zero passes the unsigned parse but is not accepted as a channel.
    if (*channel == 0) {
      return request.reject("invalid args `channel` for command `" + request.name() +
                            "`: expected a positive integer");
    }
    // Key and install mode are tested before the offer is taken out, so a refusal up to here
    // leaves the offer in the table for another attempt.
    if (!key_) return request.reject(key_.error());
    Result<std::vector<std::string>> arguments =
        install_mode_arguments(settings_.windows_install_mode);
    if (!arguments) return request.reject(arguments.error());
    std::optional<UpdateOffer> offer;
    {
      std::lock_guard lock(mutex_);
      if (auto found = offers_.find(*rid); found != offers_.end()) {
        offer = std::move(found->second);
        // An offer is used up by one attempt: a second call with the same rid finds nothing, so
        // two installs of one offer cannot be queued. After a failed install, a new check is
        // needed.
        offers_.erase(found);
      }
    }
    if (!offer) return request.reject("no update with rid " + std::to_string(*rid));

    Install install{std::move(*offer), *key_, std::move(*arguments), *channel};
    worker_.post(
        [this, request, install = std::move(install)](const std::stop_token& stop) mutable {
          Status installed = run_install(request.app(), request.caller_label(), install, stop);
          if (stop.stop_requested()) return;
          if (!installed) return request.reject(installed.error());
          // The answer is given before the exit is requested; the other way round, the caller
          // might not hear of the success.
          request.resolve(JsonText::null());
          if (options_.exit_after_install) request.app().exit_app(0);
        });
  }

  Status run_install(App& app, const std::string& label, const Install& install,
                     std::stop_token stop) {
    // The signature and its signed claims are checked first: a release that names another
    // version or platform, or a broken signature, downloads nothing.
    Result<MinisignSignature> signature = parse_signature(install.offer.signature);
    if (!signature) return fail("installer " + signature.error());
    if (Status comment = verify_trusted_comment(install.key, *signature); !comment) {
      return fail("installer " + comment.error());
    }
    // The target has the same form as the manifest's platform key, for example "linux-x86_64".
    if (Status claim = check_release_claim(signature->trusted_comment, install.offer.version,
                                           platform_.target + "-" + platform_.arch);
        !claim) {
      return fail(claim.error());
    }

    Result<std::filesystem::path> folder = app.system().runtime_dir();
    if (!folder) return fail("no private folder for the installer: " + folder.error());
    // From here on, each early return destroys this object and with it the folder and a partial or
    // unverified download.
    Result<PrivateInstaller> installer = PrivateInstaller::create(*folder);
    if (!installer) return fail(installer.error());

    // The body goes to the file as it arrives: memory stays flat whatever the server sends, and
    // the size cap still ends an endless body.
    ProgressReporter progress(app, label, install.channel);
    // The cap is 256 MiB, that is 268435456 bytes. The callbacks capture local objects by
    // reference, so they are valid only during this call.
    Result<HttpResponse> download = http_get(
        install.offer.url,
        {.user_agent = user_agent_,
         .max_bytes = kInstallerMaxBytes,
         .on_start = [&](std::optional<std::uint64_t> length) { progress.started(length); },
         .on_chunk = [&](std::size_t bytes) { progress.received(bytes); },
         .body_sink = [&](std::string_view piece) { return installer->append(piece); },
         .stop = std::move(stop)});
    if (!download) return fail("download failed: " + download.error());
    // Writing must have ended before the file is mapped and started: the check needs the complete
    // contents, and Linux refuses to execute a file that is still open for writing.
    if (Status written = installer->finish(); !written) return fail(written.error());
    // "Finished" tells of the download only. Verification and start come later and can still fail;
    // their outcome reaches the caller through the answer to the command.
    progress.finished();

    // Verified from the very file that is then started.
    {
      // The block limits the mapping to the check, so it is released before the installer starts.
      Result<MappedFile> file = MappedFile::open(installer->file());
      if (!file) return fail(file.error());
      if (Status verified = verify_signature(install.key, *signature, file->bytes()); !verified) {
        return fail("installer " + verified.error());
      }
    }
    // The bundle's own option has to precede the mode's arguments, which may contain "--": passive
    // gives --target, the folder, --, --passive. After the "--" the bundle would no longer read
    // it.
    std::vector<std::string> arguments{"--target", installer->unpack_folder().string()};
    arguments.insert(arguments.end(), install.arguments.begin(), install.arguments.end());
    Result<pid_t> started = options_.launch(installer->file(), arguments);
    if (!started) return fail(started.error());
    // Called only after a successful start. Without it, the destructor would remove the folder
    // while the installer is running from it.
    installer->keep();
    return {};
  }

  UpdaterOptions options_;
  // Written at setup, before any command; read-only afterwards.
  Platform platform_;
  UpdaterSettings settings_;
  std::string user_agent_;
  // Holds an error until setup replaces it, so an install before then is refused.
  Result<MinisignPublicKey> key_ = fail(std::string("the update facility is not set up"));

  std::mutex mutex_;  // the offers handed out by check, until installed
  std::map<std::uint64_t, UpdateOffer> offers_;
  // Counts upwards without reuse, so an old rid cannot come to mean a newer offer.
  std::uint64_t next_rid_ = 1;

  JobThread worker_;  // last: stopped and joined before the members its jobs use
};

}  // namespace

// Absent and unparsable keys get different messages, and both end up as the reason shown when an
// install is rejected.
Result<updater::MinisignPublicKey> update_key(const UpdaterSettings& settings) {
  if (settings.public_key.empty()) {
    return fail(std::string("no update public key is configured, so updates cannot be installed"));
  }
  auto key = updater::parse_public_key(settings.public_key);
  if (!key) {
    return fail("the update public key is unusable (" + key.error() +
                "), so updates cannot be installed");
  }
  return *key;
}

std::unique_ptr<Plugin> make_updater_plugin(UpdaterOptions options) {
  return std::make_unique<UpdaterPlugin>(std::move(options));
}

}  // namespace nuvel::fw
