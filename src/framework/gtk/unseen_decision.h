#pragma once

#include <optional>

namespace nuvel::fw::gtk {

// The X server's screen saver, as its extension reports it.
enum class SaverState {
  off,
  on,
  cycling,   // on, changing to the next picture
  disabled,  // no timeout set: it never comes on by itself
};

// The display's power level, as the display power extension reports it.
enum class PowerLevel { on, standby, suspend, off };

// What the desktop tells about its screen; each part is none where the desktop has no way to
// tell it.
struct ScreenSignals {
  std::optional<SaverState> saver;
  // None also while display power management is disabled: the display then stays on.
  std::optional<PowerLevel> power;
  std::optional<bool> locked;  // the session's screen lock
};

// Whether nobody can see the screen: the screen saver covers it, the display is powered down, or
// the session is locked. What the desktop does not tell counts as seen.
bool screen_unseen(const ScreenSignals& signals);

}  // namespace nuvel::fw::gtk
