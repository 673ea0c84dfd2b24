#!/usr/bin/env python3
"""Writes site.json next to this script: the simulated office of the examples.

A single 60 x 40 m floor (site coordinates in metres from the lower-left
corner, y up):

- concrete facade with the main entrance in the south wall, and a concrete
  core in the middle (stairs, two lifts, two toilets);
- a corridor along each facade band: cellular offices and meeting rooms along
  the north and south facades, their front walls of drywall (glass for two
  meeting rooms), each with a 0.9 m door;
- an open-plan area west of the core with a print room and a quiet room, and
  one north-east; the lift lobby north of the core, reception and lobby
  south of it;
- a kitchen with a microwave oven, two meeting rooms and a short corridor
  along the east facade south of the east open-plan area.

Walls are the room outlines cut open at the doors. The walk first covers
corridors, open areas and the larger rooms continuously (about 700 m, some
1,400 samples at 1 m/s and one sample every 0.5 s), passing under every
access point, then visits the offices point by point.

The script checks what the simulation's tests and a surveyor's realism
expect (access points at least 2 m from any wall and at most 1 m from the
continuous walk, clicks clear of walls, continuous legs through doorways
only) and fails before writing anything otherwise. Its output is
deterministic: run it again after a change and commit both files.
"""

import cmath
import math
import os
import sys

WIDTH_M = 60.0
HEIGHT_M = 40.0
DOOR_M = 0.9
ENTRANCE_M = 1.8

SOUTH_FRONT_Y = 8.0       # front walls of the south rooms
SOUTH_CORRIDOR_Y = 9.2    # centre line of the south corridor
EAST_BLOCK_Y = 10.4       # south walls of the kitchen and the east meeting rooms
EAST_BLOCK_TOP_Y = 18.0
NORTH_CORRIDOR_Y = 30.8   # centre line of the north corridor
NORTH_FRONT_Y = 32.0      # front walls of the north rooms

# --- Wall materials
#
# Losses from the electrical properties of ITU-R P.2040-1 (2015), Table 3:
# relative permittivity a * f^b and conductivity c * f^d S/m, f in GHz. A
# wall is a slab at normal incidence; its loss is that of the power passing
# both faces and the material, with the reflections inside it added as
# powers (their phases average out over a 20 MHz channel and over the
# angles of a real floor), at the middle of each band.
ITU_P2040 = {
    "concrete": (5.31, 0.0, 0.0326, 0.8095),
    "plasterboard": (2.94, 0.0, 0.0116, 0.7076),
    "glass": (6.27, 0.0, 0.0043, 1.1925),
}
BAND_CENTRES_GHZ = (2.437, 5.5)


def slab_loss_db(material, thickness_m, frequency_ghz):
    a, b, c, d = ITU_P2040[material]
    permittivity = complex(a * frequency_ghz ** b, -17.98 * c * frequency_ghz ** d / frequency_ghz)
    index = cmath.sqrt(permittivity)
    reflected = abs((1 - index) / (1 + index)) ** 2
    wavelength_m = 0.299792458 / frequency_ghz
    through = math.exp(-4 * math.pi * abs(index.imag) * thickness_m / wavelength_m)
    transmitted = (1 - reflected) ** 2 * through / (1 - (reflected * through) ** 2)
    return -10 * math.log10(transmitted)


def material(layers, thickness_mm):
    """A wall of layers (material, thickness in m), drawn `thickness_mm` thick;
    the layers' losses add (they are apart, as a partition's two boards are)."""
    loss24, loss5 = (round(sum(slab_loss_db(m, t, f) for m, t in layers), 1) for f in BAND_CENTRES_GHZ)
    return {"attenuationDb": loss24, "attenuation5GHzDb": loss5, "thicknessMm": thickness_mm}


MATERIALS = {
    "concrete": material([("concrete", 0.25)], 250),                              # facade and core
    "drywall": material([("plasterboard", 0.0125), ("plasterboard", 0.0125)], 100),  # stud partition
    "glass": material([("glass", 0.012)], 20),                                    # meeting-room fronts
}

walls = []


