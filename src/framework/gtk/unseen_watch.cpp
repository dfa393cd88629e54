/*
 * Merges the saver and lock watches into one answer, worked out afresh on either's callback and
 * passed on only when it flips.
 */
#include "framework/gtk/unseen_watch.h"

#include "framework/gtk/unseen_decision.h"

namespace nuvel::fw::gtk {

UnseenWatch::UnseenWatch(GdkDisplay* display, std::function<void(bool unseen)> changed)
    : changed_(std::move(changed)),
      saver_(XScreenSaverWatch::start(display, [this] { update(); })),
      lock_([this] { update(); }) {
  update();
}

void UnseenWatch::update() {
  ScreenSignals signals;
  // Without a saver watch both its signals stay empty, which counts as seen.
  if (saver_) {
    signals.saver = saver_->reading().saver;
    signals.power = saver_->reading().power;
  }
  signals.locked = lock_.locked();
  const bool unseen = screen_unseen(signals);
  if (unseen == unseen_) return;
  unseen_ = unseen;
  changed_(unseen);
}

}  // namespace nuvel::fw::gtk
