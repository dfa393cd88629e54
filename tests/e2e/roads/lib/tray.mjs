// The program's tray icon in the desktop's XEMBED tray, and its menu, used with the pointer and
// keyboard as a user would.
import { sleep, waitFor } from './tools.mjs';

// The menu's entries in order; keyboard navigation skips its separators.
export const TRAY_ENTRIES = ['主菜单', '显示 / 隐藏桌宠', '切换尺寸', '置顶显示', '重置位置', '关于', '退出桌宠'];

export class Tray {
  constructor(desktop) {
    this.desktop = desktop;
  }

  // The icon embedded in the tray: the tray panel's only client window.
  async icon() {
    return waitFor('the tray icon', async () => {
      const panels = (await this.desktop.run(['xdotool', 'search', '--onlyvisible', '--class', 'trayer'], { allowFailure: true })).split(/\s+/).filter(Boolean);
      for (const panel of panels) {
        const tree = await this.desktop.run(['xwininfo', '-id', panel, '-children'], { allowFailure: true });
        if (/(\d+) child(ren)?:/.test(tree) && !/0 children/.test(tree)) {
          const g = await this.desktop.geometry(panel);
          if (g.width > 4 && g.height > 4) return { x: g.x + Math.min(g.width, g.height) / 2, y: g.y + g.height / 2, panel };
        }
      }
      return null;
    });
  }

  // Opens the menu with a click on the icon and picks `entry` with the arrow keys and Enter.
  async choose(entry) {
    const index = TRAY_ENTRIES.indexOf(entry);
    if (index < 0) throw new Error(`no tray entry ${entry}`);
    const icon = await this.icon();
    const before = await this._popups();
    await this.desktop.click(icon.x, icon.y, 1);
    await waitFor('the tray menu', async () => (await this._popups()).length > before.length, { limitMs: 10_000 });
    await sleep(200);
    const downs = Array(index + 1).fill('Down');
    await this.desktop.key(...downs, 'Return');
    await waitFor('the tray menu to close', async () => (await this._popups()).length <= before.length, { limitMs: 10_000 });
  }

  // Shown windows of the program that bear no title of their own, only the program's name: its
  // menus.
  async _popups() {
    const popups = [];
    for (const id of await this.desktop.windows('^nuvel-pet$')) {
      const g = await this.desktop.geometry(id).catch(() => null);
      if (g && g.width > 20 && g.height > 20) popups.push(id);
    }
    return popups;
  }
}