def wall(x0, y0, x1, y1, material, doors=(), door_m=DOOR_M):
    """An axis-parallel wall, left open at each door; a door is given by the
    coordinate of its centre along the wall (x for a horizontal wall, y for a
    vertical one)."""
    assert x0 == x1 or y0 == y1, "walls run along the axes"
    horizontal = y0 == y1
    start, end = (x0, x1) if horizontal else (y0, y1)
    if start > end:
        start, end = end, start
    cuts = sorted((centre - door_m / 2, centre + door_m / 2) for centre in doors)
    pieces = []
    at = start
    for low, high in cuts:
        assert start < low and high < end, f"door at {low}..{high} outside wall {start}..{end}"
        pieces.append((at, low))
        at = high
    pieces.append((at, end))
    for a, b in pieces:
        if horizontal:
            walls.append(((a, y0), (b, y0), material))
        else:
            walls.append(((x0, a), (x0, b), material))


# --- Facade and entrance
wall(0, 0, WIDTH_M, 0, "concrete", doors=[30.0], door_m=ENTRANCE_M)
wall(WIDTH_M, 0, WIDTH_M, HEIGHT_M, "concrete")
wall(0, HEIGHT_M, WIDTH_M, HEIGHT_M, "concrete")
wall(0, 0, 0, HEIGHT_M, "concrete")

# --- North band: (west edge, east edge, front material, door centre)
NORTH_ROOMS = [
    (0, 6, "drywall", 4.5),     # office
    (6, 12, "drywall", 10.5),   # office
    (12, 20, "drywall", 16.0),  # meeting room
    (20, 26, "drywall", 24.5),  # office
    (26, 34, "drywall", 30.0),  # boardroom
    (34, 40, "drywall", 35.5),  # office
    (40, 48, "glass", 44.0),    # meeting room
    (48, 54, "drywall", 52.5),  # office
    (54, 60, "drywall", 55.5),  # office
]
for west, east, material, door in NORTH_ROOMS:
    wall(west, NORTH_FRONT_Y, east, NORTH_FRONT_Y, material, doors=[door])
    if east < WIDTH_M:
        wall(east, NORTH_FRONT_Y, east, HEIGHT_M, "drywall")

# --- South band; the reception (26 to 34) opens onto the lobby.
SOUTH_ROOMS = [
    (0, 6, "drywall", 4.5),     # office
    (6, 12, "drywall", 10.5),   # office
    (12, 20, "glass", 16.0),    # meeting room
    (20, 26, "drywall", 24.5),  # office
    (26, 34, None, None),       # reception
    (34, 40, "drywall", 35.5),  # office
    (40, 46, "drywall", 41.5),  # office
    (46, 54, "drywall", 50.0),  # meeting room
    (54, 60, "drywall", 55.5),  # office
]
for west, east, material, door in SOUTH_ROOMS:
    if material is not None:
        wall(west, SOUTH_FRONT_Y, east, SOUTH_FRONT_Y, material, doors=[door])
    if east < WIDTH_M:
        wall(east, 0, east, SOUTH_FRONT_Y, "drywall")

# --- Core, 25..35 x 15..25: stairs in the west half, lifts opening north,
# toilets opening south.
wall(25, 15, 25, 25, "concrete")
wall(35, 15, 35, 25, "concrete")
wall(25, 25, 35, 25, "concrete", doors=[27.0, 30.5, 33.5])   # stairs, lift 1, lift 2
wall(25, 15, 35, 15, "concrete", doors=[30.5, 33.5])         # toilets
wall(29, 15, 29, 25, "concrete")
wall(29, 20, 35, 20, "concrete")
wall(32, 20, 32, 25, "concrete")   # between the lifts
wall(32, 15, 32, 20, "drywall")    # between the toilets

# --- Print room (south) and quiet room (north) west of the core.
wall(19, 15, 19, 25, "drywall")
wall(22, 15, 22, 25, "drywall", doors=[17.5, 22.5])
wall(19, 15, 22, 15, "drywall")
wall(19, 20, 22, 20, "drywall")
wall(19, 25, 22, 25, "drywall")

