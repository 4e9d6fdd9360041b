"""A round chart drawn as SVG: distance from the centre and a bearing measured clockwise from the top,
as on a map turned so that the reference direction (north, or the direction the wind comes from)
points up. Rings at round distances, spokes every 45 degrees, and marks. Every text is escaped."""
import html
import math

from .svg_panel import nice_ticks, point_marks, tick_text


class PolarPanel:
    TOP, BOTTOM, SIDE = 44, 86, 48

    def __init__(self, width, rmax, spoke_labels, rings=None):
        """spoke_labels: the word at each of the eight spokes, from the top clockwise. rings: the
        distances of the labelled circles, by default round values inside rmax; the outer circle is
        at rmax, the farthest distance drawn."""
        self.w = width
        self.radius_px = 0.5 * width - self.SIDE
        self.h = int(self.TOP + 2 * self.radius_px + self.BOTTOM)
        self.cx, self.cy = 0.5 * width, self.TOP + self.radius_px
        self.rmax = rmax
        given = rings
        if rings is None:
            ticks, step = nice_ticks(0.0, rmax, 4)
            rings = [(v, tick_text(v, step)) for v in ticks if 0.0 < v < rmax * 0.999]
        else:
            rings = [(v, f"{v:.0f}" if v >= 100.0 else f"{v:.3g}") for v in rings if v > 0.0]
        self.rings = rings
        # Rings given are the edges of filled cells, whose own words would collide with labels: the
        # caller names them under the chart.
        self.label_rings = given is None
        self.scale = self.radius_px / self.rmax
        self.spoke_labels = spoke_labels
        self.marks, self.legend_items, self.notes = [], [], []

    def px(self, r, bearing_deg):
        b = math.radians(bearing_deg)
        return self.cx + r * self.scale * math.sin(b), self.cy - r * self.scale * math.cos(b)

    def wedge(self, r0, r1, b0, b1, fill, words=None):
        """The ring sector between the distances r0 < r1 and the bearings b0 < b1 (less than 180
        degrees apart), filled, with words at its middle when they fit."""
        (ax, ay), (bx, by) = self.px(r1, b0), self.px(r1, b1)
        (cx, cy), (dx, dy) = self.px(r0, b1), self.px(r0, b0)
        R, r = r1 * self.scale, r0 * self.scale
        # Clockwise on the screen along the outer arc, back along the inner one.
        self.marks.append(f"<path d='M{ax:.1f},{ay:.1f}A{R:.1f},{R:.1f} 0 0 1 {bx:.1f},{by:.1f}"
                          f"L{cx:.1f},{cy:.1f}A{r:.1f},{r:.1f} 0 0 0 {dx:.1f},{dy:.1f}Z' fill='{fill}' "
                          f"stroke='white' stroke-width='1'/>")
        mid_r, mid_b = 0.5 * (r0 + r1), 0.5 * (b0 + b1)
        arc_px = mid_r * self.scale * math.radians(b1 - b0)
        if words and arc_px > 7 * len(words) and (r1 - r0) * self.scale > 13:
            u, v = self.px(mid_r, mid_b)
            self.marks.append(f"<text x='{u:.1f}' y='{v + 4:.1f}' text-anchor='middle' font-size='10' "
                              f"fill='#222'>{html.escape(words)}</text>")

    def points(self, points, colour, marker="o"):
        self.marks.append(point_marks([self.px(r, b) for r, b in points], colour, marker, radius=2.5, opacity=0.75))

    def legend(self, label, colour, kind):
        self.legend_items.append((label, colour, kind))

    def note(self, words):
        """A line of text under the chart."""
        self.notes.append(words)

    def legend_row(self, y):
        """The legend in one row under the chart, centred."""
        widths = [30 + 6 * len(label) for label, _, _ in self.legend_items]
        x = self.cx - 0.5 * sum(widths)
        parts = []
        for (label, colour, kind), w in zip(self.legend_items, widths):
            if kind == "o":
                mark = f"<circle cx='{x + 9:.1f}' cy='{y - 4}' r='3' fill='{colour}'/>"
            elif kind == "x":
                mark = f"<path d='M{x + 6:.1f},{y - 7}l6,6m0,-6l-6,6' stroke='{colour}' stroke-width='1.5'/>"
            else:
                mark = f"<rect x='{x + 2:.1f}' y='{y - 9}' width='14' height='9' fill='{colour}' stroke='#999' " \
                       f"stroke-width='0.5'/>"
            parts.append(f"{mark}<text x='{x + 22:.1f}' y='{y}'>{html.escape(label)}</text>")
            x += w
        return "".join(parts)

    def grid(self):
        parts = [f"<circle cx='{self.cx:.1f}' cy='{self.cy:.1f}' r='{self.radius_px:.1f}' fill='none' stroke='#999'/>"]
        for ring, _ in self.rings:
            parts.append(f"<circle cx='{self.cx:.1f}' cy='{self.cy:.1f}' r='{ring * self.scale:.1f}' fill='none' "
                         f"stroke='#ccc'/>")
        for k, label in enumerate(self.spoke_labels):
            b = 45.0 * k
            u, v = self.px(self.rmax, b)
            parts.append(f"<line x1='{self.cx:.1f}' y1='{self.cy:.1f}' x2='{u:.1f}' y2='{v:.1f}' stroke='#ddd'/>")
            lu, lv = self.px(self.rmax + 14.0 / self.scale, b)
            anchor = "middle" if k in (0, 4) else "start" if k < 4 else "end"
            parts.append(f"<text x='{lu:.1f}' y='{lv + 4:.1f}' text-anchor='{anchor}' fill='#444'>"
                         f"{html.escape(label)}</text>")
        return "".join(parts)

    def ring_labels(self, unit):
        """The rings' distances along the line between the downwind sectors, over the marks, each
        on a white halo so that it reads over a filled cell."""
        parts = []
        for ring, label in self.rings if self.label_rings else []:
            u, v = self.px(ring, 202.5)
            parts.append(f"<text x='{u - 2:.1f}' y='{v + 10:.1f}' text-anchor='end' fill='#444' font-size='10' "
                         f"stroke='white' stroke-width='3' paint-order='stroke'>{html.escape(label)} "
                         f"{html.escape(unit)}</text>")
        return "".join(parts)

    def svg(self, title, unit, arrow=None):
        """arrow: a word drawn beside an arrow pointing down the chart (the way the wind blows)."""
        parts = [f"<svg xmlns='http://www.w3.org/2000/svg' width='{self.w}' height='{self.h}' "
                 f"viewBox='0 0 {self.w} {self.h}' font-family='sans-serif' font-size='11'>",
                 f"<rect x='0' y='0' width='{self.w}' height='{self.h}' fill='white'/>",
                 f"<text x='{self.cx:.0f}' y='16' text-anchor='middle' font-size='13'>{html.escape(title)}</text>",
                 self.grid(), "".join(self.marks), self.ring_labels(unit),
                 f"<path d='M{self.cx - 5:.1f},{self.cy:.1f}h10M{self.cx:.1f},{self.cy - 5:.1f}v10' stroke='#000' "
                 f"stroke-width='1.5'/>"]
        if arrow:
            x, y = 16, self.TOP + 6
            parts.append(f"<path d='M{x},{y}v34m-5,-8l5,8l5,-8' fill='none' stroke='#444' stroke-width='1.5'/>"
                         f"<text x='{x + 9}' y='{y + 22}' fill='#444'>{html.escape(arrow)}</text>")
        parts.append(self.legend_row(self.cy + self.radius_px + 34))
        for k, words in enumerate(self.notes):
            parts.append(f"<text x='{self.cx:.0f}' y='{self.cy + self.radius_px + 52 + 14 * k:.0f}' "
                         f"text-anchor='middle' fill='#555'>{html.escape(words)}</text>")
        parts.append("</svg>")
        return "".join(parts)
