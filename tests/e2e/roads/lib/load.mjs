// A loaded machine: a busy loop on every core but one, started and stopped by the road. Each loop
// ends by itself once the road's process is gone, so none outlives a road that was killed.
import { availableParallelism } from 'node:os';
import { startChild, stopChild } from './tools.mjs';

const SPIN = `
  const parent = process.ppid;
  for (;;) {
    for (let i = 0; i < 1e7; i += 1);
    if (process.ppid !== parent) process.exit(0);
  }`;

export class BusyLoad {
  constructor(children) {
    this._children = children;
    this._onExit = () => {
      for (const child of this._children) child.kill('SIGKILL');
    };
    process.on('exit', this._onExit);
  }

  static start(count = availableParallelism() - 1) {
    return new BusyLoad(Array.from({ length: count }, () => startChild([process.execPath, '-e', SPIN])));
  }

  get count() {
    return this._children.length;
  }

  async stop() {
    await Promise.all(this._children.map((child) => stopChild(child, 1000)));
    process.off('exit', this._onExit);
  }
}
