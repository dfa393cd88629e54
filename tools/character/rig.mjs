// The character's rig: parameters, deformers and meshes. Keyform functions work in art space
// (pixels, y down); deltas are art pixels, angles are degrees counter-clockwise as seen on screen.

const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));
const K3 = (r) => [-r, 0, r];

export const HAIR_PARTS = ['ArtMesh8', 'ArtMesh7', 'FrontHair_L', 'FrontHair_R', 'ArtMesh55', 'ArtMesh54', 'ArtMesh59'];
export const hairIds = (part) => [1, 2, 3].map((k) => `Param_Angle_Rotation_${k}_${part}`);
export const EYE_DETAIL_R = ['Param', 'Param2', 'Param3', 'Param15', 'Param16', 'Param17', 'Param19', 'Param20'];
export const EYE_DETAIL_L = ['Param18', 'Param21', 'Param23', 'Param22', 'Param24', 'Param25', 'Param26', 'Param27'];

// [id, min, max, default, display name]
export const PARAMETERS = [
  ['ParamAngleX', -30, 30, 0, '角度 X'],
  ['ParamAngleY', -30, 30, 0, '角度 Y'],
  ['ParamAngleZ', -30, 30, 0, '角度 Z'],
  ['ParamBodyAngleX', -10, 10, 0, '身体旋转 X'],
  ['ParamBodyAngleY', -10, 10, 0, '身体旋转 Y'],
  ['ParamBodyAngleZ', -10, 10, 0, '身体旋转 Z'],
  ['ParamBreath', 0, 1, 0, '呼吸'],
  ['ParamEyeLOpen', 0, 1, 1, '左眼 开闭'],
  ['ParamEyeLSmile', 0, 1, 0, '左眼 微笑'],
  ['ParamEyeROpen', 0, 1, 1, '右眼 开闭'],
  ['ParamEyeRSmile', 0, 1, 0, '右眼 微笑'],
  ['ParamEyeBallX', -30, 30, 0, '眼珠 X'],
  ['ParamEyeBallY', -30, 30, 0, '眼珠 Y'],
  ['ParamBrowLY', -1, 1, 0, '左眉 上下'],
  ['ParamBrowRY', -1, 1, 0, '右眉 上下'],
  ['ParamBrowLX', -1, 1, 0, '左眉 左右'],
  ['ParamBrowRX', -1, 1, 0, '右眉 左右'],
  ['ParamBrowLAngle', -1, 1, 0, '左眉 角度'],
  ['ParamBrowRAngle', -1, 1, 0, '右眉 角度'],
  ['ParamBrowLForm', -1, 1, 0, '左眉 变形'],
  ['ParamBrowRForm', -1, 1, 0, '右眉 变形'],
  ['ParamMouthForm', -1, 1, 0, '嘴 变形'],
  ['ParamMouthOpenY', 0, 1, 0, '嘴 张开'],
  ['ParamCheek', 0, 1, 0, '脸红'],
  ['Param32', 0, 1, 0, '生气阴影'],
  ['Param33', 0, 1, 0, '被打脸'],
  ['Param34', 0, 1, 0, '眼泪'],
  ['Param35', 0, 1, 0, '无语脸'],
  ...EYE_DETAIL_R.map((id) => [id, -1, 1, 0, `右眼细节 ${id}`]),
  ...EYE_DETAIL_L.map((id) => [id, -1, 1, 0, `左眼细节 ${id}`]),
  ['Param28', -30, 30, 0, '左眼 X'],
  ['Param29', -30, 30, 0, '左眼 Y'],
  ['Param30', 0, 1, 0, '挥手 开关'],
  ['Param31', -1, 1, 0, '挥手 前臂'],
  ['Param36', -1, 1, 0, '挥手 手'],
  ...[7, 8, 9, 10].map((n) => [`Param${n}`, -1, 1, 0, `左猫耳 ${n}`]),
  ...[11, 12, 13, 14].map((n) => [`Param${n}`, -1, 1, 0, `右猫耳 ${n}`]),
  ['ParamArmL01', -10, 10, 0, '左臂 上臂'],
  ['ParamArmL02', -10, 10, 0, '左臂 前臂'],
  ['ParamArmR01', -10, 10, 0, '右臂 上臂'],
  ['ParamArmR02', -10, 10, 0, '右臂 前臂'],
  ...HAIR_PARTS.flatMap((part) => hairIds(part).map((id) => [id, -30, 30, 0, `头发摆动 ${id}`])),
  ...[1, 2, 3].map((k) => [`Param_Angle_Rotation_${k}_ArtMesh42`, -30, 30, 0, `领带摆动 ${k}`]),
  ...[6, 7, 8, 9, 10, 11].map((n) => [`Param_Angle_B_BODY_${n}`, -10, 10, 0, `手臂摆动 ${n}`]),
];