# --- Kitchen (38..46) and meeting rooms (46..52, 52..57.6) south of the east
# open-plan area; the east corridor runs between them and the facade.
wall(38, EAST_BLOCK_Y, 46, EAST_BLOCK_Y, "drywall", doors=[40.0])
wall(38, EAST_BLOCK_TOP_Y, 46, EAST_BLOCK_TOP_Y, "drywall", doors=[44.0])
wall(38, EAST_BLOCK_Y, 38, EAST_BLOCK_TOP_Y, "drywall")
wall(46, EAST_BLOCK_Y, 46, EAST_BLOCK_TOP_Y, "drywall")
wall(46, EAST_BLOCK_Y, 52, EAST_BLOCK_Y, "drywall", doors=[49.0])
wall(52, EAST_BLOCK_Y, 57.6, EAST_BLOCK_Y, "drywall", doors=[54.8])
wall(46, EAST_BLOCK_TOP_Y, 57.6, EAST_BLOCK_TOP_Y, "drywall")
wall(52, EAST_BLOCK_Y, 52, EAST_BLOCK_TOP_Y, "drywall")
wall(57.6, EAST_BLOCK_Y, 57.6, EAST_BLOCK_TOP_Y, "drywall")

# --- Access points
#
# Ours: three 802.11n radios on 1, 6 and 11 turned down as a dense office
# turns them down, three 802.11ac radios at 80 MHz. The neighbours: a firm on
# the floor above (its access points over ours, through the floor slab) and
# the cafe next door east (through the facade): they stand on our map where
# they are above or beside it, and their extra loss is what lies between. Each: position, ssid,
# channel, txPowerDbm and the rest of its fields.
OURS = {"security": 3, "infrastructure": True}
N24 = {"standard": "n", "streams": 2, "shortGuardInterval": True}
AC80 = {"standard": "ac", "widthMhz": 80, "streams": 2, "shortGuardInterval": True}
# The floor slab (200 mm of concrete) between us and the floor above, and
# the facade between us and the cafe, at the band of the neighbour's channel.
def slab(thickness_m, band5):
    return {"extraLossDb": round(slab_loss_db("concrete", thickness_m, BAND_CENTRES_GHZ[band5]), 1)}


FLOOR_ABOVE_24 = slab(0.2, False)
FLOOR_ABOVE_5 = slab(0.2, True)
NEXT_DOOR_24 = slab(0.25, False)
ACCESS_POINTS = [
    ((9.5, 21.0), "Corvanta", 1, 8, {**OURS, **N24, "utilisation": 0.15}),     # west open-plan area
    ((30.0, 12.3), "Corvanta", 6, 8, {**OURS, **N24, "utilisation": 0.2}),     # lobby south of the core
    ((50.0, 23.5), "Corvanta", 11, 8, {**OURS, **N24, "utilisation": 0.15}),   # east open-plan area
    ((30.0, 27.5), "Corvanta", 36, 17, {**OURS, **AC80, "utilisation": 0.2}),   # lift lobby
    ((13.5, 13.0), "Corvanta", 100, 17, {**OURS, **AC80, "utilisation": 0.1}),  # west, by the south meeting room
    ((42.0, 27.5), "Corvanta", 149, 17, {**OURS, **AC80, "utilisation": 0.1}),  # east, by the north meeting room
    ((20.0, 30.0), "Harbour Legal", 6, 17, {"security": 3, "infrastructure": True, **N24, **FLOOR_ABOVE_24,
                                           "utilisation": 0.35}),
    ((45.0, 10.0), "Harbour Legal", 44, 20, {"security": 3, "infrastructure": True, "standard": "ac",
                                            "widthMhz": 40, "streams": 2, **FLOOR_ABOVE_5, "utilisation": 0.3}),
    ((59.5, 30.0), "Bean There Cafe", 11, 18, {"security": 0, "infrastructure": True, "standard": "n",
                                               **NEXT_DOOR_24, "utilisation": 0.4}),
]

# On the kitchen counter in the north-east corner.
MICROWAVE = {"name": "Microwave oven", "centreMhz": 2450, "widthMhz": 20, "powerDbm": 20,
             "position": [45, 16.8], "dutyCycle": 0.3}


# --- The walk

