"""The code points of the common subset font: printable ASCII, GB 2312 and a
few punctuation and half-width blocks that Chinese text around the app uses."""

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


def gb2312_code_points():
    points = set()
    for lead in range(0xA1, 0xF8):
        for trail in range(0xA1, 0xFF):
            try:
                char = bytes([lead, trail]).decode("gb2312")
            except UnicodeDecodeError:
                continue
            points.add(ord(char))
    return points


def common_code_points():
    points = set(range(0x20, 0x7F)) | gb2312_code_points()
    for first, last in EXTRA_RANGES:
        points.update(range(first, last + 1))
    if len(points) != EXPECTED_SIZE:
        raise SystemExit(f"common set has {len(points)} code points, expected {EXPECTED_SIZE}")
    return points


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
