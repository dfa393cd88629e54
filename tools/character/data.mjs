// The character's JSON files: settings, motions, expressions, physics, display info and the action manifest.
import { PARAMETERS, HAIR_PARTS, hairIds, EYE_DETAIL_R, EYE_DETAIL_L } from './rig.mjs';

const json = (obj) => Buffer.from(`${JSON.stringify(obj, null, 2)}\n`, 'utf8');
const round = (v) => Math.round(v * 1000) / 1000;

export const ACTIONS = [
  // name, duration, fade in, fade out, category, weight, moods
  ['nod', 3.2, 0.5, 1.0, 'idle', 1.0, { happy: 1.5, shy: 2.5 }],
  ['sway', 5.6, 1.0, 1.0, 'idle', 1.2, { happy: 1.6, sad: 2.0, smug: 2.0 }],
  ['shake', 3.8, 0.5, 1.0, 'idle', 0.8, { angry: 2.5 }],
  ['stretch', 5.0, 0.5, 1.0, 'idle', 0.9, { sleepy: 2.5 }],
  ['wave', 4.2, 0.5, 1.0, 'emotion', 0.7, { happy: 2.5, shy: 1.2 }],
  ['doubt', 4.4, 0.5, 1.0, 'emotion', 0.8, { curious: 3.0, speechless: 2.0 }],
  ['angry', 4.2, 0.5, 1.0, 'emotion', 0.6, { angry: 3.5 }],
  ['yawn', 5.6, 0.5, 1.0, 'idle', 0.7, { sleepy: 3.5 }],
  ['cheerful_bounce', 4.1, 0.5, 1.0, 'emotion', 0.45, { happy: 3.0, smug: 1.5, sad: 0.2, sleepy: 0.2, angry: 0.2 }],
  ['shy_sway', 5.4, 0.5, 1.0, 'emotion', 0.4, { shy: 4.0, happy: 2.0, angry: 0.2, sad: 0.4, sleepy: 0.4 }],
];

export const MOTION_CURVE_IDS = [
  'ParamMouthForm',
  'ParamMouthOpenY',
  'ParamEyeLSmile',
  'ParamEyeRSmile',
  'ParamBrowLY',
  'ParamBrowLX',
  'ParamBrowLAngle',
  'ParamBrowLForm',
  'ParamBrowRY',
  'ParamBrowRX',
  'ParamBrowRAngle',
  'ParamBrowRForm',
  'Param32',
  'Param33',
  'Param34',
  'Param35',
  'ParamAngleX',
  'ParamAngleY',
  'ParamAngleZ',
  'ParamBodyAngleX',
  'ParamBodyAngleY',
  'ParamBodyAngleZ',
  'ParamArmL01',
  'ParamArmL02',
  'ParamArmR01',
  'ParamArmR02',
  'ParamEyeBallX',
  'ParamEyeBallY',
  'ParamEyeLOpen',
  'ParamEyeROpen',
];