export const DEFORMERS = [];
export const MESHES = [];

const rot = (id, parent, pivot, axes, key) => DEFORMERS.push({ id, type: 'rotation', parent, pivot, axes, key });
const warp = (id, parent, rect, cols, rows, axes, key) => DEFORMERS.push({ id, type: 'warp', parent, rect, cols, rows, axes, key });
const mesh = (layer, parent, order, opts = {}) =>
  MESHES.push({ layer, parent, order, grid: opts.grid || [2, 2], axes: opts.axes || [], key: opts.key || (() => ({})), masks: opts.masks || [] });

// Opacity that rises from 0 at the first key to 1 at the second and stays there.
const fadeIn = (v, a, b) => clamp((v - a) / (b - a), 0, 1);

// Hair strand bending: a small-angle chain of three segments along root -> tip; each vertex moves
// across the strand by the sum of the angles of the segments it lies beyond.
function strand(root, tip, gain, ids) {
  const ax = tip[0] - root[0];
  const ay = tip[1] - root[1];
  const len = Math.hypot(ax, ay);
  const dir = [ax / len, ay / len];
  const perp = [dir[1], -dir[0]];
  return (v) => ({
    f: (x, y) => {
      const s = clamp(((x - root[0]) * dir[0] + (y - root[1]) * dir[1]) / len, 0, 1);
      let d = 0;
      ids.forEach((id, k) => {
        d += ((v[id] * Math.PI) / 180) * gain * Math.max(0, s - k / 3) * len;
      });
      return [x + perp[0] * d, y + perp[1] * d];
    },
  });
}
const hairAxes = (part) => hairIds(part).map((id) => [id, K3(30)]);

// --- Body and head ------------------------------------------------------------------------------
warp(
  'warp_body',
  null,
  [-60, -60, 1156, 1653],
  4,
  4,
  [
    ['ParamBodyAngleX', K3(10)],
    ['ParamBodyAngleY', K3(10)],
    ['ParamBreath', [0, 1]],
  ],
  (v) => ({
    f: (x, y, u) => {
      const t = clamp((1593 - y) / 1593, 0, 1);
      const bx = v.ParamBodyAngleX / 10;
      const by = v.ParamBodyAngleY / 10;
      const chest = Math.max(0, 1 - Math.abs(y - 1020) / 620);
      return [
        x + bx * (26 * t + 10 * Math.sin(Math.PI * u) * t) + v.ParamBreath * 5 * Math.sign(x - 548) * chest,
        y - by * 20 * t - v.ParamBreath * 12 * chest,
      ];
    },
  }),
);
rot('rot_body', 'warp_body', [548, 1500], [['ParamBodyAngleZ', K3(10)]], (v) => ({ angle: v.ParamBodyAngleZ * 0.6 }));
rot('rot_head', 'rot_body', [548, 860], [['ParamAngleZ', K3(30)]], (v) => ({ angle: v.ParamAngleZ * 0.45 }));
warp(
  'warp_head',
  'rot_head',
  [150, -40, 946, 1120],
  5,
  5,
  [
    ['ParamAngleX', K3(30)],
    ['ParamAngleY', K3(30)],
  ],
  (v) => ({
    f: (x, y, u, w) => {
      const bulge = Math.sin(Math.PI * u) * Math.sin(Math.PI * w);
      const hx = v.ParamAngleX / 30;
      const hy = v.ParamAngleY / 30;
      return [x + hx * (34 * bulge + 6), y - hy * (26 * bulge + 4)];
    },
  }),
);
const parallax = (id, gx, gy) =>
  rot(
    id,
    'warp_head',
    [548, 620],
    [
      ['ParamAngleX', K3(30)],
      ['ParamAngleY', K3(30)],
    ],
    (v) => ({
      dx: (v.ParamAngleX / 30) * gx,
      dy: -(v.ParamAngleY / 30) * gy,
    }),
  );
