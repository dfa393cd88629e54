// Expression updater that drops replaced expressions as soon as their fade-out has ended.
import { CubismExpressionUpdater } from '../../cubism/updaters.js';
import { safeDt } from './smoothing.js';

export class ExpressionQueueUpdater extends CubismExpressionUpdater {
  constructor(expressionManager) {
    super(expressionManager);
    this.expressionManager = expressionManager;
  }

  onLateUpdate(model, dt) {
    if (!model) return;
    const step = safeDt(dt);
    const queue = this.expressionManager.getCubismMotionQueueEntries();
    const clock = this.expressionManager.getUserTimeSeconds() + step;
    for (let i = queue.length - 2; i >= 0; i--) {
      const end = queue[i].getEndTime();
      if (end >= 0 && end <= clock) {
        queue[i].release();
        queue.splice(i, 1);
      }
    }
    super.onLateUpdate(model, step);
  }
}
