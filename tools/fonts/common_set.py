"""The code points of the common subset fonts: printable ASCII, GB 2312 and a
few punctuation and half-width blocks that Chinese text around the app uses,
and how they are cut into slices."""

EXTRA_RANGES = [
    (0x2002, 0x2003), (0x2010, 0x2014), (0x201A, 0x201A), (0x201E, 0x201E),
    (0x2020, 0x2022), (0x2025, 0x2025), (0x2027, 0x2027), (0x2035, 0x2035),
    (0x2039, 0x203A), (0x203C, 0x203C), (0x2042, 0x2042), (0x2047, 0x2049),
    (0x2051, 0x2051), (0x220B, 0x220B), (0x2245, 0x2245), (0x3004, 0x3004),
    (0x3006, 0x3007), (0x3012, 0x3012), (0x3018, 0x303F), (0xFF5F, 0xFF9F),
    (0xFFA1, 0xFFBE), (0xFFC2, 0xFFC7), (0xFFCA, 0xFFCF), (0xFFD2, 0xFFD7),
    (0xFFDA, 0xFFDC), (0xFFE2, 0xFFE2), (0xFFE4, 0xFFE4), (0xFFE6, 0xFFE6),
    (0xFFE8, 0xFFEE),
]

EXPECTED_SIZE = 7735

# GB 2312 rows by lead byte: symbols, then the 3,755 common ideographs of level
# 1 and the 3,008 rarer ones of level 2, each level ordered by pinyin.
ALL_LEADS = range(0xA1, 0xF8)
LEVEL_1_LEADS = range(0xB0, 0xD8)
LEVEL_2_LEADS = range(0xD8, 0xF8)
LEVEL_1_SLICES = 8
LEVEL_2_SLICES = 4
# Greek starts here; below it the set holds ASCII, pinyin letters and a few signs.
LATIN_END = 0x370


def gb2312_chars(leads):
    """The code points of the GB 2312 rows with these lead bytes, in GB 2312 order."""
    chars = []
    for lead in leads:
        for trail in range(0xA1, 0xFF):
            try:
                char = bytes([lead, trail]).decode("gb2312")
            except UnicodeDecodeError:
                continue
            chars.append(ord(char))
    return chars


def gb2312_code_points():
    return set(gb2312_chars(ALL_LEADS))


def common_code_points():
    points = set(range(0x20, 0x7F)) | gb2312_code_points()
    for first, last in EXTRA_RANGES:
        points.update(range(first, last + 1))
    if len(points) != EXPECTED_SIZE:
        raise SystemExit(f"common set has {len(points)} code points, expected {EXPECTED_SIZE}")
    return points


def equal_runs(points, count):
    """points cut in order into count runs whose sizes differ by at most one."""
    return [points[i * len(points) // count:(i + 1) * len(points) // count] for i in range(count)]


def common_slices():
    """The common set as (name, code points) slices, each its own file.

    A browser loads a face with a unicode-range only once the text it lays out
    has one of its characters, and holds the whole decoded file from then on.
    So English text and the product name load only the small Latin slice, and
    Chinese text the symbols and the ideograph slices its characters fall in:
    level 1 in eight runs, the rare level 2 in four, both in GB 2312 order.
    """
    points = common_code_points()
    level_1, level_2 = gb2312_chars(LEVEL_1_LEADS), gb2312_chars(LEVEL_2_LEADS)
    others = points - set(level_1) - set(level_2)
    slices = [
        ("latin", {p for p in others if p < LATIN_END}),
        ("symbols", {p for p in others if p >= LATIN_END}),
    ]
    slices += [(f"hanzi1-{i}", set(run)) for i, run in enumerate(equal_runs(level_1, LEVEL_1_SLICES), 1)]
    slices += [(f"hanzi2-{i}", set(run)) for i, run in enumerate(equal_runs(level_2, LEVEL_2_SLICES), 1)]
    covered = set().union(*(run for _, run in slices))
    if covered != points or sum(len(run) for _, run in slices) != len(points):
        raise SystemExit("the slices do not cut the common set into disjoint parts")
    return slices


def unicode_range(points):
    """CSS unicode-range text: runs of consecutive code points as U+A-B."""
    runs = []
    ordered = sorted(points)
    start = prev = ordered[0]
    for point in ordered[1:]:
        if point == prev + 1:
            prev = point
            continue
        runs.append((start, prev))
        start = prev = point
    runs.append((start, prev))
    return ", ".join(f"U+{a:X}" if a == b else f"U+{a:X}-{b:X}" for a, b in runs)
