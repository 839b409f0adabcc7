# Reading a picture of the tuner's window (sourced, not run; window-helpers.sh
# sources it): colours in a crop, the picture column of a frequency, and how
# many strings show an arrow. Needs the window's numbers (load_layout).

# The picture column of a frequency in the default shown range.
hz_column() { # hertz
  python3 -c 'import sys; hz, low, high, width = map(float, sys.argv[1:]); print(round((hz - low) * width / (high - low), 1))' \
    "$1" "$LAYOUT_range_low_hz" "$LAYOUT_range_high_hz" "$LAYOUT_picture_width"
}

closest_colour() { # screenshot, crop (WxH+X+Y), red, green, blue: the smallest colour difference inside the crop
  /usr/bin/convert "$1" -crop "$2" +repage txt:- | python3 -c '
import re, sys
want = [int(v) for v in sys.argv[1:4]]
best = 999
for line in sys.stdin:
    m = re.search(r"\((\d+),(\d+),(\d+)", line)
    if m and not line.startswith("#"):
        best = min(best, sum(abs(int(v) - w) for v, w in zip(m.groups(), want)))
print(best)' "$3" "$4" "$5"
}

# How many of the Tune tab's six strings show a live arrow: the arrows rise from
# the baseline (rows 130 to 190 of the picture, below the string marks) in green
# to red; a string counts when its column band holds enough such pixels.
count_arrows() { # screenshot of the Tune tab
  /usr/bin/convert "$1" -crop "${LAYOUT_picture_width}x60+0+157" +repage txt:- | python3 -c '
import re, sys
columns = {}
for line in sys.stdin:
    m = re.match(r"(\d+),(\d+): \((\d+),(\d+),(\d+)", line)
    if not m:
        continue
    x, y, r, g, b = (int(v) for v in m.groups())
    if b < 60 and (g > 90 or r > 90) and abs(r - g) > 40:  # the arrows: green through red, no blue
        columns[x] = columns.get(x, 0) + 1
# String marks of the default range over the picture width.
low, high, width = (float(v) for v in sys.argv[1:4])
marks = [(hz - low) * width / (high - low) for hz in (82, 110, 147, 196, 247, 330)]
print(sum(1 for m in marks if sum(columns.get(x, 0) for x in range(int(m) - 25, int(m) + 26)) >= 40))' "$LAYOUT_range_low_hz" "$LAYOUT_range_high_hz" "$LAYOUT_picture_width"
}

# The cents view (the unit "cents"): one row per string, lowest at the top, each
# with a needle at the reading on a scale of LAYOUT_cents_fine_px_per_cent pixels
# per cent within ±LAYOUT_cents_fine_cents of the target column LAYOUT_cents_centre_x.
cents_column() { # cents (within the fine range): the picture column of its needle
  python3 -c 'import sys; c, centre, px = map(float, sys.argv[1:]); print(round(centre + c * px, 1))' \
    "$1" "$LAYOUT_cents_centre_x" "$LAYOUT_cents_fine_px_per_cent"
}

# Where string i's needle stands and its colour class: "COLUMN in" (the in-tune
# green), "COLUMN off" (orange to red) or "none". Read in the picture row 11
# above the row's middle, where only the needle is drawn, across the scale only
# (the name and the cents beside it have the needle's colour too).
cents_needle() { # screenshot, string index (0 = the lowest), picture's top row in the screenshot
  local y=$(( $3 + LAYOUT_cents_header_height + $2 * LAYOUT_cents_row_height + LAYOUT_cents_row_height / 2 - 11 ))
  local left=$(( LAYOUT_cents_centre_x - LAYOUT_cents_half_width - 4 ))
  /usr/bin/convert "$1" -crop "$(( 2 * LAYOUT_cents_half_width + 8 ))x1+$left+$y" +repage txt:- | python3 -c '
import re, sys
xs, kinds = [], set()
for line in sys.stdin:
    m = re.match(r"(\d+),(\d+): \((\d+),(\d+),(\d+)", line)
    if not m:
        continue
    x, _, r, g, b = (int(v) for v in m.groups())
    x += int(sys.argv[1])
    if b > 60:
        continue  # the white ground, the grey scale, the pale in-tune band
    if g > r + 60:
        kinds.add("in")
    elif r > g + 60:
        kinds.add("off")
    else:
        continue
    xs.append(x + 0.5)
if not xs or len(kinds) != 1:
    print("none")
else:
    print("%.1f %s" % (sum(xs) / len(xs), kinds.pop()))' "$left"
}

# How many pixels of a crop a player reads as "in" (the in-tune green) or "off"
# (orange to red): the classes cents_needle tells apart.
pixels_of_class() { # screenshot, crop (WxH+X+Y), in or off
  /usr/bin/convert "$1" -crop "$2" +repage txt:- | python3 -c '
import re, sys
n = 0
for line in sys.stdin:
    m = re.match(r"(\d+),(\d+): \((\d+),(\d+),(\d+)", line)
    if not m:
        continue
    r, g, b = (int(v) for v in m.groups()[2:])
    if b > 60:
        continue
    kind = "in" if g > r + 60 else "off" if r > g + 60 else None
    n += kind == sys.argv[1]
print(n)' "$3"
}