// Key poses per motion: parameter -> [[time, value], ...]. Every curve is back at its rest value
// one fade-out (1 s) before the end; parameters not listed stay at rest.
const POSES = {
  nod: {
    ParamAngleY: [
      [0, 0],
      [0.45, -13],
      [0.85, 3],
      [1.25, -10],
      [1.7, 1],
      [2.2, 0],
    ],
    ParamMouthForm: [
      [0, 0],
      [0.5, 0.4],
      [1.8, 0.4],
      [2.2, 0],
    ],
    ParamEyeLSmile: [
      [0, 0],
      [0.5, 0.3],
      [1.8, 0.3],
      [2.2, 0],
    ],
    ParamEyeRSmile: [
      [0, 0],
      [0.5, 0.3],
      [1.8, 0.3],
      [2.2, 0],
    ],
    ParamBodyAngleY: [
      [0, 0],
      [0.5, -3],
      [1.3, -2],
      [2.2, 0],
    ],
  },
  sway: {
    ParamAngleZ: [
      [0, 0],
      [1.1, 9],
      [2.4, -9],
      [3.6, 5],
      [4.6, 0],
    ],
    ParamBodyAngleZ: [
      [0, 0],
      [1.2, 4],
      [2.5, -4],
      [3.7, 2],
      [4.6, 0],
    ],
    ParamAngleX: [
      [0, 0],
      [1.2, -6],
      [2.5, 6],
      [3.7, -2],
      [4.6, 0],
    ],
    ParamMouthForm: [
      [0, 0],
      [1, 0.5],
      [3.8, 0.5],
      [4.6, 0],
    ],
  },
  shake: {
    ParamAngleX: [
      [0, 0],
      [0.35, -15],
      [0.75, 14],
      [1.15, -13],
      [1.55, 10],
      [2.0, -4],
      [2.8, 0],
    ],
    ParamBrowLY: [
      [0, 0],
      [0.4, -0.3],
      [2.2, -0.3],
      [2.8, 0],
    ],
    ParamBrowRY: [
      [0, 0],
      [0.4, -0.3],
      [2.2, -0.3],
      [2.8, 0],
    ],
    ParamMouthForm: [
      [0, 0],
      [0.4, -0.5],
      [2.2, -0.5],
      [2.8, 0],
    ],
    ParamBodyAngleX: [
      [0, 0],
      [0.5, -2],
      [1.3, 2],
      [2.8, 0],
    ],
  },
  stretch: {
    ParamBodyAngleY: [
      [0, 0],
      [0.9, 7],
      [2.4, 7],
      [3.4, -1],
      [4.0, 0],
    ],
    ParamAngleY: [
      [0, 0],
      [0.9, 12],
      [2.4, 12],
      [3.4, -2],
      [4.0, 0],
    ],
    ParamEyeLOpen: [
      [0, 1],
      [0.8, 0.25],
      [2.4, 0.25],
      [3.2, 1],
      [4.0, 1],
    ],
    ParamEyeROpen: [
      [0, 1],
      [0.8, 0.25],
      [2.4, 0.25],
      [3.2, 1],
      [4.0, 1],
    ],
    ParamMouthOpenY: [
      [0, 0],
      [0.9, 0.5],
      [2.2, 0.5],
      [3.0, 0],
      [4.0, 0],
    ],
    ParamArmR01: [
      [0, 0],
      [0.9, -8],
      [2.4, -8],
      [3.4, 0],
      [4.0, 0],
    ],
    ParamArmL01: [
      [0, 0],
      [0.9, -8],
      [2.4, -8],
      [3.4, 0],
      [4.0, 0],
    ],
  },
  wave: {
    ParamAngleX: [
      [0, 0],
      [0.6, -7],
      [2.6, -7],
      [3.2, 0],
    ],
    ParamAngleZ: [
      [0, 0],
      [0.6, 6],
      [1.4, 3],
      [2.2, 6],
      [3.2, 0],
    ],
    ParamBodyAngleZ: [
      [0, 0],
      [0.6, -2],
      [2.6, -2],
      [3.2, 0],
    ],
    ParamMouthForm: [
      [0, 0],
      [0.5, 0.9],
      [2.7, 0.9],
      [3.2, 0],
    ],
    ParamMouthOpenY: [
      [0, 0],
      [0.5, 0.3],
      [2.7, 0.3],
      [3.2, 0],
    ],
    ParamEyeLSmile: [
      [0, 0],
      [0.5, 0.5],
      [2.7, 0.5],
      [3.2, 0],
    ],
    ParamEyeRSmile: [
      [0, 0],
      [0.5, 0.5],
      [2.7, 0.5],
      [3.2, 0],
    ],
    ParamBrowLY: [
      [0, 0],
      [0.5, 0.3],
      [2.7, 0.3],
      [3.2, 0],
    ],
    ParamBrowRY: [
      [0, 0],
      [0.5, 0.3],
      [2.7, 0.3],
      [3.2, 0],
    ],
  },
  doubt: {
    ParamAngleZ: [
      [0, 0],
      [0.7, -13],
      [2.6, -13],
      [3.4, 0],
    ],
    ParamAngleX: [
      [0, 0],
      [0.7, 8],
      [2.6, 8],
      [3.4, 0],
    ],
    ParamBrowLY: [
      [0, 0],
      [0.6, 0.6],
      [2.6, 0.6],
      [3.4, 0],
    ],
    ParamBrowRY: [
      [0, 0],
      [0.6, -0.3],
      [2.6, -0.3],
      [3.4, 0],
    ],
    ParamBrowRAngle: [
      [0, 0],
      [0.6, 0.4],
      [2.6, 0.4],
      [3.4, 0],
    ],
    ParamMouthForm: [
      [0, 0],
      [0.6, -0.4],
      [2.6, -0.4],
      [3.4, 0],
    ],
    ParamEyeBallX: [
      [0, 0],
      [0.7, 12],
      [1.6, 12],
      [2.0, -6],
      [2.8, 0],
      [3.4, 0],
    ],
    ParamEyeBallY: [
      [0, 0],
      [0.7, 8],
      [2.6, 8],
      [3.4, 0],
    ],
  },
  angry: {
    ParamAngleY: [
      [0, 0],
      [0.4, -7],
      [2.6, -7],
      [3.2, 0],
    ],
    ParamAngleX: [
      [0, 0],
      [0.5, 5],
      [0.8, -5],
      [1.1, 5],
      [1.4, -5],
      [1.8, 0],
      [3.2, 0],
    ],
    ParamBrowLAngle: [
      [0, 0],
      [0.3, 0.9],
      [2.6, 0.9],
      [3.2, 0],
    ],
    ParamBrowRAngle: [
      [0, 0],
      [0.3, 0.9],
      [2.6, 0.9],
      [3.2, 0],
    ],
    ParamBrowLY: [
      [0, 0],
      [0.3, -0.8],
      [2.6, -0.8],
      [3.2, 0],
    ],
    ParamBrowRY: [
      [0, 0],
      [0.3, -0.8],
      [2.6, -0.8],
      [3.2, 0],
    ],
    ParamMouthForm: [
      [0, 0],
      [0.3, -1],
      [2.6, -1],
      [3.2, 0],
    ],
    ParamBodyAngleX: [
      [0, 0],
      [0.5, 3],
      [0.8, -3],
      [1.1, 3],
      [1.5, 0],
      [3.2, 0],
    ],
    ParamArmR01: [
      [0, 0],
      [0.4, 6],
      [2.6, 6],
      [3.2, 0],
    ],
    ParamArmL01: [
      [0, 0],
      [0.4, 6],
      [2.6, 6],
      [3.2, 0],
    ],
  },
  yawn: {
    ParamAngleY: [
      [0, 0],
      [0.9, 9],
      [2.6, 9],
      [3.6, -3],
      [4.6, 0],
    ],
    ParamAngleZ: [
      [0, 0],
      [0.9, 5],
      [2.6, 5],
      [4.0, 0],
      [4.6, 0],
    ],
    ParamMouthOpenY: [
      [0, 0],
      [0.8, 1],
      [2.4, 1],
      [3.0, 0],
      [4.6, 0],
    ],
    ParamMouthForm: [
      [0, 0],
      [0.8, -0.3],
      [2.4, -0.3],
      [3.0, 0],
      [4.6, 0],
    ],
    ParamEyeLOpen: [
      [0, 1],
      [0.8, 0.15],
      [2.6, 0.15],
      [3.4, 0.7],
      [4.2, 1],
      [4.6, 1],
    ],
    ParamEyeROpen: [
      [0, 1],
      [0.8, 0.15],
      [2.6, 0.15],
      [3.4, 0.7],
      [4.2, 1],
      [4.6, 1],
    ],
    ParamBrowLY: [
      [0, 0],
      [0.8, -0.3],
      [2.6, -0.3],
      [3.6, 0],
      [4.6, 0],
    ],
    ParamBrowRY: [
      [0, 0],
      [0.8, -0.3],
      [2.6, -0.3],
      [3.6, 0],
      [4.6, 0],
    ],
    ParamArmR02: [
      [0, 0],
      [0.9, -6],
      [2.6, -6],
      [3.6, 0],
      [4.6, 0],
    ],
  },
  cheerful_bounce: {
    ParamBodyAngleY: [
      [0, 0],
      [0.35, 8],
      [0.7, -2],
      [1.05, 8],
      [1.4, -2],
      [1.75, 8],
      [2.3, 0],
      [3.1, 0],
    ],
    ParamAngleZ: [
      [0, 0],
      [0.5, 6],
      [1.2, -6],
      [1.9, 4],
      [2.6, 0],
      [3.1, 0],
    ],
    ParamEyeLSmile: [
      [0, 0],
      [0.3, 1],
      [2.4, 1],
      [3.1, 0],
    ],
    ParamEyeRSmile: [
      [0, 0],
      [0.3, 1],
      [2.4, 1],
      [3.1, 0],
    ],
    ParamEyeLOpen: [
      [0, 1],
      [0.3, 0.1],
      [2.4, 0.1],
      [3.1, 1],
    ],
    ParamEyeROpen: [
      [0, 1],
      [0.3, 0.1],
      [2.4, 0.1],
      [3.1, 1],
    ],
    ParamMouthForm: [
      [0, 0],
      [0.3, 1],
      [2.4, 1],
      [3.1, 0],
    ],
    ParamMouthOpenY: [
      [0, 0],
      [0.3, 0.55],
      [2.4, 0.55],
      [3.1, 0],
    ],
    ParamArmR01: [
      [0, 0],
      [0.35, -4],
      [0.7, 2],
      [1.05, -4],
      [1.4, 2],
      [1.75, -4],
      [2.3, 0],
      [3.1, 0],
    ],
  },
  shy_sway: {
    ParamAngleX: [
      [0, 0],
      [0.8, 10],
      [3.4, 10],
      [4.4, 0],
    ],
    ParamAngleY: [
      [0, 0],
      [0.8, -8],
      [3.4, -8],
      [4.4, 0],
    ],
    ParamAngleZ: [
      [0, 0],
      [1.0, 6],
      [2.0, -3],
      [3.0, 6],
      [4.4, 0],
    ],
    ParamBodyAngleZ: [
      [0, 0],
      [1.0, 3],
      [2.0, -2],
      [3.0, 3],
      [4.4, 0],
    ],
    ParamEyeLSmile: [
      [0, 0],
      [0.6, 0.4],
      [3.4, 0.4],
      [4.4, 0],
    ],
    ParamEyeRSmile: [
      [0, 0],
      [0.6, 0.4],
      [3.4, 0.4],
      [4.4, 0],
    ],
    ParamEyeLOpen: [
      [0, 1],
      [0.6, 0.7],
      [3.4, 0.7],
      [4.4, 1],
    ],
    ParamEyeROpen: [
      [0, 1],
      [0.6, 0.7],
      [3.4, 0.7],
      [4.4, 1],
    ],
    ParamMouthForm: [
      [0, 0],
      [0.6, 0.35],
      [3.4, 0.35],
      [4.4, 0],
    ],
    ParamEyeBallX: [
      [0, 0],
      [0.8, 8],
      [3.4, 8],
      [4.4, 0],
    ],
    ParamEyeBallY: [
      [0, 0],
      [0.8, -6],
      [3.4, -6],
      [4.4, 0],
    ],
  },
};

