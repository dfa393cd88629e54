/*
 * Declares the window and tray handles given to the core and the models behind them. A handle
 * holds little itself: it shares its model with the backend and refers back to the backend for
 * injected failures, settings and the task queue. Each window model has its own mutex, whereas the
 * tray model relies on the backend's.
 */
#pragma once

// Internal to the headless backend.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/headless/headless_backend.h"

namespace nuvel::fw {

struct HeadlessBackend::WindowModel {
  // Read without the mutex, also while building error texts and queued tasks, so it must not
  // change once the model is shared.
  std::string label;
  mutable std::mutex mutex;  // guards everything below
  HeadlessWindowState state;
  std::vector<std::string> operations;
  std::vector<std::string> page_messages;
};

// Guarded by the backend's mutex.
struct HeadlessBackend::TrayModel {
  TraySpec config;
  std::vector<std::string> operations;
  // Once set, shown() answers false and set_checked fails, though the call is still logged.
  bool removed = false;
};

// A thin handle: dropping it leaves the state and logs readable for as long as something else
// shares the model.
class HeadlessWindow final : public WindowBackend {
 public:
  HeadlessWindow(HeadlessBackend& backend, std::shared_ptr<HeadlessBackend::WindowModel> model)
      : backend_(backend), model_(std::move(model)) {}

  const std::string& label() const { return model_->label; }

  Status show() override;
  Status hide() override;
  Status unminimize() override;
  Status set_focus() override;
  Status set_always_on_top(bool on_top) override;
  Status set_ignore_cursor_events(bool ignore) override;
  Status set_input_region(const std::optional<std::vector<Rect>>& region) override;
  Status set_shape(const std::optional<std::vector<Rect>>& region) override;
  Status set_position(Position outer_position) override;
  Status set_size(Size inner_size) override;
  Status set_bounds(Position outer_position, Size inner_size) override;
  Status hold_frame() override;
  Status release_frame() override;
  Status set_owner(WindowBackend& owner) override;
  Status start_dragging() override;
  Status deliver_to_page(const PageMessage& message) override;
  bool page_waiting() const override;
  Status keep_page(bool keep) override;
  Status load_page_ahead() override;

  Result<Position> outer_position() const override;
  Result<Position> inner_position() const override;
  Result<Size> outer_size() const override;
  Result<Size> inner_size() const override;
  Result<double> scale_factor() const override;
  Result<bool> is_visible() const override;
  Result<bool> is_minimized() const override;
  Result<std::optional<Monitor>> current_monitor() const override;
  Result<bool> is_composited() const override;

 private:
  // Logs `entry`, then applies `change` unless the window is destroyed or a failure is injected.
  Status operate(std::string_view operation, std::string entry,
                 const std::function<void(HeadlessWindowState&)>& change);
  // Defined in the .cpp file, so it can only be used where that definition is visible.
  template <class T>
  Result<T> query(std::string_view operation,
                  const std::function<T(const HeadlessWindowState&)>& read) const;
  // Posts the event for the main thread, or drops it when geometry events are off.
  void queue_event(WindowEvent event);
  Size frame_extents() const;

  // A plain reference, so the backend must outlive this handle.
  HeadlessBackend& backend_;
  std::shared_ptr<HeadlessBackend::WindowModel> model_;
};

class HeadlessTray final : public TrayBackend {
 public:
  HeadlessTray(HeadlessBackend& backend, std::shared_ptr<HeadlessBackend::TrayModel> model)
      : backend_(backend), model_(std::move(model)) {}

  Status set_checked(const std::string& id, bool checked) override;
  bool shown() const override;

 private:
  HeadlessBackend& backend_;
  std::shared_ptr<HeadlessBackend::TrayModel> model_;
};

}  // namespace nuvel::fw