def room_loop(door_x, front_y, west, east, inward):
    """Into a facade room through its door, once around it and back out to
    the corridor centre line; `inward` is +1 for north rooms, -1 for south."""
    corridor_y = NORTH_CORRIDOR_Y if inward > 0 else SOUTH_CORRIDOR_Y
    near = front_y + inward * 1.5
    far = front_y + inward * 6.5
    return [
        (door_x, corridor_y),
        (door_x, near),
        (west + 1.2, near),
        (west + 1.2, far),
        (east - 1.2, far),
        (east - 1.2, near),
        (door_x, near),
        (door_x, corridor_y),
    ]


def serpentine(lanes, start, end, vertical):
    """Parallel lanes across an open area, the first from `start` to `end`,
    the next back, and so on, joined at their ends."""
    points = []
    low, high = start, end
    up = True
    for lane in lanes:
        ends = (low, high) if up else (high, low)
        for end in ends:
            points.append((lane, end) if vertical else (end, lane))
        up = not up
    return points


def path(*parts):
    """Joins lists of clicks, dropping a click that repeats the previous one."""
    points = []
    for part in parts:
        for point in part:
            if not points or points[-1] != point:
                points.append(point)
    return points


# Segment 1: from the entrance round the reception, through the lobby south
# of the core and along the south corridor with the south-east meeting room,
# up the east corridor, across the east open-plan area, through the lift
# lobby and east along the north corridor with the boardroom and the glass
# meeting room.
segment_east = path(
    [(30.0, 1.0), (30.0, 2.0), (27.2, 2.0), (27.2, 6.5), (32.8, 6.5), (32.8, 2.0), (30.6, 2.0)],
    [(30.6, SOUTH_CORRIDOR_Y), (23.5, SOUTH_CORRIDOR_Y), (23.5, 12.3), (36.5, 12.3), (36.5, SOUTH_CORRIDOR_Y)],
    room_loop(50.0, SOUTH_FRONT_Y, 46, 54, -1),
    [(58.8, SOUTH_CORRIDOR_Y), (58.8, 19.5)],
    serpentine([19.5, 23.5, 27.5], 58.8, 36.5, vertical=False),
    [(23.5, 27.5), (23.5, NORTH_CORRIDOR_Y)],
    room_loop(30.0, NORTH_FRONT_Y, 26, 34, +1),
    room_loop(44.0, NORTH_FRONT_Y, 40, 48, +1),
    [(58.8, NORTH_CORRIDOR_Y)],
)

# Segment 2: the west half: the south corridor with the south meeting room,
# the west open-plan area in north-south lanes with the corner offices at
# either end of the first, the north meeting room, and
# the corridor west of the core with the quiet and print rooms.
segment_west = path(
    [(23.5, SOUTH_CORRIDOR_Y), (16.0, SOUTH_CORRIDOR_Y)],
    room_loop(16.0, SOUTH_FRONT_Y, 12, 20, -1),
    room_loop(4.5, SOUTH_FRONT_Y, 0, 6, -1),
    serpentine([1.5], SOUTH_CORRIDOR_Y, NORTH_CORRIDOR_Y, vertical=True),
    room_loop(4.5, NORTH_FRONT_Y, 0, 6, +1),
    serpentine([5.5, 9.5, 13.5, 17.5], NORTH_CORRIDOR_Y, SOUTH_CORRIDOR_Y, vertical=True),
    [(16.0, NORTH_CORRIDOR_Y)],
    room_loop(16.0, NORTH_FRONT_Y, 12, 20, +1),
    [(23.5, NORTH_CORRIDOR_Y), (23.5, 22.5), (20.5, 22.5), (20.5, 24.0), (20.5, 21.0), (20.5, 22.5), (23.5, 22.5)],
    [(23.5, 17.5), (20.5, 17.5), (20.5, 19.0), (20.5, 16.0), (20.5, 17.5), (23.5, 17.5), (23.5, SOUTH_CORRIDOR_Y)],
)

