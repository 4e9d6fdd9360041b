"""The statistics the pictures show: Wilson intervals of success rates and the dispersion ellipse of
a normal fit to touchdown points."""
import math

# Chi-squared quantile of 2 degrees of freedom at 99 %: -2 ln(1 - 0.99). The points of a
# two-dimensional normal distribution fall inside the ellipse of this Mahalanobis radius squared
# with probability 0.99.
CHI2_2DOF_99 = -2.0 * math.log(0.01)
Z95 = 1.959963984540054


def wilson(successes, n):
    """The 95 % Wilson score interval of a success rate (as summary.json gives it)."""
    if n <= 0:
        return 0.0, 1.0
    p, z2 = successes / n, Z95 * Z95
    centre = (p + z2 / (2 * n)) / (1 + z2 / n)
    half = Z95 / (1 + z2 / n) * math.sqrt(p * (1 - p) / n + z2 / (4 * n * n))
    return max(0.0, centre - half), min(1.0, centre + half)


def dispersion_ellipse(points):
    """Centre, axes (full lengths, m) and angle (deg) of the 99 % ellipse of the points' normal fit;
    None for fewer than 3 points, where no spread can be fitted."""
    n = len(points)
    if n < 3:
        return None
    mx = sum(p[0] for p in points) / n
    my = sum(p[1] for p in points) / n
    sxx = sum((p[0] - mx) ** 2 for p in points) / (n - 1)
    syy = sum((p[1] - my) ** 2 for p in points) / (n - 1)
    sxy = sum((p[0] - mx) * (p[1] - my) for p in points) / (n - 1)
    # Eigenvalues of the 2x2 covariance, and the direction of the larger one.
    mean, diff = 0.5 * (sxx + syy), math.hypot(0.5 * (sxx - syy), sxy)
    big, small = mean + diff, max(0.0, mean - diff)
    angle = 0.5 * math.degrees(math.atan2(2 * sxy, sxx - syy))
    return (mx, my), 2 * math.sqrt(big * CHI2_2DOF_99), 2 * math.sqrt(small * CHI2_2DOF_99), angle
