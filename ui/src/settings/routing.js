// Which view of the settings window a "settings-open" target or a location hash asks for.

/** Replays the entrance of the cards, then opens the drawer or scrolls on the next frame. */
export function routeSettingsTarget(target, { app, drawer, requestAnimationFrame }) {
  const toDrawer = target === 'session-control';
  if (!toDrawer) drawer.close();
  app.classList.remove('enter');
  void app.offsetWidth;
  app.classList.add('enter');
  requestAnimationFrame(() => {
    if (toDrawer) drawer.open();
    else app.scrollTo({ top: target === 'about' ? app.scrollHeight : 0, behavior: 'smooth' });
  });
}
