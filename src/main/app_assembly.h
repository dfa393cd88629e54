#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "framework/app.h"
#include "framework/app_context.h"
#include "framework/backend.h"
#include "framework/result.h"

namespace nuvel {

class HitMaskMap;

using ContextBuilder = std::function<fw::AppContext()>;
using SetupStep = std::function<Status(fw::App&, std::shared_ptr<HitMaskMap>)>;

// Everything the program's entry does before the loop runs, in a fixed order: the hit-mask map
// (two handles: one as state, one for `setup`), the plug-ins, the other shared objects, the
// command dispatcher, the window-event routing and the setup hook; then the configuration, built
// on a thread with an 8 MiB stack; then the application. The error texts are the fatal messages.
Result<std::unique_ptr<fw::App>> assemble_app(
    std::unique_ptr<fw::Backend> backend, const ContextBuilder& build_context, SetupStep setup,
    std::vector<std::unique_ptr<fw::Plugin>> plugins = {});

}  // namespace nuvel
