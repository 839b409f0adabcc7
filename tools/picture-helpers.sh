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