parallax('par_face', 14, 11);
parallax('par_front', 20, 14);
parallax('par_back', -14, -8);
parallax('par_ears', -8, -6);

// --- Back hair, ears ----------------------------------------------------------------------------
mesh('hair_back', 'par_back', 100, { grid: [3, 4] });
mesh('ponytail', 'par_back', 110, { grid: [2, 6], axes: hairAxes('ArtMesh59'), key: strand([812, 330], [964, 1160], 0.3, hairIds('ArtMesh59')) });
mesh('side_hair_r', 'par_back', 120, { grid: [2, 6], axes: hairAxes('ArtMesh55'), key: strand([322, 390], [256, 1060], 0.3, hairIds('ArtMesh55')) });
mesh('side_hair_l', 'par_back', 121, { grid: [2, 6], axes: hairAxes('ArtMesh54'), key: strand([774, 390], [840, 1060], 0.3, hairIds('ArtMesh54')) });

function ear(layer, base, sway, bend, tip, squash, sign, order) {
  const d = `rot_${layer}`;
  rot(
    d,
    'par_ears',
    base,
    [
      [sway, K3(1)],
      [bend, K3(1)],
    ],
    (v) => ({ angle: sign * (16 * v[sway] + 6 * v[bend]) }),
  );
  mesh(layer, d, order, {
    grid: [3, 3],
    axes: [
      [tip, K3(1)],
      [squash, K3(1)],
    ],
    key: (v) => ({
      f: (x, y) => {
        const h = clamp((base[1] - y) / 200, 0, 1);
        return [x - sign * v[tip] * 16 * h * h, base[1] + (y - base[1]) * (1 + 0.12 * v[squash])];
      },
    }),
  });
}
// Character's right ear (viewer's left) takes Param11..14, the left ear Param7..10.
ear('ear_r', [360, 222], 'Param13', 'Param11', 'Param12', 'Param14', 1, 130);
ear('ear_l', [736, 222], 'Param9', 'Param7', 'Param8', 'Param10', -1, 131);

// --- Torso and arms -------------------------------------------------------------------------------
mesh('body', 'rot_body', 200, { grid: [3, 3] });
mesh('neck', 'rot_body', 210, { grid: [1, 2] });
mesh('tie', 'rot_body', 220, {
  grid: [2, 5],
  axes: [1, 2, 3].map((k) => [`Param_Angle_Rotation_${k}_ArtMesh42`, K3(30)]),
  key: strand(
    [548, 1064],
    [548, 1276],
    0.4,
    [1, 2, 3].map((k) => `Param_Angle_Rotation_${k}_ArtMesh42`),
  ),
});

rot(
  'rot_arm_l_upper',
  'rot_body',
  [860, 990],
  [
    ['ParamArmL01', K3(10)],
    ['Param_Angle_B_BODY_6', K3(10)],
  ],
  (v) => ({
    angle: -(1.2 * v.ParamArmL01 + 0.8 * v.Param_Angle_B_BODY_6),
  }),
);
rot(
  'rot_arm_l_fore',
  'rot_arm_l_upper',
  [992, 1300],
  [
    ['ParamArmL02', K3(10)],
    ['Param_Angle_B_BODY_7', K3(10)],
  ],
  (v) => ({
    angle: -(1.0 * v.ParamArmL02 + 0.6 * v.Param_Angle_B_BODY_7),
  }),
);
rot('rot_tablet', 'rot_arm_l_fore', [860, 1160], [['Param_Angle_B_BODY_8', K3(10)]], (v) => ({ angle: -0.6 * v.Param_Angle_B_BODY_8 }));
mesh('arm_l_upper', 'rot_arm_l_upper', 205, { grid: [2, 3] });
mesh('arm_l_fore', 'rot_arm_l_fore', 206, { grid: [2, 2] });