const REST = Object.fromEntries(PARAMETERS.map(([id, , , def]) => [id, def]));

// Key poses as eased Bezier segments (handles at a third of each span, flat tangents).
function curveSegments(points, duration) {
  const pts = points[points.length - 1][0] < duration ? [...points, [duration, points[points.length - 1][1]]] : points;
  const seg = [pts[0][0], pts[0][1]];
  for (let i = 1; i < pts.length; i++) {
    const [t0, v0] = pts[i - 1];
    const [t1, v1] = pts[i];
    const d = (t1 - t0) / 3;
    if (v0 === v1) seg.push(0, t1, v1);
    else seg.push(1, round(t0 + d), v0, round(t1 - d), v1, t1, v1);
  }
  return seg;
}

function countSegments(seg) {
  let n = 0;
  let points = 1;
  for (let i = 2; i < seg.length;) {
    const kind = seg[i];
    const step = kind === 1 ? 6 : 2;
    points += kind === 1 ? 3 : 1;
    i += 1 + step;
    n += 1;
  }
  return { n, points };
}

export function motionFile(name) {
  const [, duration] = ACTIONS.find((a) => a[0] === name);
  const poses = POSES[name];
  const curves = MOTION_CURVE_IDS.map((id) => {
    const pts = poses[id] || [[0, REST[id]]];
    return { Target: 'Parameter', Id: id, Segments: curveSegments(pts, duration) };
  });
  let segs = 0;
  let points = 0;
  for (const c of curves) {
    const s = countSegments(c.Segments);
    segs += s.n;
    points += s.points;
  }
  return {
    Version: 3,
    Meta: {
      Duration: duration,
      Fps: 30.0,
      Loop: false,
      AreBeziersRestricted: true,
      CurveCount: curves.length,
      TotalSegmentCount: segs,
      TotalPointCount: points,
      UserDataCount: 0,
      TotalUserDataSize: 0,
    },
    Curves: curves,
  };
}

