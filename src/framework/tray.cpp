/*
 * Keeps the checked flags of the tray's menu items in a slot shared by the core and the Tray
 * handles, and brings the marks the backend draws in line with them. A change goes into the flag
 * first, under the slot's mutex, and then to the backend on the main thread. A click runs the
 * handler first and sets the mark from the flag afterwards.
 */
#include <cstdio>

#include "framework/app.h"
#include "framework/app_core.h"

namespace nuvel::fw {

bool Tray::is_checked(const std::string& id) const {
  std::lock_guard lock(slot_->mutex);
  auto found = slot_->checked.find(id);
  return found != slot_->checked.end() && found->second;
}

Status Tray::set_checked(const std::string& id, bool checked) {
  {
    std::lock_guard lock(slot_->mutex);
    auto found = slot_->checked.find(id);
    if (found == slot_->checked.end()) return fail("tray item " + id + " is not a check item");
    found->second = checked;
  }
  // The mutex is released by now, so the backend is not called under it.
  Backend& backend = *slot_->core.backend;
  if (backend.on_main_thread()) return slot_->backend->set_checked(id, checked);
  // Off the main thread the call returns success before the mark changes, so a later backend
  // failure can only be printed. The captured slot stays alive until the task has run.
  backend.post([slot = slot_, id, checked] {
    if (auto status = slot->backend->set_checked(id, checked); !status)
      std::fprintf(stderr, "[framework] tray set_checked failed: %s\n", status.error().c_str());
  });
  return {};
}

bool Tray::shown() const { return slot_->backend->shown(); }

Result<Tray> App::create_tray(const TraySpec& config, TrayItemHandler handler) {
  AppCore& core = *core_;
  if (!core.backend->on_main_thread()) return fail("the tray is created on the main thread");
  if (core.tray) return fail("the tray already exists");
  std::map<std::string, bool, std::less<>> checked;
  for (const TrayMenuItem& item : config.items) {
    if (item.separator) continue;
    if (item.id.empty()) return fail("a tray menu item has no id");
    // Only check items enter the map, so for a plain item's id is_checked answers false and
    // set_checked fails.
    if (item.checked && !checked.emplace(item.id, *item.checked).second)
      return fail("duplicate tray menu item " + item.id);
  }
  // Runs after the item checks, so a refused config creates no backend tray.
  auto backend = core.backend->create_tray(config);
  if (!backend) return fail(backend.error());
  auto slot = std::make_shared<TraySlot>(core, std::move(*backend), std::move(handler));
  slot->checked = std::move(checked);
  core.tray = slot;
  return Tray(std::move(slot));
}

std::optional<Tray> App::tray() const {
  if (!core_->tray) return std::nullopt;
  return Tray(core_->tray);
}

void AppCore::on_tray_item(const std::string& item_id) {
  if (!tray) return;
  // Holds the slot through the handler, which runs without the mutex because it may call
  // set_checked or is_checked, and both lock it.
  std::shared_ptr<TraySlot> slot = tray;
  if (slot->handler) slot->handler(app, item_id);
  // The handler alone decides a check item's flag; the mark shown is made to match it, whatever
  // the toolkit did to it on the click.
  std::optional<bool> kept;
  {
    std::lock_guard lock(slot->mutex);
    if (auto found = slot->checked.find(item_id); found != slot->checked.end())
      kept = found->second;
  }
  if (kept) {
    if (auto status = slot->backend->set_checked(item_id, *kept); !status)
      std::fprintf(stderr, "[framework] tray set_checked failed: %s\n", status.error().c_str());
  }
}

}  // namespace nuvel::fw