// The free hand (character's right, viewer's left) with the wave rig: Param30 raises it, Param31 and
// Param36 swing the forearm and the hand.
rot(
  'rot_arm_r_upper',
  'rot_body',
  [236, 990],
  [
    ['ParamArmR01', K3(10)],
    ['Param_Angle_B_BODY_9', K3(10)],
    ['Param30', [0, 1]],
  ],
  (v) => ({
    angle: 1.2 * v.ParamArmR01 + 0.8 * v.Param_Angle_B_BODY_9 - 16 * v.Param30,
  }),
);
rot(
  'rot_arm_r_fore',
  'rot_arm_r_upper',
  [104, 1300],
  [
    ['ParamArmR02', K3(10)],
    ['Param_Angle_B_BODY_10', K3(10)],
    ['Param30', [0, 1]],
    ['Param31', K3(1)],
  ],
  (v) => ({
    angle: 1.0 * v.ParamArmR02 + 0.6 * v.Param_Angle_B_BODY_10 + 36 * v.Param30 + 12 * v.Param31,
  }),
);
rot(
  'rot_hand_r',
  'rot_arm_r_fore',
  [244, 1044],
  [
    ['Param_Angle_B_BODY_11', K3(10)],
    ['Param36', K3(1)],
  ],
  (v) => ({
    angle: 0.8 * v.Param_Angle_B_BODY_11 + 20 * v.Param36,
  }),
);

// --- Face -----------------------------------------------------------------------------------------
mesh('face', 'warp_head', 300, { grid: [3, 3] });
mesh('nose', 'par_face', 310, { grid: [1, 1] });
mesh('blush', 'par_face', 320, { grid: [2, 1], axes: [['ParamCheek', [0, 1]]], key: (v) => ({ opacity: v.ParamCheek }) });

// The regular eyes hide while the hit face or the speechless face shows.
rot(
  'eyes_vis',
  'par_face',
  [548, 628],
  [
    ['Param33', [0, 1]],
    ['Param35', [0, 1]],
  ],
  (v) => ({ opacity: (1 - v.Param33) * (1 - v.Param35) }),
);

