#pragma once
// Time curves: how a time-controlled movement maps an object's progress 0..1 before walking its path,
// the Bezier parameter solver behind them, the point interpolation offered to scripts, and the text
// of curve values in preset files. Pure functions; any thread.
//
// A curve is a list of doubles in one of two forms: 4 values p0, p1, p2, p3 (one Bezier from (0, 0)
// to (1, 1) with the control points (p0, p1) and (1 - p2, 1 - p3)), or 4n values (n >= 2) of points
// x, y, hx, hy in ascending x, each with a handle. Any other length means no curve.

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace Effect {

struct Point3 {
    double x = 0;
    double y = 0;
    double z = 0;
};

// The cubic Bezier (1 - s)^3 a + 3 (1 - s)^2 s b + 3 (1 - s) s^2 c + s^3 d.
inline double bezier(double a, double b, double c, double d, double s) {
    const double r = 1.0 - s;
    return r * r * r * a + 3.0 * r * r * s * b + 3.0 * r * s * s * c + s * s * s * d;
}

// Whether the values form a curve (4, or a multiple of 4 from 8 on).
bool isValidCurve(std::span<const double> curve);
// The curve applied to x; the identity for a list that is not a curve or gives no finite number.
// No allocation.
double applyCurve(std::span<const double> curve, double x);
// The parameter t at which the Bezier x-coordinate with control values x0..x3 reaches x: Newton
// steps (at most 64) from the normalised x; 0.5 for a degenerate segment (x3 <= x0). Not clamped.
double solveCurveParameter(double x0, double x1, double x2, double x3, double x, double tolerance);
// The point at t on the curve from p1 to p2 shaped by the neighbours p0 and p3.
Point3 interpolatePoint(double t, const Point3& p0, const Point3& p1, const Point3& p2, const Point3& p3);

// A number as preset and parameter text: "%f" in the C locale without trailing zeros and point.
std::string formatCurveNumber(double value);
// The values so formatted, joined by ",".
std::string formatCurveValues(std::span<const double> values);

// Numbers of file text as std::stod and std::stoi read them, but in the C locale whatever the process
// locale: leading blanks and a sign are allowed and reading stops at the first other character. No
// number throws std::invalid_argument ("invalid stod argument", "invalid stoi argument"), a value out
// of range std::out_of_range ("stod argument out of range", "stoi argument out of range").
double readDouble(const std::string& text);
int32_t readInt(const std::string& text);
// readDouble for curve and movement parameter numbers, which feed render arithmetic: "nan" throws
// std::invalid_argument, "inf" std::out_of_range, with the texts above.
double readFiniteDouble(const std::string& text);

// The digits of a plain decimal ("-12.50", "3", ".5"): an optional minus, then digits with at most one
// point, read up to the first other character (stop). Up to 15 digits, so they stand exactly in a
// double; false with more, or with no digit at all.
struct PlainDecimal {
    uint64_t digits = 0;
    int fraction = 0; // digits after the point
    bool negative = false;
    const char* stop = nullptr;
};
bool scanPlainDecimal(const char* p, const char* end, PlainDecimal& decimal);

// The key and value pairs of a parameter file in file order: trailing CR and LF removed, empty lines
// and lines starting with ";" skipped, a line kept only when it splits at "=" into exactly two
// fields. The path's leading variable is expanded. A file that cannot be read gives no pairs.
std::vector<std::pair<std::string, std::string>> readParamsFile(const std::wstring& path);

} // namespace Effect
