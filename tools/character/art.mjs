// The character's art: one SVG fragment per layer, drawn in a 1096 x 1593 art space (y down).
// Each layer names the box that becomes its mesh quad; the atlas packer crops to that box.

export const ART_W = 1096;
export const ART_H = 1593;

const HAIR = '#b7a2e8';
const HAIR_DARK = '#8e76cf';
const HAIR_LINE = '#6d58a8';
const SKIN = '#ffeadf';
const SKIN_SHADE = '#f6cfc2';
const LINE = '#4a3557';
const EYE = '#2fa7a1';

export const DEFS = `
<linearGradient id="gHair" x1="0" y1="0" x2="0" y2="1">
  <stop offset="0" stop-color="#cbbaf3"/><stop offset="1" stop-color="${HAIR}"/></linearGradient>
<linearGradient id="gHairBack" x1="0" y1="0" x2="0" y2="1">
  <stop offset="0" stop-color="${HAIR_DARK}"/><stop offset="1" stop-color="#7c66bf"/></linearGradient>
<radialGradient id="gIris" cx="0.5" cy="0.62" r="0.6">
  <stop offset="0" stop-color="#9af0e0"/><stop offset="0.55" stop-color="${EYE}"/><stop offset="1" stop-color="#1d5f76"/></radialGradient>
<radialGradient id="gBlush" cx="0.5" cy="0.5" r="0.5">
  <stop offset="0" stop-color="#ff8fa3" stop-opacity="0.85"/><stop offset="1" stop-color="#ff8fa3" stop-opacity="0"/></radialGradient>
<linearGradient id="gShadow" x1="0" y1="0" x2="0" y2="1">
  <stop offset="0" stop-color="#3b1f52" stop-opacity="0.55"/><stop offset="1" stop-color="#3b1f52" stop-opacity="0"/></linearGradient>
<linearGradient id="gScreen" x1="0" y1="0" x2="1" y2="1">
  <stop offset="0" stop-color="#bff3ff"/><stop offset="1" stop-color="#7ccbe8"/></linearGradient>
<linearGradient id="gShirt" x1="0" y1="0" x2="0" y2="1">
  <stop offset="0" stop-color="#ffffff"/><stop offset="1" stop-color="#e9e4fb"/></linearGradient>
`;

// Mirror a fragment about the vertical centre line of the art space.
const mirror = (svg) => `<g transform="translate(${ART_W} 0) scale(-1 1)">${svg}</g>`;
const mirrorBox = ([x0, y0, x1, y1]) => [ART_W - x1, y0, ART_W - x0, y1];

function eyeParts(cx, cy) {
  const t = (s) => `<g transform="translate(${cx} ${cy})">${s}</g>`;
  return {
    white: t(`<path d="M -64 -36 Q -20 -78 50 -58 Q 70 -46 64 -30 L 60 40 Q 0 70 -58 42 Z" fill="#ffffff"/>`),
    iris: t(`<ellipse cx="0" cy="4" rx="45" ry="57" fill="url(#gIris)"/>
      <ellipse cx="0" cy="4" rx="45" ry="57" fill="none" stroke="#1b4a5e" stroke-width="4"/>
      <path d="M -38 -20 Q 0 -50 38 -20" fill="none" stroke="#17485a" stroke-width="10" opacity="0.55"/>`),
    pupil: t(`<ellipse cx="0" cy="8" rx="17" ry="25" fill="#16323f"/>`),
    hl1: t(`<ellipse cx="-16" cy="-18" rx="14" ry="18" fill="#ffffff"/>`),
    hl2: t(`<circle cx="19" cy="26" r="7" fill="#ffffff" opacity="0.9"/>`),
    lashUp: t(`<path d="M -74 -22 Q -30 -78 40 -62 Q 66 -56 82 -44 L 86 -52 L 74 -30 Q 40 -54 0 -54 Q -40 -52 -66 -16 Z"
      fill="${LINE}" stroke="${LINE}" stroke-width="5" stroke-linejoin="round"/>`),
    lashLow: t(`<path d="M -40 50 Q 0 64 40 48" fill="none" stroke="${LINE}" stroke-width="4" stroke-linecap="round" opacity="0.8"/>`),
  };
}