function eye(side, cx, cy, ids, sign, order) {
  const [pupilSize, pupilY, hl1x, hl1y, hl2x, hl2y, socketY, lashAngle] = ids.detail;
  const open = `ParamEye${side}Open`;
  const smile = `ParamEye${side}Smile`;
  const s = side.toLowerCase() === 'r' ? 'r' : 'l';
  const L = (part) => `eye_${s}_${part}`;
  rot(`eye_${s}_socket`, 'eyes_vis', [cx, cy], [[socketY, K3(1)]], (v) => ({ dy: -5 * v[socketY] }));
  const irisAxes = [
    ['ParamEyeBallX', K3(30)],
    ['ParamEyeBallY', K3(30)],
    ...(ids.extra
      ? [
          [ids.extra[0], K3(30)],
          [ids.extra[1], K3(30)],
        ]
      : []),
  ];
  rot(`eye_${s}_ball`, `eye_${s}_socket`, [cx, cy], irisAxes, (v) => ({
    dx: (v.ParamEyeBallX / 30) * 34 + (ids.extra ? (v[ids.extra[0]] / 30) * 8 : 0),
    dy: -(v.ParamEyeBallY / 30) * 24 - (ids.extra ? (v[ids.extra[1]] / 30) * 6 : 0),
  }));
  rot(
    `eye_${s}_pupil`,
    `eye_${s}_ball`,
    [cx, cy + 8],
    [
      [pupilSize, K3(1)],
      [pupilY, K3(1)],
    ],
    (v) => ({ scale: 1 + 0.2 * v[pupilSize], dy: -4 * v[pupilY] }),
  );
  rot(
    `eye_${s}_hl1`,
    `eye_${s}_ball`,
    [cx - sign * 16, cy - 18],
    [
      [hl1x, K3(1)],
      [hl1y, K3(1)],
    ],
    (v) => ({ dx: 5 * v[hl1x], dy: -5 * v[hl1y] }),
  );
  rot(
    `eye_${s}_hl2`,
    `eye_${s}_ball`,
    [cx + sign * 19, cy + 26],
    [
      [hl2x, K3(1)],
      [hl2y, K3(1)],
    ],
    (v) => ({ dx: 4 * v[hl2x], dy: -4 * v[hl2y] }),
  );
  rot(`eye_${s}_lash`, `eye_${s}_socket`, [cx, cy - 30], [[lashAngle, K3(1)]], (v) => ({ angle: sign * 4 * v[lashAngle] }));

  const closedY = cy + 22;
  const openKeys = [open, [0, 0.2, 1]];
  const visible = (v) => ({ opacity: fadeIn(v[open], 0, 0.2) });
  mesh(L('white'), `eye_${s}_socket`, order, {
    grid: [4, 3],
    axes: [openKeys, [smile, [0, 1]]],
    key: (v) => ({
      opacity: fadeIn(v[open], 0, 0.2),
      f: (x, y) => {
        const yy = y > cy ? y - v[smile] * (y - cy) * 0.45 : y;
        return [x, closedY + (yy - closedY) * v[open]];
      },
    }),
  });
  const masks = [L('white')];
  mesh(L('iris'), `eye_${s}_ball`, order + 1, { grid: [2, 2], axes: [openKeys], key: visible, masks });
  mesh(L('pupil'), `eye_${s}_pupil`, order + 2, { grid: [1, 1], axes: [openKeys], key: visible, masks });
  mesh(L('hl1'), `eye_${s}_hl1`, order + 3, { grid: [1, 1], axes: [openKeys], key: visible, masks });
  mesh(L('hl2'), `eye_${s}_hl2`, order + 4, { grid: [1, 1], axes: [openKeys], key: visible, masks });
  mesh(L('lashLow'), `eye_${s}_socket`, order + 5, {
    grid: [2, 1],
    axes: [
      [open, [0, 1]],
      [smile, [0, 1]],
    ],
    key: (v) => ({ opacity: 0.25 + 0.75 * v[open], f: (x, y) => [x, y - (1 - v[open]) * 26 - v[smile] * 12] }),
  });
  mesh(L('lashUp'), `eye_${s}_lash`, order + 6, {
    grid: [6, 1],
    axes: [
      [open, [0, 1]],
      [smile, [0, 1]],
    ],
    key: (v) => ({
      f: (x, y) => {
        const rx = clamp((x - cx) / 74, -1, 1);
        const q = 1 - rx * rx;
        const rest = cy - 56 + 30 * rx * rx;
        const target = (1 - v[smile]) * (cy + 24 + 10 * q) + v[smile] * (cy + 12 - 18 * q);
        return [x, y + (1 - v[open]) * (target - rest) + v[open] * v[smile] * 6];
      },
    }),
  });
}
eye('R', 438, 628, { detail: EYE_DETAIL_R }, 1, 400);
eye('L', 658, 628, { detail: EYE_DETAIL_L, extra: ['Param28', 'Param29'] }, -1, 420);

