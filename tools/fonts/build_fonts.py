"""Builds the "Nuvel Serif" files from the static Noto Serif SC instances: the
full variable font and the slices of its common subset.

The registries carry Noto Serif SC 2.003 only as eight static TrueType
instances (weights 200 to 900). They are interpolation-compatible, and every
intermediate weight is the 200/900 pair blended at a fixed ratio, so a
two-master variable font with an avar curve fitted to those ratios reproduces
all eight instances to within rounding.

usage: build_fonts.py SOURCE_DIR OUT_FONT_DIR OUT_CSS
       build_fonts.py --subsets-only OUT_FONT_DIR OUT_CSS
         (rebuilds the slices from the full font already in OUT_FONT_DIR)
"""

import random
import sys
from pathlib import Path

import numpy as np
from fontTools import subset
from fontTools.designspaceLib import AxisDescriptor, DesignSpaceDocument, InstanceDescriptor, SourceDescriptor
from fontTools.otlLib.builder import buildStatTable
from fontTools.ttLib import TTFont
from fontTools.varLib import build as build_variable

from common_set import common_slices, unicode_range

WEIGHTS = {
    200: "ExtraLight", 300: "Light", 400: "Regular", 500: "Medium",
    600: "SemiBold", 700: "Bold", 800: "ExtraBold", 900: "Black",
}
FAMILY = "Noto Serif SC"
FULL_NAME = "NotoSerifSC-var.ttf"
COMMON_STEM = "NotoSerifSC-common"


def instance_path(source, weight):
    style = f"{weight}{WEIGHTS[weight]}"
    return source / style / f"NotoSerifSC_{style}.ttf"


def glyph_points(font, names):
    glyf = font["glyf"]
    return [np.array(glyf[n].getCoordinates(glyf)[0], dtype=float) for n in names]


def fit_blend_ratios(source):
    """Per weight, the t for which light + t * (black - light) best matches the instance."""
    light = TTFont(instance_path(source, 200))
    black = TTFont(instance_path(source, 900))
    names = [n for n in light.getGlyphOrder() if light["glyf"][n].numberOfContours > 0]
    random.Random(7).shuffle(names)
    names = names[:2000]
    a, c = glyph_points(light, names), glyph_points(black, names)
    ratios = {200: 0.0, 900: 1.0}
    for weight in (300, 400, 500, 600, 700, 800):
        b = glyph_points(TTFont(instance_path(source, weight)), names)
        num = sum(((bi - ai) * (ci - ai)).sum() for ai, bi, ci in zip(a, b, c))
        den = sum(((ci - ai) ** 2).sum() for ai, ci in zip(a, c))
        ratios[weight] = float(num / den)
        worst = max(np.abs(ai + ratios[weight] * (ci - ai) - bi).max() for ai, bi, ci in zip(a, b, c) if len(ai))
        if worst > 2.0:
            raise SystemExit(f"weight {weight} is not a blend of 200 and 900 (error {worst:.2f} units)")
        print(f"weight {weight}: ratio {ratios[weight]:.4f}, worst error {worst:.2f} units")
    return ratios


def design_space(source, ratios):
    doc = DesignSpaceDocument()
    axis = AxisDescriptor()
    axis.tag, axis.name = "wght", "Weight"
    axis.minimum, axis.default, axis.maximum = 200, 200, 900
    # Design coordinates run 200..900 linearly in the blend ratio.
    axis.map = [(w, round(200 + 700 * t, 2)) for w, t in sorted(ratios.items())]
    doc.addAxis(axis)
    for weight in (200, 900):
        src = SourceDescriptor()
        src.path = str(instance_path(source, weight))
        src.location = {"Weight": weight}
        src.familyName, src.styleName = FAMILY, WEIGHTS[weight]
        doc.addSource(src)
    for weight, style in WEIGHTS.items():
        inst = InstanceDescriptor()
        inst.familyName, inst.styleName = FAMILY, style
        inst.location = {"Weight": round(200 + 700 * ratios[weight], 2)}
        doc.addInstance(inst)
    return doc


