// The model framework's public surface.
export { CubismFramework, CubismIdManager, CubismId } from './framework.js';
export { CubismMatrix44 } from './math.js';
export { CubismModelSettingJson } from './modelsetting.js';
export { CubismModel } from './model.js';
export { CubismMotion } from './motion.js';
export { CubismMotionManager, CubismMotionQueueManager, CubismMotionQueueEntry } from './motionqueue.js';
export { CubismExpressionMotion, CubismExpressionMotionManager } from './expression.js';
export { CubismEyeBlink } from './eyeblink.js';
export { CubismBreath, BreathParameterData } from './breath.js';
export { CubismLook, LookParameterData } from './look.js';
export { CubismPhysics } from './physics.js';
export { CubismUserModel } from './usermodel.js';
export { CubismRenderer_WebGL } from './renderer.js';
export { ICubismUpdater, CubismEyeBlinkUpdater, CubismExpressionUpdater, CubismBreathUpdater, CubismUpdateScheduler, CubismUpdateOrder } from './updaters.js';