function browMesh(layer, pivot, ids, sign, order) {
  const d = `rot_${layer}`;
  rot(
    d,
    'par_face',
    pivot,
    [
      [ids.y, K3(1)],
      [ids.x, K3(1)],
      [ids.angle, K3(1)],
    ],
    (v) => ({
      dx: -sign * 8 * v[ids.x],
      dy: -22 * v[ids.y],
      angle: -sign * 16 * v[ids.angle],
    }),
  );
  mesh(layer, d, order, {
    grid: [4, 1],
    axes: [[ids.form, K3(1)]],
    key: (v) => ({
      f: (x, y) => {
        const inner = clamp(sign > 0 ? (x - 362) / 140 : (734 - x) / 140, 0, 1);
        return [x, y - v[ids.form] * 14 * inner * inner + v[ids.form] * 3];
      },
    }),
  });
}
browMesh('brow_r', [432, 525], { y: 'ParamBrowRY', x: 'ParamBrowRX', angle: 'ParamBrowRAngle', form: 'ParamBrowRForm' }, 1, 530);
browMesh('brow_l', [664, 525], { y: 'ParamBrowLY', x: 'ParamBrowLX', angle: 'ParamBrowLAngle', form: 'ParamBrowLForm' }, -1, 531);

mesh('mouth_closed', 'par_face', 460, {
  grid: [4, 1],
  axes: [
    ['ParamMouthForm', K3(1)],
    ['ParamMouthOpenY', [0, 0.15]],
  ],
  key: (v) => ({
    opacity: 1 - fadeIn(v.ParamMouthOpenY, 0, 0.15),
    f: (x, y) => {
      const rx = clamp((x - 548) / 30, -1, 1);
      return [x, y - v.ParamMouthForm * 9 * rx * rx + v.ParamMouthForm * 3];
    },
  }),
});
mesh('mouth_open', 'par_face', 461, {
  grid: [4, 4],
  axes: [
    ['ParamMouthForm', K3(1)],
    ['ParamMouthOpenY', [0, 0.1, 1]],
  ],
  key: (v) => ({
    opacity: fadeIn(v.ParamMouthOpenY, 0, 0.1),
    f: (x, y) => {
      const h = 0.15 + 0.85 * v.ParamMouthOpenY;
      const rx = clamp((x - 548) / 32, -1, 1);
      return [548 + (x - 548) * (1 + 0.15 * v.ParamMouthForm), 762 + (y - 762) * h - v.ParamMouthForm * 8 * rx * rx];
    },
  }),
});
const variant = (layer, param, order) => mesh(layer, 'par_face', order, { grid: [2, 1], axes: [[param, [0, 1]]], key: (v) => ({ opacity: v[param] }) });
variant('face_hit', 'Param33', 470);
variant('face_tears', 'Param34', 471);
variant('face_speechless', 'Param35', 472);
variant('angry_shadow', 'Param32', 480);

// --- Front hair -----------------------------------------------------------------------------------
mesh('bangs_small', 'par_front', 500, { grid: [2, 4], axes: hairAxes('ArtMesh7'), key: strand([552, 394], [540, 570], 0.3, hairIds('ArtMesh7')) });
mesh('front_lock_r', 'par_front', 510, { grid: [2, 6], axes: hairAxes('FrontHair_R'), key: strand([350, 440], [330, 920], 0.3, hairIds('FrontHair_R')) });
mesh('front_lock_l', 'par_front', 511, { grid: [2, 6], axes: hairAxes('FrontHair_L'), key: strand([746, 440], [766, 920], 0.3, hairIds('FrontHair_L')) });
mesh('bangs_large', 'par_front', 520, { grid: [6, 4], axes: hairAxes('ArtMesh8'), key: strand([548, 100], [548, 560], 0.12, hairIds('ArtMesh8')) });

// --- Tablet and the free hand in front --------------------------------------------------------------
mesh('tablet', 'rot_tablet', 600, { grid: [2, 2] });
mesh('hand_l', 'rot_tablet', 610, { grid: [1, 1] });
mesh('arm_r_upper', 'rot_arm_r_upper', 620, { grid: [2, 3] });
mesh('arm_r_fore', 'rot_arm_r_fore', 630, { grid: [2, 2] });
mesh('hand_r', 'rot_hand_r', 640, { grid: [1, 1] });