def set_names(font):
    name = font["name"]
    for record in list(name.names):
        if record.nameID in (1, 2, 3, 4, 6, 16, 17, 25):
            name.removeNames(nameID=record.nameID)
    name.setName(FAMILY, 1, 3, 1, 0x409)
    name.setName("Regular", 2, 3, 1, 0x409)
    name.setName("2.003;GOOG;NotoSerifSC-VF", 3, 3, 1, 0x409)
    name.setName(FAMILY, 4, 3, 1, 0x409)
    name.setName("NotoSerifSC", 6, 3, 1, 0x409)
    name.setName("NotoSerifSC", 25, 3, 1, 0x409)


def build_full(source, out_dir):
    ratios = fit_blend_ratios(source)
    # varLib cannot merge the masters' baseline tables, whose values differ by
    # weight; the variable font goes without one (browsers lay out text
    # without it).
    font = build_variable(design_space(source, ratios), exclude=["BASE"], optimize=True)[0]
    if "BASE" in font:
        del font["BASE"]
    set_names(font)
    buildStatTable(font, [{
        "tag": "wght", "name": "Weight",
        "values": [{"value": w, "name": s, **({"flags": 2} if w == 400 else {})} for w, s in WEIGHTS.items()],
    }])
    font["OS/2"].usWeightClass = 200
    path = out_dir / FULL_NAME
    font.save(path)
    return path


def slice_file(name):
    return f"{COMMON_STEM}-{name}.woff2"


def build_slice(full_path, points, path):
    options = subset.Options()
    options.flavor = "woff2"
    options.layout_features = ["*"]
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.notdef_outline = True
    # The subset keeps the full font's timestamp, so rebuilds stay byte-identical.
    font = TTFont(full_path, recalcTimestamp=False)
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=points)
    subsetter.subset(font)
    stray = set(font.getBestCmap()) ^ points
    if stray:
        raise SystemExit(f"{path.name}: cmap and slice differ at {len(stray)} code points, e.g. U+{min(stray):X}")
    font.flavor = "woff2"
    font.save(path)


def build_slices(full_path, out_dir):
    """Writes one WOFF2 file per slice of the common set, replacing any earlier slicing's files."""
    for old in out_dir.glob(f"{COMMON_STEM}*.woff2"):
        old.unlink()
    slices = common_slices()
    for name, points in slices:
        build_slice(full_path, points, out_dir / slice_file(name))
    return slices


def font_face(url, font_format, unicode_range_text=None):
    lines = [
        "@font-face {",
        "  font-family: \"Nuvel Serif\";",
        f"  src: url(\"{url}\") format(\"{font_format}\");",
        "  font-weight: 100 900;",
        "  font-style: normal;",
        "  font-display: swap;",
    ]
    if unicode_range_text:
        lines.append(f"  unicode-range: {unicode_range_text};")
    return "\n".join(lines + ["}\n"])


def write_css(css_path, slices):
    # The full font comes first: a later face takes precedence for the
    # characters of its range, so the full font serves only the others.
    faces = [font_face(f"/fonts/{FULL_NAME}", "truetype-variations")]
    for name, points in slices:
        faces.append(font_face(f"/fonts/{slice_file(name)}", "woff2-variations", unicode_range(points)))
    css_path.write_text(
        "/* Generated by tools/fonts/build_fonts.py: do not edit. */\n" + "".join(faces),
        encoding="utf-8",
    )


def main():
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    out_dir, css_path = Path(sys.argv[2]), Path(sys.argv[3])
    if sys.argv[1] == "--subsets-only":
        full = out_dir / FULL_NAME
    else:
        source = Path(sys.argv[1])
        out_dir.mkdir(parents=True, exist_ok=True)
        full = build_full(source, out_dir)
        (out_dir / "OFL.txt").write_bytes((source / "LICENSE_FONT").read_bytes())
    slices = build_slices(full, out_dir)
    write_css(css_path, slices)
    for path in [full] + [out_dir / slice_file(name) for name, _ in slices]:
        print(f"{path.name}: {path.stat().st_size} bytes")


if __name__ == "__main__":
    main()
