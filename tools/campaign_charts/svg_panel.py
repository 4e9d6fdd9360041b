"""One chart drawn as SVG: data coordinates mapped onto a box of pixels, axes with round ticks, and
marks. Every text is escaped plain text, every number written with a fixed format."""
import html
import itertools
import math

OK_COLOUR = "#1f77b4"
FAIL_COLOUR = "#d62728"


def nice_ticks(lo, hi, count=6):
    """Round tick values (1, 2 or 5 times a power of ten apart) covering [lo, hi]."""
    if not hi > lo:
        lo, hi = lo - 1.0, hi + 1.0
    raw = (hi - lo) / count
    power = 10.0 ** math.floor(math.log10(raw))
    step = next(m * power for m in (1, 2, 5, 10) if m * power >= raw)
    first = math.ceil(lo / step - 1e-9)
    ticks = []
    k = first
    while k * step <= hi + 1e-9 * step:
        ticks.append(k * step)
        k += 1
    return ticks, step


def tick_text(v, step):
    decimals = max(0, -int(math.floor(math.log10(step)))) if step < 1 else 0
    return f"{v:.{decimals}f}" if abs(v) > 1e-12 * step else "0"


def padded(lo, hi, fraction=0.05):
    if not hi > lo:
        return lo - 1.0, hi + 1.0
    pad = (hi - lo) * fraction
    return lo - pad, hi + pad


# Every clip path of the page needs its own id, whichever module draws the chart.
clip_ids = itertools.count()


def point_marks(pixels, colour, marker="o", radius=3.0, opacity=None):
    """A group of dots (marker "o", of the radius) or crosses at the pixel positions."""
    out = []
    for u, v in pixels:
        if marker == "o":
            out.append(f"<circle cx='{u:.1f}' cy='{v:.1f}' r='{radius:g}'/>")
        else:
            out.append(f"<path d='M{u - 3:.1f},{v - 3:.1f}l6,6m0,-6l-6,6'/>")
    if marker != "o":
        style = f"stroke='{colour}' stroke-width='1.5'"
    elif opacity is None:
        style = f"fill='{colour}'"
    else:
        style = f"fill='{colour}' fill-opacity='{opacity:g}'"
    return f"<g {style}>{''.join(out)}</g>"


def legend_svg(items, right_x, top_y):
    """The legend box: one line per (label, colour, kind), kind "o" (dot), "x" (cross), "bar", "line"
    or ("line", dash pattern), its right edge at right_x and as wide as its longest label."""
    width = max((30 + 6 * len(label) for label, _, _ in items), default=0)
    parts = []
    for k, (label, colour, kind) in enumerate(items):
        y = top_y + 14 + 16 * k
        x = right_x - width
        if kind == "o":
            mark = f"<circle cx='{x + 9}' cy='{y - 4}' r='3' fill='{colour}'/>"
        elif kind == "x":
            mark = f"<path d='M{x + 6},{y - 7}l6,6m0,-6l-6,6' stroke='{colour}' stroke-width='1.5'/>"
        elif kind == "bar":
            mark = f"<rect x='{x + 2}' y='{y - 9}' width='14' height='9' fill='{colour}'/>"
        else:
            dash = f" stroke-dasharray='{kind[1]}'" if isinstance(kind, tuple) and kind[1] else ""
            mark = f"<line x1='{x}' y1='{y - 4}' x2='{x + 18}' y2='{y - 4}' stroke='{colour}' stroke-width='2'{dash}/>"
        parts.append(f"<rect x='{x - 4}' y='{y - 13}' width='{width}' height='16' fill='white' fill-opacity='0.8'/>"
                     f"{mark}<text x='{x + 24}' y='{y}'>{html.escape(label)}</text>")
    return "".join(parts)


