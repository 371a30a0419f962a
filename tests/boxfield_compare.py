"""Compares two runs of tests/boxfield_probe.cpp (the desktop's physics and
the browser's): where they part, why, and how far apart the boxes end up,
in world units and in pixels of a 1920x1080 screen.

The physics must be the same computation: bit for bit the same until a box
is made whose first rotation differs in its last bits (the sine and cosine
of its angle, which the two C libraries may round differently), and there
only in that rotation. And what follows from those last bits must not move
a box on the screen by a pixel of a 1920x1080 screen. Exits non-zero when
not.

usage: python3 boxfield_compare.py DESKTOP.txt BROWSER.txt
"""
import math
import sys

GREET_FIRST, GREET_INTERVAL = 181, 46  # the frame a box is dropped: 181 + 46 * index
LAST_ORBIT_FRAME = 1560                # the camera swings away after it
LAST_BITS = 1e-14                      # what differing last bits can make of a rotation's entry
# A still can show a box moved by a pixel of a 1920x1080 screen. Measured
# with Debian 12's glibc and emscripten 3.1.6: at most 0.33 px, in frame
# 1577, as the camera pulls back; the boxes that drift further have left
# the view by then.
VISIBLE = 1.0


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


def eye(frame, point):
    """A point in the eye coordinates of the greetings' camera in that
    frame: orbiting 0.25 degrees a frame, pitched down 35 degrees, 8 units
    back; from frame 1561 it pulls back 0.09 units and swings 0.4 degrees
    (about y, and three times that about x) a frame."""
    end = max(0, frame - LAST_ORBIT_FRAME)
    distance, tilt = 8 + 0.09 * end, 0.4 * end

    def turn(p, axis, degrees):
        x, y, z = p
        c, s = math.cos(math.radians(degrees)), math.sin(math.radians(degrees))
        return (c * x + s * z, y, -s * x + c * z) if axis == "y" else (x, c * y - s * z, s * y + c * z)

    p = turn(turn(point, "y", 0.25 * frame), "x", 35)
    p = (p[0], p[1], p[2] - distance)
    return turn(turn(p, "y", -tilt), "x", -3 * tilt)


def pixels_per_unit(frame, points):
    """Rows of the 1080-row picture (40 degrees high, 4:3) that a unit spans
    at the nearest of the points, or of their mirror images under the
    floor, that is on the screen; 0 when none is."""
    half_height = math.tan(math.radians(20))
    nearest = math.inf
    for x, y, z in points:
        for mirrored in ((x, y, z), (x, -y, z)):
            ex, ey, ez = eye(frame, mirrored)
            depth = -ez
            if depth >= 1 and abs(ey) <= depth * half_height and abs(ex) <= depth * half_height * 4 / 3:
                nearest = min(nearest, depth)
    return 0.0 if nearest == math.inf else 1080 / (2 * half_height * nearest)


def main(desktop_path, browser_path):
    lengths, a = load(desktop_path)
    lengths_b, b = load(browser_path)
    if set(a) != set(b) or not a:
        return "the two runs did not step the same boxes and frames"
    if lengths != lengths_b:
        return "the boxes' sizes differ: the random draws are not the same"

    first, worst, worst_pixels = None, (0.0, 0), (0.0, 0)
    drift_by_frame, turned_apart = {}, []
    for key in sorted(a):
        frame, box = key
        line_a, values_a = a[key]
        line_b, values_b = b[key]
        if line_a != line_b and first is None:
            first = key
        if frame == created(box) and values_a[3:] != values_b[3:]:
            turned_apart.append((box, max(abs(x - y) for x, y in zip(values_a[3:], values_b[3:]))))
        corners_a = list(corners(lengths[box], values_a))
        drift = max(math.dist(p, q) for p, q in zip(corners_a, corners(lengths[box], values_b)))
        pixels = drift * pixels_per_unit(frame, corners_a) if drift else 0.0
        worst = max(worst, (drift, frame))
        worst_pixels = max(worst_pixels, (pixels, frame))
        units, most = drift_by_frame.get(frame, (0.0, 0.0))
        drift_by_frame[frame] = (max(units, drift), max(most, pixels))

    last = max(frame for frame, _ in a)
    print("frames compared: %d, boxes: %d, values: %d" % (last, len(lengths), 12 * len(a)))
    print("boxes made with a rotation that differs: %s"
          % (", ".join("%d (by %.2g)" % t for t in turned_apart) or "none"))
    if first:
        print("bit for bit the same up to frame %d (world step %d); box %d differs in frame %d"
              % (first[0] - 1, 2 * (first[0] - 1), first[1], first[0]))
    else:
        print("bit for bit the same throughout")
    for frame in (600, 800, 1000, 1200, 1400, 1500, 1540, 1560, 1580, 1600, 1620, last):
        units, pixels = drift_by_frame.get(frame, (0.0, 0.0))
        print("frame %4d: largest corner drift %.3g units, %.3g px of a 1920x1080 screen" % (frame, units, pixels))
    print("largest: %.3g units (frame %d); on the screen %.3g px (frame %d)"
          % (worst[0], worst[1], worst_pixels[0], worst_pixels[1]))

    if first:
        frame, box = first
        if frame != created(box) or a[first][1][:3] != b[first][1][:3] or not turned_apart or turned_apart[0][0] != box:
            return "the runs part in frame %d, box %d, before any box is made with a differing rotation" % first
        if max(t[1] for t in turned_apart) > LAST_BITS:
            return "a box's first rotation differs by more than its last bits"
    if worst_pixels[0] >= VISIBLE:
        return "the piles drift %.3g px apart on the screen in frame %d" % worst_pixels
    return None


if __name__ == "__main__":
    error = main(sys.argv[1], sys.argv[2])
    if error:
        sys.exit(error)