# Segment 3: down the corridor east of the core, round the kitchen (out of
# its north door and back), into both east meeting rooms.
segment_kitchen = path(
    [(36.5, 21.5), (36.5, SOUTH_CORRIDOR_Y), (40.0, SOUTH_CORRIDOR_Y), (40.0, 11.8), (39.3, 11.8), (39.3, 16.6),
     (44.0, 16.6), (44.0, 19.5), (44.0, 16.6), (44.7, 16.6), (44.7, 11.8), (40.0, 11.8), (40.0, SOUTH_CORRIDOR_Y)],
    [(49.0, SOUTH_CORRIDOR_Y), (49.0, 12.0), (47.3, 12.0), (47.3, 16.7), (50.7, 16.7), (50.7, 12.0), (49.0, 12.0)],
    [(49.0, SOUTH_CORRIDOR_Y), (54.8, SOUTH_CORRIDOR_Y), (54.8, 12.0), (53.3, 12.0), (53.3, 16.7),
     (56.3, 16.7), (56.3, 12.0), (54.8, 12.0), (54.8, SOUTH_CORRIDOR_Y)],
)

# Point by point: two spots in each office the continuous walk leaves out,
# north then south.
OFFICES_NORTH = [(6, 12), (20, 26), (34, 40), (48, 54), (54, 60)]
OFFICES_SOUTH = [(6, 12), (20, 26), (34, 40), (40, 46), (54, 60)]
points_north = []
for west, east in OFFICES_NORTH:
    points_north += [(west + 2.0, 36.0), (east - 2.0, 37.5)]
points_south = []
for west, east in OFFICES_SOUTH:
    points_south += [(west + 2.0, 4.0), (east - 2.0, 2.5)]

SEGMENTS = [
    ("continuous", segment_east),
    ("continuous", segment_west),
    ("continuous", segment_kitchen),
    ("pointByPoint", points_north + points_south),
]


# --- Checks

def distance_to_segment(p, a, b):
    dx, dy = b[0] - a[0], b[1] - a[1]
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / length2))
    return math.hypot(p[0] - (a[0] + t * dx), p[1] - (a[1] + t * dy))


def segments_meet(a, b, c, d, clearance):
    def cross(o, p, q):
        return (p[0] - o[0]) * (q[1] - o[1]) - (p[1] - o[1]) * (q[0] - o[0])
    d1, d2, d3, d4 = cross(c, d, a), cross(c, d, b), cross(a, b, c), cross(a, b, d)
    if d1 * d2 < 0 and d3 * d4 < 0:
        return True
    return min(distance_to_segment(a, c, d), distance_to_segment(b, c, d),
               distance_to_segment(c, a, b), distance_to_segment(d, a, b)) < clearance


def check():
    problems = []
    for position, ssid, channel, _, fields in ACCESS_POINTS:
        if "extraLossDb" in fields:
            continue   # not on this floor
        nearest_wall = min(distance_to_segment(position, a, b) for a, b, _ in walls)
        if nearest_wall < 2.0:
            problems.append(f"AP on channel {channel} is {nearest_wall:.2f} m from a wall")
        nearest_walk = min(distance_to_segment(position, points[i - 1], points[i])
                           for mode, points in SEGMENTS if mode == "continuous"
                           for i in range(1, len(points)))
        if nearest_walk > 1.0:
            problems.append(f"AP on channel {channel} is {nearest_walk:.2f} m from the walk")
    for s, (mode, points) in enumerate(SEGMENTS):
        for i, point in enumerate(points):
            if not (0 < point[0] < WIDTH_M and 0 < point[1] < HEIGHT_M):
                problems.append(f"segment {s} click {i} {point} outside the map")
            for a, b, _ in walls:
                if distance_to_segment(point, a, b) < 0.3:
                    problems.append(f"segment {s} click {i} {point} on wall {a}-{b}")
            if mode == "continuous" and i > 0:
                for a, b, _ in walls:
                    if segments_meet(points[i - 1], point, a, b, 0.3):
                        problems.append(f"segment {s} leg {points[i - 1]}-{point} meets wall {a}-{b}")
    return problems


def walk_length(mode_wanted):
    return sum(math.dist(points[i - 1], points[i])
               for mode, points in SEGMENTS if mode == mode_wanted
               for i in range(1, len(points)))


# --- Output