class Panel:
    """A chart with x and y axes. xticks, when given, are (value, label) pairs drawn instead of the
    round ticks of the x range (a logarithmic axis passes its decades)."""

    LEFT, RIGHT, TOP, BOTTOM = 62, 14, 28, 44

    def __init__(self, width, height, xlim, ylim, equal=False, xticks=None):
        self.w, self.h = width, height
        self.pw, self.ph = width - self.LEFT - self.RIGHT, height - self.TOP - self.BOTTOM
        (x0, x1), (y0, y1) = xlim, ylim
        if equal:  # one metre is as long east as north: widen the narrower range
            scale = max((x1 - x0) / self.pw, (y1 - y0) / self.ph)
            cx, cy = 0.5 * (x0 + x1), 0.5 * (y0 + y1)
            x0, x1 = cx - 0.5 * scale * self.pw, cx + 0.5 * scale * self.pw
            y0, y1 = cy - 0.5 * scale * self.ph, cy + 0.5 * scale * self.ph
        self.x0, self.x1, self.y0, self.y1 = x0, x1, y0, y1
        self.sx, self.sy = self.pw / (x1 - x0), self.ph / (y1 - y0)
        self.xticks = xticks
        self.marks, self.legend_items = [], []
        self.clip = f"clip{next(clip_ids)}"

    def px(self, x, y):
        return self.LEFT + (x - self.x0) * self.sx, self.TOP + (self.y1 - y) * self.sy

    def polyline(self, points, colour, width=1.0, opacity=1.0, dash=None):
        pts = " ".join(f"{self.LEFT + (x - self.x0) * self.sx:.1f},{self.TOP + (self.y1 - y) * self.sy:.1f}"
                       for x, y in points)
        extra = f" stroke-dasharray='{dash}'" if dash else ""
        self.marks.append(f"<polyline points='{pts}' fill='none' stroke='{colour}' stroke-width='{width}' "
                          f"stroke-opacity='{opacity}'{extra}/>")

    def points(self, points, colour, marker="o"):
        self.marks.append(point_marks([self.px(x, y) for x, y in points], colour, marker, radius=3))

    def ellipse(self, centre, semi_a, semi_b, angle_deg, colour, dash=None):
        u, v = self.px(*centre)
        extra = f" stroke-dasharray='{dash}'" if dash else ""
        # The y axis of the picture points down: an angle counter-clockwise in the data turns the
        # other way on the screen.
        self.marks.append(f"<ellipse cx='{u:.1f}' cy='{v:.1f}' rx='{semi_a * self.sx:.1f}' "
                          f"ry='{semi_b * self.sy:.1f}' transform='rotate({-angle_deg:.2f} {u:.1f} {v:.1f})' "
                          f"fill='none' stroke='{colour}' stroke-width='1.3'{extra}/>")

    def bar(self, x0, x1, y0, y1, colour):
        u0, v1 = self.px(x0, y1)
        u1, v0 = self.px(x1, y0)
        self.marks.append(f"<rect x='{u0:.1f}' y='{v1:.1f}' width='{max(0.0, u1 - u0):.1f}' "
                          f"height='{max(0.0, v0 - v1):.1f}' fill='{colour}'/>")

    def text(self, x, y, words, colour="#555", anchor="start"):
        u, v = self.px(x, y)
        self.marks.append(f"<text x='{u:.1f}' y='{v:.1f}' fill='{colour}' text-anchor='{anchor}' "
                          f"font-size='11'>{html.escape(words)}</text>")

    def legend(self, label, colour, kind="line"):
        self.legend_items.append((label, colour, kind))

    def svg(self, title, xlabel, ylabel):
        L, T, pw, ph = self.LEFT, self.TOP, self.pw, self.ph
        parts = [f"<svg xmlns='http://www.w3.org/2000/svg' width='{self.w}' height='{self.h}' "
                 f"viewBox='0 0 {self.w} {self.h}' font-family='sans-serif' font-size='11'>",
                 f"<clipPath id='{self.clip}'><rect x='{L}' y='{T}' width='{pw}' height='{ph}'/></clipPath>",
                 f"<rect x='{L}' y='{T}' width='{pw}' height='{ph}' fill='white' stroke='#444'/>"]
        if self.xticks is None:
            xt, xstep = nice_ticks(self.x0, self.x1)
            xticks = [(v, tick_text(v, xstep)) for v in xt]
        else:
            xticks = [(v, label) for v, label in self.xticks if self.x0 <= v <= self.x1]
        yt, ystep = nice_ticks(self.y0, self.y1)
        grid = []
        for v, label in xticks:
            u = L + (v - self.x0) * self.sx
            grid.append(f"<line x1='{u:.1f}' y1='{T}' x2='{u:.1f}' y2='{T + ph}'/>")
            parts.append(f"<text x='{u:.1f}' y='{T + ph + 14}' text-anchor='middle'>{html.escape(label)}</text>")
        for v in yt:
            w = T + (self.y1 - v) * self.sy
            grid.append(f"<line x1='{L}' y1='{w:.1f}' x2='{L + pw}' y2='{w:.1f}'/>")
            parts.append(f"<text x='{L - 4}' y='{w + 4:.1f}' text-anchor='end'>{tick_text(v, ystep)}</text>")
        parts.append(f"<g stroke='#ddd'>{''.join(grid)}</g>")
        parts.append(f"<g clip-path='url(#{self.clip})'>{''.join(self.marks)}</g>")
        parts.append(f"<text x='{L + pw / 2:.0f}' y='{T - 10}' text-anchor='middle' font-size='13'>"
                     f"{html.escape(title)}</text>")
        parts.append(f"<text x='{L + pw / 2:.0f}' y='{self.h - 8}' text-anchor='middle'>{html.escape(xlabel)}</text>")
        parts.append(f"<text transform='translate(14 {T + ph / 2:.0f}) rotate(-90)' text-anchor='middle'>"
                     f"{html.escape(ylabel)}</text>")
        parts.append(legend_svg(self.legend_items, L + pw, T))
        parts.append("</svg>")
        return "".join(parts)