const pair = (lid, rid, l, r, blend) => [
  { Id: lid, Value: l, Blend: blend },
  { Id: rid, Value: r, Blend: blend },
];
const eyeSmile = (l, r = l) => pair('ParamEyeLSmile', 'ParamEyeRSmile', l, r, 'Add');
const eyeOpen = (l, r = l) => pair('ParamEyeLOpen', 'ParamEyeROpen', l, r, 'Multiply');
const browY = (l, r = l) => pair('ParamBrowLY', 'ParamBrowRY', l, r, 'Add');
const browAngle = (l, r = l) => pair('ParamBrowLAngle', 'ParamBrowRAngle', l, r, 'Add');
const browForm = (l, r = l) => pair('ParamBrowLForm', 'ParamBrowRForm', l, r, 'Add');
const add = (Id, Value) => ({ Id, Value, Blend: 'Add' });
const mouthForm = (v) => add('ParamMouthForm', v);
const mouthOpen = (v) => add('ParamMouthOpenY', v);

export const EXPRESSIONS = [
  ['neutral', 0.3, 0.5, []],
  ['happy', 0.4, 0.6, [...eyeSmile(1), ...eyeOpen(0), mouthForm(1), mouthOpen(0.45), ...browY(0.25)]],
  ['angry', 0.25, 0.5, [add('Param32', 1), ...browAngle(0.9), ...browY(-0.85), mouthForm(-1), mouthOpen(0.25), ...eyeOpen(0.8)]],
  ['sad', 0.5, 0.8, [...browForm(1), ...browY(-0.45), mouthForm(-0.85), mouthOpen(0.3)]],
  ['surprised', 0.15, 0.4, [...browY(0.95), ...browAngle(-0.45), mouthOpen(0.9), mouthForm(0.15), ...eyeOpen(1)]],
  [
    'shy',
    0.5,
    0.8,
    [add('ParamAngleX', 10), add('ParamAngleZ', -5), add('ParamCheek', 1), ...eyeSmile(0.4), ...eyeOpen(0.65), mouthForm(0.45), ...browForm(0.4)],
  ],
  ['sleepy', 0.6, 0.8, [add('ParamAngleY', -8), add('ParamAngleZ', 6), ...eyeOpen(0.2), mouthOpen(0.15), ...browY(-0.4), mouthForm(-0.1)]],
  ['smug', 0.35, 0.6, [...browY(0.9, -0.2), ...browAngle(-0.35, 0.15), ...eyeSmile(1, 0), ...eyeOpen(0, 0.95), mouthForm(0.9), mouthOpen(0.08)]],
  ['speechless', 0.3, 0.5, [mouthForm(-0.5), ...browY(-0.18)]],
  [
    'worried',
    0.5,
    0.8,
    [
      add('ParamAngleZ', -8),
      add('ParamAngleY', -3),
      ...browForm(0.75),
      ...browY(0.65, 0.3),
      ...browAngle(-0.35, -0.15),
      mouthOpen(0.25),
      mouthForm(-0.6),
      ...eyeOpen(0.92),
    ],
  ],
  ['serious', 0.35, 0.6, [add('ParamAngleY', -8), ...browAngle(0.55), ...browY(-0.55), mouthForm(-0.65), ...eyeOpen(0.85)]],
  ['hit', 0.08, 0.35, [...browY(0.6), mouthOpen(0.35), mouthForm(-0.1)]],
];