def number(value):
    value = round(value, 3)
    return int(value) if value == int(value) else value


def point(p):
    return [number(p[0]), number(p[1])]


def bssid(index, ssid):
    """Ours from 00:1a:2b:3c:4d:01 in order; the neighbours' from their own vendors' blocks."""
    if ssid == "Corvanta":
        return f"00:1a:2b:3c:4d:{index + 1:02x}"
    return f"00:5e:3a:10:20:{index + 1:02x}" if ssid == "Harbour Legal" else f"00:9c:41:77:00:{index + 1:02x}"


def site():
    material_names = sorted(MATERIALS)
    return {
        "name": "Corvanta example office",
        "map": {"image": "floor-plan.png", "widthM": number(WIDTH_M), "heightM": number(HEIGHT_M),
                "mmPerPixel": 50},
        "geoReference": {"latitude": 37.4275, "longitude": -122.1697},
        "materials": {name: MATERIALS[name] for name in material_names},
        "walls": [{"from": point(a), "to": point(b), "material": m} for a, b, m in walls],
        "accessPoints": [
            {"bssid": bssid(i, ssid), "ssid": ssid, "channel": channel, "txPowerDbm": power,
             "position": point(position), **fields}
            for i, (position, ssid, channel, power, fields) in enumerate(ACCESS_POINTS)
        ],
        "interferers": [MICROWAVE],
        "environment": {"pathLossExponent": 2.0, "shadowingDb": 4, "correlationM": 5,
                        "fadingDb": 1.5, "noiseFloorDbm": -95},
        "client": {"ssid": "Corvanta", "roamingHysteresisDb": 6, "antennaGainDbi": -3, "streams": 2},
        "walk": {"speedMps": 1.0, "sampleIntervalS": 0.5,
                 "segments": [{"mode": mode, "clicks": [point(p) for p in points]} for mode, points in SEGMENTS]},
    }


LINE_WIDTH = 100


def compact(value):
    if isinstance(value, dict):
        return "{ " + ", ".join(f'"{key}": {compact(item)}' for key, item in value.items()) + " }" if value else "{}"
    if isinstance(value, list):
        return "[" + ", ".join(compact(item) for item in value) + "]"
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, str):
        return '"' + value.replace("\\", "\\\\").replace('"', '\\"') + '"'
    if isinstance(value, float) and value.is_integer():
        return str(int(value))
    return repr(value)


def pretty(value, indent=0):
    """JSON with two-space indentation that keeps short values on one line
    and fills lines with points rather than giving each number a line."""
    pad = " " * indent
    text = compact(value)
    if len(pad) + len(text) <= LINE_WIDTH:
        return text
    inner = " " * (indent + 2)
    if isinstance(value, dict):
        items = [f'{inner}"{key}": {pretty(item, indent + 2).lstrip()}' for key, item in value.items()]
        return "{\n" + ",\n".join(items) + "\n" + pad + "}"
    if all(isinstance(item, list) and len(item) == 2 for item in value):
        lines, line = [], ""
        for item in value:
            piece = compact(item)
            if line and len(inner) + len(line) + len(", ") + len(piece) + len(",") > LINE_WIDTH:
                lines.append(line + ",")
                line = ""
            line = piece if not line else line + ", " + piece
        lines.append(line)
        return "[\n" + "\n".join(inner + text_line for text_line in lines) + "\n" + pad + "]"
    return "[\n" + ",\n".join(inner + pretty(item, indent + 2) for item in value) + "\n" + pad + "]"


def main():
    problems = check()
    if problems:
        print("\n".join(problems), file=sys.stderr)
        return 1
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "site.json")
    with open(out, "w", encoding="utf-8", newline="\n") as f:
        f.write(pretty(site()) + "\n")
    continuous = walk_length("continuous")
    clicks = sum(len(points) for mode, points in SEGMENTS if mode == "pointByPoint")
    print(f"{out}: {len(walls)} walls, continuous walk {continuous:.0f} m "
          f"(about {continuous / 0.5:.0f} samples at 1 m/s every 0.5 s), {clicks} point-by-point clicks")
    return 0


if __name__ == "__main__":
    sys.exit(main())
