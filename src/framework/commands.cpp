/*
 * Takes a page's message from arrival to answer. The message is accepted only from the app's own
 * top frame in a live window, parsed, and wrapped in a request whose responder sends the answer
 * back to that window. Routing then goes by name prefix to a built-in command, a plug-in or the
 * application's dispatcher. Refusals along the way, such as an unknown name or missing access, are
 * sent as error answers.
 */
#include <cstdio>

#include "framework/app.h"
#include "framework/app_core.h"
#include "framework/bridge.h"
#include "framework/framework_commands.h"

namespace nuvel::fw {

CommandRequest::CommandRequest(App& app, std::string caller_label, std::string name,
                               nlohmann::json args, Responder responder)
    : app_(app),
      caller_label_(std::move(caller_label)),
      name_(std::move(name)),
      args_(std::move(args)),
      responder_(std::move(responder)) {}

void CommandRequest::resolve(const JsonText& value) {
  if (answered_) return;
  // Set before the responder runs, so a second answer made from inside it is already ignored.
  answered_ = true;
  responder_(true, value);
}

void CommandRequest::reject(std::string_view error_text) {
  if (answered_) return;
  answered_ = true;
  responder_(false, JsonText::string(error_text));
}

namespace {

std::string unknown(std::string_view name) { return "unknown command: " + std::string(name); }

std::string not_allowed(std::string_view name, std::string_view label) {
  std::string text(name);
  text.append(" not allowed for window ").append(label);
  return text;
}

}  // namespace

void AppCore::on_page_message(const PageSender& sender, const std::string& message_text) {
  // Subframes and foreign documents get nothing, not even an answer.
  if (!sender.top_frame || !sender.app_origin) return;
  std::shared_ptr<WindowSlot> caller = find_live(sender.label);
  if (!caller) return;
  auto invoke = bridge::parse_invoke(message_text);
  // Without a valid id there is nothing to address an answer to, so the message is only logged.
  if (!invoke) {
    std::fprintf(stderr, "[framework] dropped a page message from %s: %s\n", caller->label.c_str(),
                 invoke.error().c_str());
    return;
  }

  // One answer per invoke, also when a plug-in answers through a copy of the request.
  auto answered = std::make_shared<std::atomic<bool>>(false);
  // Copies the command name, which must happen before the request below moves it away. Holding the
  // caller keeps its slot alive for an answer that comes late.
  auto responder = [this, caller, id = invoke->id, name = invoke->cmd, answered](
                       bool ok, const JsonText& value) {
    // The exchange returns the earlier value, so only the first answer gets past. It is used up
    // even if the value then proves not to be JSON and an error goes out instead.
    if (answered->exchange(true)) return;
    if (!nlohmann::json::accept(value.text)) {
      deliver_answer(caller, id, false,
                     JsonText::string("command " + name + " answered a value that is not JSON"));
      return;
    }
    deliver_answer(caller, id, ok, value);
  };
  CommandRequest request(app, caller->label, std::move(invoke->cmd), std::move(invoke->args),
                         std::move(responder));
  if (invoke->refusal) {
    std::fprintf(stderr, "[framework] refused a page message from %s: %s\n", caller->label.c_str(),
                 invoke->refusal->c_str());
    return request.reject(*invoke->refusal);
  }
  route_command(request, caller);
}

void AppCore::route_command(CommandRequest& request, const std::shared_ptr<WindowSlot>& caller) {
  const std::string& name = request.name();
  // Access is decided by the window the message came from, never by anything the page sent.
  const std::string& label = caller->label;

  if (name.starts_with("fw:")) {
    const FrameworkCommand* command = find_framework_command(name);
    if (command == nullptr) return request.reject(unknown(name));
    if (!context.access.allows(label, command->name))
      return request.reject(not_allowed(name, label));
    Args args(name, request.args());
    // Args::value reads a non-object as null without an error, so this check spares each command
    // from making it.
    if (auto object = args.require_object(); !object) return request.reject(object.error());
    auto result = command->run(*this, caller, args);
    return result ? request.resolve(*result) : request.reject(result.error());
  }

  if (name.starts_with("plugin:")) {
    // For "plugin:notes:save" the rest is "notes:save": the plug-in is "notes" and it is handed
    // "save". Access is checked against the full name.
    std::string_view rest = std::string_view(name).substr(7);
    std::size_t colon = rest.find(':');
    if (colon == std::string_view::npos) return request.reject(unknown(name));
    std::string_view plugin_name = rest.substr(0, colon);
    for (const auto& plugin : plugins) {
      if (plugin->name() != plugin_name) continue;
      if (!context.access.allows(label, name)) return request.reject(not_allowed(name, label));
      // No check for an answer follows here, so a plug-in may answer after this returns.
      return plugin->invoke(request, rest.substr(colon + 1));
    }
    return request.reject(unknown(name));
  }

  if (dispatcher) dispatcher(request);
  // The dispatcher has to answer before it returns; a request still open here is rejected as
  // unknown. The same happens when no dispatcher is set.
  if (!request.answered()) request.reject(unknown(name));
}

}  // namespace nuvel::fw
