#include "framework/gtk/unseen_decision.h"

namespace nuvel::fw::gtk {

bool screen_unseen(const ScreenSignals& signals) {
  const bool saver_shown = signals.saver == SaverState::on || signals.saver == SaverState::cycling;
  // Standby and suspend blank the display as off does; they differ only in how fast it wakes.
  const bool powered_down = signals.power.has_value() && *signals.power != PowerLevel::on;
  return saver_shown || powered_down || signals.locked.value_or(false);
}

}  // namespace nuvel::fw::gtk
