#include "main/single_copy.h"

#include <chrono>
#include <cstdio>
#include <future>
#include <utility>

#include "tray/tray_actions.h"

namespace nuvel {

namespace {

using namespace std::chrono_literals;

// A copy that is starting takes a few seconds before its loop serves requests.
constexpr std::chrono::milliseconds kHandOverPatience = 20s;
constexpr std::chrono::milliseconds kQuitPatience = 10s;
// Longer than a sender waits: a request that waited this long has been given up, and carrying it
// out then would surprise.
constexpr std::chrono::milliseconds kMainThreadPatience = 30s;

void tell(const std::string& text) { std::fprintf(stderr, "nuvel-pet：%s\n", text.c_str()); }

Launch quit_running_copy(const fw::InstancePlace& place) {
  Result<bool> handed =
      fw::hand_over(place, std::string(request_word(LaunchRequest::quit)), kHandOverPatience);
  if (!handed) {
    tell("退出请求没有送达正在运行的桌宠（" + handed.error() + "）。");
    return {.exit_code = 1};
  }
  if (!*handed) return {.exit_code = 0};
  if (Status ended = fw::wait_until_none_runs(place, kQuitPatience); !ended) {
    tell("桌宠收到了退出请求，但还没有退出（" + ended.error() + "）。");
    return {.exit_code = 1};
  }
  return {.exit_code = 0};
}

// Where the copies of this user's profile meet.
Result<fw::InstancePlace> meeting_place(fw::SystemServices& system) {
  Result<std::filesystem::path> dir = system.runtime_dir();
  if (!dir) return fail(dir.error());
  return fw::instance_place(*dir, system.user_data_dir());
}

}  // namespace

Launch launch(fw::SystemServices& system, LaunchRequest request) {
  Result<fw::InstancePlace> place = meeting_place(system);
  if (!place) {
    // Without a place to meet, a quit has nobody to reach; anything else starts as before.
    std::fprintf(stderr, "[instance] one copy at a time cannot be kept: %s\n",
                 place.error().c_str());
    return {.exit_code = request == LaunchRequest::quit ? std::optional(0) : std::nullopt};
  }
  if (request == LaunchRequest::quit) return quit_running_copy(*place);
  Result<fw::InstanceStart> start =
      fw::start_or_hand_over(*place, std::string(request_word(request)), kHandOverPatience);
  if (!start) {
    tell("已有一个桌宠在运行，但请求没有送达（" + start.error() + "）。");
    return {.exit_code = 1};
  }
  if (!start->running) return {.exit_code = 0};
  return {.running = std::move(start->running)};
}

SetupStep serving_launch_requests(SetupStep setup, LaunchRequest request,
                                  fw::RunningInstance* running) {
  return [setup = std::move(setup), request, running](
             fw::App& app, std::shared_ptr<HitMaskMap> hit_masks) -> Status {
    if (Status ready = setup(app, std::move(hit_masks)); !ready) return ready;
    if (running != nullptr) {
      Status serving = running->serve(
          [&app](const std::string& word) { return answer_launch_request(app, word); });
      if (!serving) {
        std::fprintf(stderr, "[instance] cannot serve later starts: %s\n", serving.error().c_str());
      }
    }
    // She shows at start; only the settings window needs opening.
    if (request == LaunchRequest::settings) carry_out(app, request);
    return {};
  };
}

void carry_out(fw::App& app, LaunchRequest request) {
  switch (request) {
    case LaunchRequest::show:
      show_pet(app);
      break;
    case LaunchRequest::settings:
      handle_tray_click(app, "menu");
      break;
    case LaunchRequest::toggle:
      handle_tray_click(app, "show");
      break;
    case LaunchRequest::quit:
      handle_tray_click(app, "quit");
      break;
  }
}

std::string answer_launch_request(fw::App& app, const std::string& word) {
  const std::optional<LaunchRequest> request = request_from_word(word);
  if (!request) return "unknown request " + word;
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  app.post([&app, request = *request, done] {
    carry_out(app, request);
    done->set_value();
  });
  if (finished.wait_for(kMainThreadPatience) != std::future_status::ready) return "";
  return fw::kRequestDone;
}

}  // namespace nuvel
