// The built settings page opened signed in, the token in the native side's secret store, once its
// drawer button can be pressed.
export const SIGNED_IN_BRIDGE = {
  label: 'settings',
  answers: { 'plugin:secrets:get': 'tok-secret' },
  storage: {
    nuvel_msk_user: JSON.stringify({ id: 'u1', username: 'alice', name: '爱丽丝' }),
    'nuvel_session:u1': JSON.stringify({ id: 's1', name: '午后闲聊', characterId: 'c1', characterName: 'Nuvel' }),
  },
};

// site: useBuiltSite(); options as site.open takes them (viewport, prepare).
export async function openSignedInSettings(site, options) {
  const { page, problems } = await site.open('/settings.html', { ...options, bridge: SIGNED_IN_BRIDGE });
  await page.waitForFunction(() => [...document.querySelectorAll('button.act.wide:not([disabled])')].some((b) => b.textContent === '配置当前会话'));
  return { page, problems };
}
