"""Compares two runs of tests/boxfield_probe.cpp (the desktop's physics and
the browser's): where they part, why, and how far apart the boxes end up,
in world units and in pixels of a 1920x1080 screen.

The physics must be the same computation: bit for bit the same until a box
is made whose first rotation differs in its last bits (the sine and cosine
of its angle, which the two C libraries may round differently), and there
only in that rotation. Exits non-zero when not.

usage: python3 boxfield_compare.py DESKTOP.txt BROWSER.txt
"""
import math
import sys

GREET_FIRST, GREET_INTERVAL = 181, 46  # the frame a box is dropped: 181 + 46 * index
LAST_ORBIT_FRAME = 1560                # the camera swings away after it
LAST_BITS = 1e-14                      # what differing last bits can make of a rotation's entry


def load(path):
    lengths, frames = {}, {}
    with open(path) as lines:
        for line in lines:
            f = line.split()
            if f[0] == "box":
                lengths[int(f[1])] = [float.fromhex(v) for v in f[2:5]]
            elif f[0] == "frame":
                frames[(int(f[1]), int(f[2]))] = (line, [float.fromhex(v) for v in f[3:15]])
    return lengths, frames


def created(box):
    return GREET_FIRST + GREET_INTERVAL * box


def corners(lengths, values):
    p, r = values[0:3], values[3:12]
    hx, hy, hz = (l / 2 for l in lengths)
    for sx in (-hx, hx):
        for sy in (-hy, hy):
            for sz in (-hz, hz):
                yield [p[i] + r[3 * i] * sx + r[3 * i + 1] * sy + r[3 * i + 2] * sz for i in range(3)]


def depth(frame, point):
    """A point's depth before the greetings' camera while it orbits: pitched
    down 35 degrees, 8 units back, turning 0.25 degrees a frame."""
    spin, pitch = math.radians(0.25 * frame), math.radians(35)
    x, y, z = point
    x, z = x * math.cos(spin) + z * math.sin(spin), -x * math.sin(spin) + z * math.cos(spin)
    y, z = y * math.cos(pitch) - z * math.sin(pitch), y * math.sin(pitch) + z * math.cos(pitch)
    return 8 - z


def main(desktop_path, browser_path):
    lengths, a = load(desktop_path)
    lengths_b, b = load(browser_path)
    if set(a) != set(b) or not a:
        return "the two runs did not step the same boxes and frames"
    if lengths != lengths_b:
        return "the boxes' sizes differ: the random draws are not the same"

    first, worst, worst_frame, nearest = None, 0.0, 0, math.inf
    drift_by_frame, turned_apart = {}, []
    for key in sorted(a):
        frame, box = key
        line_a, values_a = a[key]
        line_b, values_b = b[key]
        if line_a != line_b and first is None:
            first = key
        if frame == created(box) and values_a[3:] != values_b[3:]:
            turned_apart.append((box, max(abs(x - y) for x, y in zip(values_a[3:], values_b[3:]))))
        drift = max(math.dist(p, q) for p, q in zip(corners(lengths[box], values_a), corners(lengths[box], values_b)))
        if drift > worst:
            worst, worst_frame = drift, frame
        if frame <= LAST_ORBIT_FRAME:
            nearest = min(nearest, min(depth(frame, p) for p in corners(lengths[box], values_a)))
        drift_by_frame[frame] = max(drift_by_frame.get(frame, 0.0), drift)

    # 1080 rows for the 40-degree view: rows per unit where a box comes nearest.
    pixels_per_unit = 1080 / (2 * math.tan(math.radians(20)) * nearest)
    last = max(frame for frame, _ in a)
    print("frames compared: %d, boxes: %d, values: %d" % (last, len(lengths), 12 * len(a)))
    print("boxes made with a rotation that differs: %s"
          % (", ".join("%d (by %.2g)" % t for t in turned_apart) or "none"))
    if first:
        print("bit for bit the same up to frame %d (world step %d); box %d differs in frame %d"
              % (first[0] - 1, 2 * (first[0] - 1), first[1], first[0]))
    else:
        print("bit for bit the same throughout")
    for frame in (600, 800, 1000, 1200, 1400, 1500, 1540, 1560, 1580, 1600, last):
        d = drift_by_frame.get(frame, 0.0)
        print("frame %4d: largest corner drift %.3g units, %.3g px" % (frame, d, d * pixels_per_unit))
    print("largest: %.3g units in frame %d; where a box comes nearest (%.2f units before the camera) a unit"
          " is %.0f px of a 1920x1080 screen, so at most %.3g px"
          % (worst, worst_frame, nearest, pixels_per_unit, worst * pixels_per_unit))

    if first:
        frame, box = first
        if frame != created(box) or a[first][1][:3] != b[first][1][:3] or not turned_apart or turned_apart[0][0] != box:
            return "the runs part in frame %d, box %d, before any box is made with a differing rotation" % first
        if max(t[1] for t in turned_apart) > LAST_BITS:
            return "a box's first rotation differs by more than its last bits"
    return None


if __name__ == "__main__":
    error = main(sys.argv[1], sys.argv[2])
    if error:
        sys.exit(error)
