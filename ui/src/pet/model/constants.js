// Names and ids the controller and its layers rely on.

export const ACTION_NAMES = Object.freeze(['nod', 'sway', 'shake', 'stretch', 'wave', 'doubt', 'angry', 'yawn', 'cheerful_bounce', 'shy_sway']);

export const MotionPriority = Object.freeze({ None: 0, Idle: 1, Normal: 2, Force: 3 });

export const FACE_SWITCH_IDS = Object.freeze(['Param33', 'Param34', 'Param35']);

// Switches, eye openness, eye smiles, then the eyeballs and the eye-detail parameters.
export const FACE_VARIANT_IDS = Object.freeze([
  'Param33',
  'Param34',
  'Param35',
  'ParamEyeLOpen',
  'ParamEyeROpen',
  'ParamEyeLSmile',
  'ParamEyeRSmile',
  'ParamEyeBallX',
  'ParamEyeBallY',
  'Param',
  'Param2',
  'Param3',
  'Param15',
  'Param16',
  'Param17',
  'Param19',
  'Param20',
  'Param18',
  'Param21',
  'Param23',
  'Param22',
  'Param24',
  'Param25',
  'Param26',
  'Param27',
  'Param28',
  'Param29',
]);

export const BREATH_ROWS = Object.freeze([
  ['ParamAngleX', 0, 15, 6.5345, 0.5],
  ['ParamAngleY', 0, 8, 3.5345, 0.5],
  ['ParamAngleZ', 0, 10, 5.5345, 0.5],
  ['ParamBodyAngleX', 0, 4, 15.5345, 0.5],
  ['ParamBreath', 0.5, 0.5, 3.2345, 1],
]);

export const LOOK_ROWS = Object.freeze([
  ['ParamAngleX', 12, 0, 0],
  ['ParamAngleY', 0, 10, 0],
  ['ParamAngleZ', 0, 0, -8],
  ['ParamBodyAngleX', 4, 0, 0],
  ['ParamEyeBallX', 18, 0, 0],
  ['ParamEyeBallY', 0, 18, 0],
]);

// The eyes the blink closes when the settings name none.
export const EYE_BLINK_FALLBACK_IDS = Object.freeze(['ParamEyeLOpen', 'ParamEyeROpen']);

export const HEAD_ANGLE_IDS = Object.freeze({ angleX: 'ParamAngleX', angleY: 'ParamAngleY', angleZ: 'ParamAngleZ', bodyX: 'ParamBodyAngleX' });

export const EAR_IDS = Object.freeze({ left: 'ParamEarL', right: 'ParamEarR' });

// The ears of a rig without the standard ear parameters, as hers is.
export const FALLBACK_EAR_IDS = Object.freeze({ left: 'Param9', right: 'Param13' });

// The fallback ears' range in units of ParamEarL's.
export const FALLBACK_EAR_SCALE = 12;

export const CHEEK_ID = 'ParamCheek';

export const EYE_BALL_IDS = Object.freeze({ x: 'ParamEyeBallX', y: 'ParamEyeBallY' });

// The wave's arm rig: its switch, forearm and hand; used when the model has all three.
export const WAVE_RIG_IDS = Object.freeze({ enabled: 'Param30', forearm: 'Param31', hand: 'Param36' });

// The arm segments the hand raise bends in a model without the wave rig.
export const ARM_SEGMENT_IDS = Object.freeze([1, 2, 3, 4, 5].map((k) => `Param_Angle_Rotation_${k}_ArtMesh61`));