const eyeR = eyeParts(438, 628);
const eyeBoxR = {
  white: [366, 562, 510, 702],
  iris: [385, 556, 491, 700],
  pupil: [413, 600, 463, 668],
  hl1: [406, 590, 440, 632],
  hl2: [447, 634, 467, 676],
  lashUp: [356, 556, 530, 624],
  lashLow: [390, 666, 486, 698],
};

const brow = `<path d="M 372 536 Q 420 500 492 516 Q 494 526 488 530 Q 424 518 376 546 Z" fill="${HAIR_LINE}"
  stroke="${HAIR_LINE}" stroke-width="5" stroke-linejoin="round"/>`;

const ear = `
<path d="M 280 262 Q 238 130 292 18 Q 382 70 440 170 Z" fill="url(#gHair)" stroke="${HAIR_LINE}" stroke-width="6" stroke-linejoin="round"/>
<path d="M 300 222 Q 282 136 306 74 Q 364 112 404 170 Z" fill="#ffc3d5"/>
<path d="M 312 200 Q 306 150 318 112" fill="none" stroke="#ffe4ec" stroke-width="6" stroke-linecap="round"/>`;

const frontLock = `<path d="M 318 430 C 296 560 298 750 330 920 C 352 770 366 610 380 450 Z" fill="url(#gHair)"
  stroke="${HAIR_LINE}" stroke-width="5" stroke-linejoin="round"/>`;

const sideHair = `<path d="M 300 372 C 232 520 214 820 256 1060 C 300 910 322 690 346 420 Z" fill="${HAIR_DARK}"
  stroke="${HAIR_LINE}" stroke-width="5" stroke-linejoin="round"/>`;

const upperArm = `<path d="M 204 958 C 150 1046 92 1168 56 1276 Q 92 1344 156 1322 C 190 1210 238 1112 292 1034 Z"
  fill="url(#gShirt)" stroke="#b9addf" stroke-width="6" stroke-linejoin="round"/>`;

