/*
 * Answers the built-in commands that a page can call. A name is looked up in a constant table, and
 * the function found there reads its arguments, acts on the calling window, the application or the
 * backend, and turns the outcome into JSON text or an error. The handlers keep no state of their
 * own and stop at the first bad argument, before anything is changed. The two that emit events
 * also ask the access table, because the answer there depends on the event and its target.
 */
#include "framework/framework_commands.h"

#include <array>

#include "framework/geometry_json.h"

namespace nuvel::fw {
namespace {

using Answer = Result<JsonText>;
using Caller = std::shared_ptr<WindowSlot>;

// For commands with nothing to report: success becomes JSON null, so the page still gets a value.
Answer done(const Status& status) {
  if (!status) return fail(status.error());
  return JsonText::null();
}

// The converter is called only when there is a value, so converters need no error case; a failure
// keeps its text.
template <class T, class ToJson>
Answer answer(const Result<T>& value, ToJson to_json) {
  if (!value) return fail(value.error());
  return JsonText::of(to_json(*value));
}

// Having no monitor is a valid answer, sent as null and not as an error.
nlohmann::json optional_monitor_json(const std::optional<Monitor>& monitor) {
  return monitor ? monitor_json(*monitor) : nlohmann::json();
}

// Event "saved" from "main" to "side" gives "event saved not allowed from window main to window
// side"; for the all-windows target the text ends in "to all windows".
std::string event_not_allowed(std::string_view event, std::string_view sender,
                              std::string_view target) {
  std::string text = "event ";
  text.append(event).append(" not allowed from window ").append(sender).append(" to ");
  if (target == AccessTable::kAllWindows) return text + "all windows";
  return text.append("window ").append(target);
}

Answer emit(AppCore& core, const Caller& caller, const Args& args) {
  auto event = args.string("event");
  if (!event) return fail(event.error());
  // A broadcast is checked with kAllWindows in place of a window label. The sender is taken from
  // the calling slot and not from the arguments, so a page cannot pass itself off as another
  // window.
  if (!core.context.access.allows_event(caller->label, *event, AccessTable::kAllWindows))
    return fail(event_not_allowed(*event, caller->label, AccessTable::kAllWindows));
  return done(core.app.emit_to_all(*event, JsonText::of(args.value("payload"))));
}

Answer emit_to(AppCore& core, const Caller& caller, const Args& args) {
  auto target = args.string("target");
  if (!target) return fail(target.error());
  auto event = args.string("event");
  if (!event) return fail(event.error());
  // This comes before the window lookup in emit_to_window, so a refused page gets the same answer
  // whether or not the target exists.
  if (!core.context.access.allows_event(caller->label, *event, *target))
    return fail(event_not_allowed(*event, caller->label, *target));
  return done(core.app.emit_to_window(*target, *event, JsonText::of(args.value("payload"))));
}

Answer app_info(AppCore& core, const Caller&, const Args&) {
  const ProductInfo& product = core.context.product;
  return JsonText::of(nlohmann::json{{"name", product.display_name},
                                     {"version", product.version},
                                     {"identifier", product.identifier}});
}

Answer outer_position(AppCore&, const Caller& caller, const Args&) {
  return answer(Window(caller).outer_position(), position_json);
}
Answer inner_size(AppCore&, const Caller& caller, const Args&) {
  return answer(Window(caller).inner_size(), size_json);
}
Answer outer_size(AppCore&, const Caller& caller, const Args&) {
  return answer(Window(caller).outer_size(), size_json);
}
Answer scale_factor(AppCore&, const Caller& caller, const Args&) {
  return answer(Window(caller).scale_factor(), [](double value) { return nlohmann::json(value); });
}
Answer is_visible(AppCore&, const Caller& caller, const Args&) {
  return answer(Window(caller).is_visible(), [](bool value) { return nlohmann::json(value); });
}
Answer current_monitor(AppCore&, const Caller& caller, const Args&) {
  return answer(Window(caller).current_monitor(), optional_monitor_json);
}
// Asks the backend and not the calling window, so the answer does not depend on who asks.
Answer primary_monitor(AppCore& core, const Caller&, const Args&) {
  return JsonText::of(optional_monitor_json(core.backend->primary_monitor()));
}
Answer cursor_position(AppCore& core, const Caller&, const Args&) {
  return answer(core.backend->cursor_position(), position_json);
}

// Both coordinates are read before the window is touched, so a bad y leaves it where it was. They
// are signed because a monitor left of or above the origin has negative positions.
Answer set_position(AppCore&, const Caller& caller, const Args& args) {
  auto x = args.i32("x");
  if (!x) return fail(x.error());
  auto y = args.i32("y");
  if (!y) return fail(y.error());
  return done(Window(caller).set_position({*x, *y}));
}
Answer set_size(AppCore&, const Caller& caller, const Args& args) {
  auto width = args.u32("width");
  if (!width) return fail(width.error());
  auto height = args.u32("height");
  if (!height) return fail(height.error());
  return done(Window(caller).set_size({*width, *height}));
}
Answer hold_frame(AppCore&, const Caller& caller, const Args&) {
  return done(Window(caller).hold_frame());
}
Answer release_frame(AppCore&, const Caller& caller, const Args&) {
  return done(Window(caller).release_frame());
}
Answer keep_page(AppCore&, const Caller& caller, const Args& args) {
  auto keep = args.boolean("keep");
  if (!keep) return fail(keep.error());
  return done(Window(caller).keep_page(*keep));
}

Answer set_always_on_top(AppCore&, const Caller& caller, const Args& args) {
  auto value = args.boolean("value");
  if (!value) return fail(value.error());
  return done(Window(caller).set_always_on_top(*value));
}
Answer show(AppCore&, const Caller& caller, const Args&) { return done(Window(caller).show()); }
Answer hide(AppCore&, const Caller& caller, const Args&) { return done(Window(caller).hide()); }
Answer start_dragging(AppCore&, const Caller& caller, const Args&) {
  return done(caller->backend->start_dragging());
}

// The count must match the entries. Too small a count does not compile; too large a one adds
// entries with an empty name and a null function, and the bare name "fw:" would then find one of
// them.
constexpr std::array<FrameworkCommand, 20> kCommands = {{
    {"event:emit", emit},
    {"event:emit_to", emit_to},
    {"app:info", app_info},
    {"window:outer_position", outer_position},
    {"window:inner_size", inner_size},
    {"window:outer_size", outer_size},
    {"window:scale_factor", scale_factor},
    {"window:is_visible", is_visible},
    {"window:current_monitor", current_monitor},
    {"window:primary_monitor", primary_monitor},
    {"window:cursor_position", cursor_position},
    {"window:set_position", set_position},
    {"window:set_size", set_size},
    {"window:hold_frame", hold_frame},
    {"window:release_frame", release_frame},
    {"window:keep_page", keep_page},
    {"window:set_always_on_top", set_always_on_top},
    {"window:show", show},
    {"window:hide", hide},
    {"window:start_dragging", start_dragging},
}};

}  // namespace

// For "fw:window:show" the prefix is cut and "window:show" is compared, letter case included, with
// the table. The result points into static storage, so callers may keep it and must not free it.
const FrameworkCommand* find_framework_command(std::string_view name) {
  if (!name.starts_with("fw:")) return nullptr;
  name.remove_prefix(3);
  for (const FrameworkCommand& command : kCommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

}  // namespace nuvel::fw