export const expressionFile = ([, fadeIn, fadeOut, params]) => ({
  Type: 'Live2D Expression',
  FadeInTime: fadeIn,
  FadeOutTime: fadeOut,
  Parameters: params,
});

export function modelSettings() {
  return {
    Version: 3,
    FileReferences: {
      Moc: '16.moc3',
      Textures: ['nuvel.2048/texture_00.png'],
      Physics: '16.physics3.json',
      DisplayInfo: '16.cdi3.json',
      Expressions: EXPRESSIONS.map(([name]) => ({ Name: name, File: `expressions/${name}.exp3.json` })),
      Motions: Object.fromEntries(
        ACTIONS.map(([name, , fadeIn, fadeOut]) => [name, [{ File: `motions/${name}.motion3.json`, FadeInTime: fadeIn, FadeOutTime: fadeOut }]]),
      ),
    },
    Groups: [
      { Target: 'Parameter', Name: 'EyeBlink', Ids: ['ParamEyeLOpen', 'ParamEyeROpen'] },
      { Target: 'Parameter', Name: 'LipSync', Ids: [] },
    ],
    HitAreas: [],
  };
}

// With `reach`, the box her poses reach (reach.mjs); a manifest without it has the page measure it.
export const actionManifest = (reach = null) => ({
  _comment:
    'Nuvel 的动作清单：name 为动作（动作组）名；category 为分类（idle 待机、emotion 情绪、reaction 反应），仅作记录；weight 为待机随机挑选时的基础权重；moods 为各心情下对权重的倍率，未列出的心情按 1 计。reach 为各动作姿势（连同呼吸）所及的范围，模型坐标，由 tools/character 生成。',
  actions: ACTIONS.map(([name, , , , category, weight, moods]) => ({ name, category, weight, moods })),
  ...(reach && { reach }),
});
export const actionManifestFile = (reach) => json(actionManifest(reach));