export const LAYERS = {
  hair_back: {
    box: [196, 70, 900, 1100],
    svg: `<path d="M 548 80 C 330 80 212 224 220 430 C 228 640 200 880 246 1080 L 850 1080 C 896 880 868 640 876 430
      C 884 224 766 80 548 80 Z" fill="url(#gHairBack)" stroke="${HAIR_LINE}" stroke-width="6"/>`,
  },
  ponytail: {
    box: [770, 270, 1096, 1180],
    svg: `<path d="M 796 300 C 930 310 1016 470 1004 700 C 994 900 1030 1020 964 1160 C 930 1010 880 860 884 700
      C 888 530 852 430 796 372 Z" fill="url(#gHair)" stroke="${HAIR_LINE}" stroke-width="6" stroke-linejoin="round"/>
      <path d="M 930 480 C 960 600 956 760 944 900" fill="none" stroke="#d8cdf7" stroke-width="8" stroke-linecap="round"/>
      <circle cx="812" cy="326" r="34" fill="#ff7d9c" stroke="#d4587a" stroke-width="5"/>`,
  },
  ear_r: { box: [230, 0, 460, 290], svg: ear },
  ear_l: { box: mirrorBox([230, 0, 460, 290]), svg: mirror(ear) },
  side_hair_r: { box: [206, 360, 356, 1072], svg: sideHair },
  side_hair_l: { box: mirrorBox([206, 360, 356, 1072]), svg: mirror(sideHair) },
  body: {
    box: [150, 880, 946, 1593],
    svg: `<path d="M 330 935 C 262 945 212 982 196 1060 L 164 1593 L 932 1593 L 900 1060 C 884 982 834 945 766 935 Z"
      fill="url(#gShirt)" stroke="#b9addf" stroke-width="6" stroke-linejoin="round"/>
      <path d="M 330 930 L 548 1110 L 766 930 L 812 962 L 548 1220 L 284 962 Z" fill="#39407a" stroke="#282c5a" stroke-width="5"
      stroke-linejoin="round"/>
      <path d="M 318 966 L 548 1180 L 778 966" fill="none" stroke="#ffffff" stroke-width="7"/>
      <path d="M 400 1400 Q 548 1440 696 1400" fill="none" stroke="#d6cff0" stroke-width="6"/>`,
  },
  neck: {
    box: [490, 800, 606, 990],
    svg: `<path d="M 504 810 L 504 950 Q 548 984 592 950 L 592 810 Z" fill="${SKIN}"/>
      <path d="M 504 840 Q 548 900 592 840 L 592 880 Q 548 930 504 880 Z" fill="${SKIN_SHADE}"/>`,
  },
  arm_r_upper: { box: [0, 940, 300, 1340], svg: upperArm },
  arm_r_fore: {
    box: [54, 1016, 302, 1352],
    svg: `<path d="M 60 1292 Q 100 1350 152 1322 L 296 1082 Q 262 1022 214 1036 Z" fill="url(#gShirt)" stroke="#b9addf"
      stroke-width="6" stroke-linejoin="round"/>
      <path d="M 206 1050 Q 250 1030 296 1082 L 282 1104 Q 246 1066 196 1074 Z" fill="#39407a"/>`,
  },
  hand_r: {
    box: [196, 940, 320, 1062],
    svg: `<path d="M 212 1010 C 200 966 230 944 258 946 C 300 946 318 978 310 1012 C 302 1046 270 1056 246 1050
      C 226 1046 216 1030 212 1010 Z" fill="${SKIN}" stroke="#d9a999" stroke-width="4"/>
      <path d="M 232 958 Q 236 980 230 996 M 256 950 Q 262 974 256 994 M 282 956 Q 288 978 282 998" fill="none"
      stroke="#d9a999" stroke-width="4" stroke-linecap="round"/>
      <ellipse cx="262" cy="1020" rx="16" ry="12" fill="#ffb3c6"/>`,
  },
  arm_l_upper: { box: mirrorBox([0, 940, 300, 1340]), svg: mirror(upperArm) },
  arm_l_fore: {
    box: [780, 1090, 1060, 1340],
    svg: `<path d="M 1036 1292 Q 1000 1348 946 1324 L 800 1190 Q 820 1130 872 1136 Z" fill="url(#gShirt)" stroke="#b9addf"
      stroke-width="6" stroke-linejoin="round"/>`,
  },
  tablet: {
    box: [716, 840, 970, 1226],
    svg: `<g transform="rotate(-8 842 1032)">
      <rect x="744" y="872" width="196" height="318" rx="22" fill="#3b3f58" stroke="#23263a" stroke-width="5"/>
      <rect x="760" y="892" width="164" height="272" rx="10" fill="url(#gScreen)"/>
      <path d="M 800 990 L 812 956 L 826 982 L 858 982 L 872 956 L 884 990 Q 884 1040 842 1044 Q 800 1040 800 990 Z"
      fill="#ffffff" opacity="0.9"/>
      <circle cx="826" cy="1004" r="5" fill="#3b3f58"/><circle cx="858" cy="1004" r="5" fill="#3b3f58"/>
      <rect x="786" y="1080" width="112" height="12" rx="6" fill="#ffffff" opacity="0.7"/>
      <rect x="786" y="1104" width="80" height="12" rx="6" fill="#ffffff" opacity="0.5"/></g>`,
  },
  hand_l: {
    box: [770, 1110, 900, 1220],
    svg: `<path d="M 786 1150 C 790 1124 822 1118 846 1126 C 876 1136 890 1168 878 1196 C 862 1214 820 1214 800 1198
      C 786 1186 782 1166 786 1150 Z" fill="${SKIN}" stroke="#d9a999" stroke-width="4"/>
      <path d="M 800 1144 Q 830 1140 852 1152 M 798 1166 Q 830 1162 856 1174" fill="none" stroke="#d9a999" stroke-width="4"
      stroke-linecap="round"/>`,
  },
  tie: {
    box: [490, 1040, 606, 1290],
    svg: `<path d="M 528 1060 L 568 1060 L 576 1092 L 548 1104 L 520 1092 Z" fill="#e0485f" stroke="#a8283d" stroke-width="4"/>
      <path d="M 532 1098 L 564 1098 L 590 1240 L 548 1276 L 506 1240 Z" fill="#ef5a70" stroke="#a8283d" stroke-width="4"
      stroke-linejoin="round"/>
      <path d="M 540 1130 L 556 1130 L 562 1200" fill="none" stroke="#ff9aaa" stroke-width="5"/>`,
  },
  face: {
    box: [322, 370, 774, 884],
    svg: `<path d="M 332 520 C 332 384 764 384 764 520 L 764 600 C 764 724 650 846 548 870 C 446 846 332 724 332 600 Z"
      fill="${SKIN}" stroke="#e2b2a3" stroke-width="5"/>
      <path d="M 334 600 Q 348 690 420 780 Q 372 700 360 600 Z" fill="${SKIN_SHADE}" opacity="0.6"/>`,
  },
  nose: { box: [536, 690, 560, 712], svg: `<path d="M 542 700 Q 548 706 554 700" fill="none" stroke="#d9948a" stroke-width="4" stroke-linecap="round"/>` },
  blush: {
    box: [360, 680, 736, 770],
    svg: `<ellipse cx="424" cy="724" rx="60" ry="34" fill="url(#gBlush)"/><ellipse cx="672" cy="724" rx="60" ry="34" fill="url(#gBlush)"/>
      <path d="M 398 716 L 388 736 M 418 716 L 408 736 M 438 716 L 428 736 M 646 716 L 636 736 M 666 716 L 656 736 M 686 716 L 676 736"
      stroke="#f06c88" stroke-width="4" stroke-linecap="round"/>`,
  },
  angry_shadow: {
    box: [330, 420, 766, 640],
    svg: `<path d="M 340 520 C 340 420 756 420 756 520 L 756 620 L 340 620 Z" fill="url(#gShadow)"/>
      <g transform="translate(700 470)" stroke="#e0304e" stroke-width="8" fill="none" stroke-linecap="round">
      <path d="M -22 -8 Q -8 -8 -8 -22"/><path d="M 8 -22 Q 8 -8 22 -8"/><path d="M 22 8 Q 8 8 8 22"/><path d="M -8 22 Q -8 8 -22 8"/></g>`,
  },
  brow_r: { box: [362, 494, 502, 556], svg: brow },
  brow_l: { box: mirrorBox([362, 494, 502, 556]), svg: mirror(brow) },
  mouth_open: {
    box: [512, 750, 584, 822],
    svg: `<path d="M 518 766 Q 548 758 578 766 Q 574 808 548 816 Q 522 808 518 766 Z" fill="#8a2f45" stroke="${LINE}" stroke-width="4"
      stroke-linejoin="round"/><path d="M 530 802 Q 548 786 566 802 Q 558 812 548 813 Q 538 812 530 802 Z" fill="#ff8fa6"/>`,
  },
  mouth_closed: {
    box: [510, 756, 586, 792],
    svg: `<path d="M 518 770 Q 533 786 548 772 Q 563 786 578 770" fill="none" stroke="#7a3b4a" stroke-width="5" stroke-linecap="round"
      stroke-linejoin="round"/>`,
  },
  face_hit: {
    box: [380, 570, 716, 690],
    svg: `<g fill="none" stroke="${LINE}" stroke-width="11" stroke-linecap="round" stroke-linejoin="round">
      <path d="M 400 592 L 472 628 L 400 664"/><path d="M 696 592 L 624 628 L 696 664"/></g>
      <path d="M 392 580 L 380 574 M 704 580 L 716 574" stroke="${LINE}" stroke-width="5" stroke-linecap="round"/>`,
  },
  face_tears: {
    box: [380, 660, 716, 830],
    svg: `<g fill="#8fd3ff" stroke="#4aa3e0" stroke-width="4" opacity="0.95">
      <path d="M 410 676 Q 396 740 404 800 Q 418 812 426 798 Q 430 740 426 676 Z"/>
      <path d="M 670 676 Q 666 740 670 798 Q 678 812 692 800 Q 700 740 686 676 Z"/></g>
      <ellipse cx="438" cy="680" rx="40" ry="10" fill="#bfe6ff" opacity="0.9"/><ellipse cx="658" cy="680" rx="40" ry="10" fill="#bfe6ff" opacity="0.9"/>`,
  },
  face_speechless: {
    box: [380, 460, 790, 690],
    svg: `<g stroke="${LINE}" stroke-width="10" stroke-linecap="round"><path d="M 400 628 L 476 628"/><path d="M 620 628 L 696 628"/></g>
      <path d="M 752 480 Q 774 520 770 546 Q 764 566 746 566 Q 728 562 728 542 Q 730 516 752 480 Z" fill="#a9ddff" stroke="#4aa3e0" stroke-width="4"/>
      <g stroke="#7b6a9a" stroke-width="5" stroke-linecap="round" opacity="0.7"><path d="M 420 470 L 420 530"/><path d="M 450 464 L 450 540"/><path d="M 480 470 L 480 526"/></g>`,
  },
  bangs_small: {
    box: [500, 380, 600, 580],
    svg: `<path d="M 514 394 Q 550 470 534 570 Q 566 500 590 410 Z" fill="url(#gHair)" stroke="${HAIR_LINE}" stroke-width="5" stroke-linejoin="round"/>`,
  },
  front_lock_r: { box: [288, 420, 392, 930], svg: frontLock },
  front_lock_l: { box: mirrorBox([288, 420, 392, 930]), svg: mirror(frontLock) },
  bangs_large: {
    box: [282, 90, 814, 566],
    svg: `<path d="M 300 500 C 284 236 410 100 548 100 C 686 100 812 236 796 500 L 770 456 L 742 550 L 706 462 L 668 530 L 628 468
      L 592 540 L 548 470 L 504 540 L 468 468 L 428 530 L 390 462 L 354 550 L 326 456 Z" fill="url(#gHair)" stroke="${HAIR_LINE}"
      stroke-width="6" stroke-linejoin="round"/>
      <path d="M 380 236 Q 548 170 716 236" fill="none" stroke="#e6ddff" stroke-width="12" stroke-linecap="round" opacity="0.8"/>`,
  },
};

for (const [part, box] of Object.entries(eyeBoxR)) {
  LAYERS[`eye_r_${part}`] = { box, svg: eyeR[part] };
  LAYERS[`eye_l_${part}`] = { box: mirrorBox(box), svg: mirror(eyeR[part]) };
}

// Layers drawn for the application icon, back to front.
export const ICON_LAYERS = [
  'hair_back',
  'ponytail',
  'ear_r',
  'ear_l',
  'side_hair_r',
  'side_hair_l',
  'neck',
  'face',
  'blush',
  'eye_r_white',
  'eye_r_iris',
  'eye_r_pupil',
  'eye_r_hl1',
  'eye_r_hl2',
  'eye_r_lashUp',
  'eye_r_lashLow',
  'eye_l_white',
  'eye_l_iris',
  'eye_l_pupil',
  'eye_l_hl1',
  'eye_l_hl2',
  'eye_l_lashUp',
  'eye_l_lashLow',
  'brow_r',
  'brow_l',
  'nose',
  'mouth_closed',
  'bangs_small',
  'front_lock_r',
  'front_lock_l',
  'bangs_large',
];