// --- Physics ----------------------------------------------------------------------------------------
const input = (id, weight, type, reflect = false) => ({ Source: { Target: 'Parameter', Id: id }, Weight: weight, Type: type, Reflect: reflect });
const output = (id, vertex, scale, reflect = false) => ({
  Destination: { Target: 'Parameter', Id: id },
  VertexIndex: vertex,
  Scale: scale,
  Weight: 100,
  Type: 'Angle',
  Reflect: reflect,
});
const chain = (n, step, mobility, delay, accel) =>
  Array.from({ length: n }, (_, i) => ({
    Position: { X: 0, Y: i * step },
    Mobility: i === 0 ? 1 : mobility,
    Delay: i === 0 ? 1 : delay,
    Acceleration: i === 0 ? 1 : accel,
    Radius: i === 0 ? 0 : step,
  }));
const norm = (pos, angle) => ({
  Position: { Minimum: -pos, Default: 0, Maximum: pos },
  Angle: { Minimum: -angle, Default: 0, Maximum: angle },
});
const headInputs = [input('ParamAngleX', 60, 'X'), input('ParamAngleZ', 60, 'Angle'), input('ParamAngleY', 20, 'X')];

export function physicsFile() {
  const settings = [];
  const names = [];
  const push = (name, s) => {
    settings.push({ Id: `PhysicsSetting${settings.length + 1}`, ...s });
    names.push({ Id: `PhysicsSetting${settings.length}`, Name: name });
  };
  const hairNames = {
    ArtMesh8: '大刘海',
    ArtMesh7: '小刘海',
    FrontHair_L: '左前发',
    FrontHair_R: '右前发',
    ArtMesh55: '右侧发',
    ArtMesh54: '左侧发',
    ArtMesh59: '马尾',
  };
  for (const part of HAIR_PARTS) {
    const ids = hairIds(part);
    push(hairNames[part], {
      Input: headInputs,
      Output: ids.map((id, i) => output(id, i + 1, 1.2)),
      Vertices: chain(4, 10, 0.9, 0.8, 1.2),
      Normalization: norm(4, 10),
    });
  }
  push('左猫耳', {
    Input: [
      input('ParamAngleX', 40, 'X'),
      input('ParamAngleY', 10, 'X'),
      input('ParamAngleZ', 40, 'Angle'),
      input('ParamEyeLOpen', 10, 'X'),
      input('ParamBreath', 10, 'X'),
    ],
    Output: ['Param7', 'Param8', 'Param9', 'Param10'].map((id, i) => output(id, Math.min(i + 1, 2), 0.04)),
    Vertices: chain(3, 8, 0.85, 0.8, 1.5),
    Normalization: norm(4, 10),
  });
  push('右猫耳', {
    Input: [input('ParamAngleX', 40, 'X'), input('ParamAngleY', 10, 'X'), input('ParamAngleZ', 40, 'Angle'), input('ParamEyeROpen', 20, 'X')],
    Output: ['Param11', 'Param12', 'Param13', 'Param14'].map((id, i) => output(id, Math.min(i + 1, 2), 0.04)),
    Vertices: chain(3, 8, 0.85, 0.8, 1.5),
    Normalization: norm(4, 10),
  });
  push('右眼细节', {
    Input: [input('ParamEyeROpen', 100, 'X')],
    Output: EYE_DETAIL_R.map((id, i) => output(id, 1 + (i % 2), 0.03)),
    Vertices: chain(3, 5, 0.9, 0.9, 1.0),
    Normalization: norm(4, 10),
  });
  push('左眼细节', {
    Input: [input('ParamEyeLOpen', 100, 'X')],
    Output: EYE_DETAIL_L.map((id, i) => output(id, 1 + (i % 2), 0.03)),
    Vertices: chain(3, 5, 0.9, 0.9, 1.0),
    Normalization: norm(4, 10),
  });
  const bodyInputs = [input('ParamBodyAngleX', 60, 'X'), input('ParamBodyAngleZ', 60, 'Angle'), input('ParamBodyAngleY', 20, 'X')];
  push('领带', {
    Input: bodyInputs,
    Output: [1, 2, 3].map((k) => output(`Param_Angle_Rotation_${k}_ArtMesh42`, k, 1.0)),
    Vertices: chain(4, 8, 0.9, 0.8, 1.2),
    Normalization: norm(4, 10),
  });
  push('左手', {
    Input: [...bodyInputs, input('ParamBreath', 20, 'X')],
    Output: [6, 7, 8].map((n, i) => output(`Param_Angle_B_BODY_${n}`, i + 1, 0.3)),
    Vertices: chain(4, 10, 0.8, 0.8, 1.0),
    Normalization: norm(4, 10),
  });
  push('右手', {
    Input: [...bodyInputs, input('ParamBreath', 20, 'X')],
    Output: [9, 10, 11].map((n, i) => output(`Param_Angle_B_BODY_${n}`, i + 1, 0.3, true)),
    Vertices: chain(4, 10, 0.8, 0.8, 1.0),
    Normalization: norm(4, 10),
  });
  push('挥手', {
    Input: [input('ParamBodyAngleX', 60, 'X'), input('ParamBodyAngleY', 40, 'X')],
    Output: [output('Param31', 1, 0.02), output('Param36', 2, 0.02)],
    Vertices: chain(3, 8, 0.9, 0.8, 1.0),
    Normalization: norm(4, 10),
  });
  const inputs = settings.reduce((n, s) => n + s.Input.length, 0);
  const outputs = settings.reduce((n, s) => n + s.Output.length, 0);
  const vertices = settings.reduce((n, s) => n + s.Vertices.length, 0);
  return {
    Version: 3,
    Meta: {
      PhysicsSettingCount: settings.length,
      TotalInputCount: inputs,
      TotalOutputCount: outputs,
      VertexCount: vertices,
      EffectiveForces: { Gravity: { X: 0, Y: -1 }, Wind: { X: 0, Y: 0 } },
      Fps: 60,
      PhysicsDictionary: names,
    },
    PhysicsSettings: settings,
  };
}

export const displayInfo = () => ({
  Version: 3,
  Parameters: PARAMETERS.map(([id, , , , name]) => ({ Id: id, GroupId: '', Name: name })),
  ParameterGroups: [],
  Parts: [],
});

export function jsonFiles() {
  const dir = 'ui/public/live2d/nuvel/';
  const files = new Map();
  files.set(`${dir}16.model3.json`, json(modelSettings()));
  files.set(`${dir}16.physics3.json`, json(physicsFile()));
  files.set(`${dir}16.cdi3.json`, json(displayInfo()));
  files.set(`${dir}actions.json`, json(actionManifest()));
  for (const [name] of ACTIONS) files.set(`${dir}motions/${name}.motion3.json`, json(motionFile(name)));
  for (const e of EXPRESSIONS) files.set(`${dir}expressions/${e[0]}.exp3.json`, json(expressionFile(e)));
  return files;
}
