/*
 * Evaluates easing curves stored as flat groups of four numbers, interpolates 3D points through
 * their neighbours, and formats and parses the numbers of parameter files. applyCurve checks the
 * shape with isValidCurve, finds the cubic parameter for an input with solveCurveParameter and
 * evaluates it through bezier. It falls back to the input itself for an invalid shape or a
 * non-finite result. readDouble tries the exact path of readPlainDecimal before from_chars, and
 * readParamsFile turns a file into key and value pairs.
 */
#include "effect/time_curve.h"

#include "core/file_name.h"
#include "core/text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <stdexcept>
#include <cmath>
#include <fstream>
#include <iterator>

namespace Effect {

bool isValidCurve(std::span<const double> curve) {
    return curve.size() >= 4 && curve.size() % 4 == 0;
}

// Works on x coordinates normalised by the span x3 - x0: g is the target fraction and a, b are the
// clamped control fractions, so f is the curve's x at t minus g and df its derivative. Newton
// steps start at t = g and stop at the tolerance, a zero slope or 64 steps. With a = 1/3 and b =
// 2/3 the curve is x = t, so the first step already has f = 0. A span of zero or less answers 0.5.
double solveCurveParameter(double x0, double x1, double x2, double x3, double x, double tolerance) {
    const double d = x3 - x0;
    if (d <= 0)
        return 0.5;
    const double g = std::clamp((x - x0) / d, 0.0, 1.0);
    const double a = std::clamp((x1 - x0) / d, 0.0, 1.0);
    const double b = std::clamp((x2 - x0) / d, 0.0, 1.0);
    double t = g;
    for (int i = 0; i < 64; ++i) {
        const double r = 1.0 - t;
        const double f = 3.0 * a * t * r * r + 3.0 * b * r * t * t + t * t * t - g;
        if (std::fabs(f) < tolerance)
            break;
        const double df = (9.0 * t * t - 12.0 * t + 3.0) * a + (6.0 * t - 9.0 * t * t) * b + 3.0 * t * t;
        if (df == 0)
            break;
        t -= f / df;
    }
    return t;
}

namespace {

double curveValue(std::span<const double> c, double x) {
    constexpr double tolerance = 0.000001;
    // Four numbers are one segment from (0, 0) to (1, 1), with the first control at (c0, c1) and
    // the second at (1 - c2, 1 - c3).
    if (c.size() == 4) {
        const double t = solveCurveParameter(0.0, c[0], 1.0 - c[2], 1.0, x, tolerance);
        const double r = 1.0 - t;
        return 3.0 * c[1] * t * r * r + 3.0 * (1.0 - c[3]) * r * t * t + t * t * t;
    }
    // Longer curves are points of four numbers: x, y and a handle dx, dy, added after a point and
    // taken away before the next. The walk picks the first segment whose end x is at least x; past
    // the last point, the last y is returned.
    const size_t points = c.size() / 4;
    size_t i = 0;
    while (i + 1 < points && x > c[(i + 1) * 4])
        ++i;
    if (i + 1 >= points)
        return c[(points - 1) * 4 + 1];
    const double* p = &c[i * 4];
    const double* q = &c[(i + 1) * 4];
    const double t = solveCurveParameter(p[0], p[0] + p[2], q[0] - q[2], q[0], x, tolerance);
    return bezier(p[1], p[1] + p[3], q[1] - q[3], q[1], t);
}

} // namespace

double applyCurve(std::span<const double> c, double x) {
    if (!isValidCurve(c))
        return x;
    // Values far outside the editor's range can overflow; such a curve counts as none.
    const double y = curveValue(c, x);
    return std::isfinite(y) ? y : x;
}

namespace {

double length(const Point3& a, const Point3& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

} // namespace

Point3 interpolatePoint(double t, const Point3& p0, const Point3& p1, const Point3& p2, const Point3& p3) {
    // The inner controls lean towards the outer neighbours, each weighted by the neighbouring
    // segment length r or w against the middle length u. A zero u means the segment is a single
    // point, so p1 is returned, and u > 0 keeps both divisors positive.
    const double r = length(p1, p0);
    const double u = length(p2, p1);
    const double w = length(p3, p2);
    if (u <= 0)
        return p1;
    // The pointer to member runs the same formula on x, y and z.
    auto axis = [&](double Point3::*m) {
        const double c1 = p1.*m + ((p2.*m - p1.*m) * r + (p1.*m - p0.*m) * u) / (2.0 * (u + r));
        const double c2 = p2.*m - ((p3.*m - p2.*m) * u + (p2.*m - p1.*m) * w) / (2.0 * (w + u));
        return bezier(p1.*m, c1, c2, p2.*m, t);
    };
    return {axis(&Point3::x), axis(&Point3::y), axis(&Point3::z)};
}

std::string formatCurveNumber(double value) {
    std::string text = System::formatFixed6(value);
    System::trimDecimalZeros(text);
    return text;
}

std::string formatCurveValues(std::span<const double> values) {
    std::string text;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i)
            text += ',';
        text += formatCurveNumber(values[i]);
    }
    return text;
}

namespace {

const char* skipBlanks(const std::string& text) {
    const char* p = text.c_str();
    while (*p && std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    // from_chars takes no plus sign; a sign followed by another sign is no number either way.
    if (*p == '+' && p[1] != '-' && p[1] != '+')
        ++p;
    return p;
}

} // namespace

namespace {

// The plain decimals files are full of ("-12.50", "100"): up to 15 digits and no exponent, read as
// their digits over a power of ten. Both are exact doubles, so the one rounded division gives what
// from_chars gives. False for any other text.
bool readPlainDecimal(const char* p, const char* end, double& value) {
    static constexpr double Powers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    PlainDecimal decimal;
    if (!scanPlainDecimal(p, end, decimal) || (decimal.stop < end && (*decimal.stop == 'e' || *decimal.stop == 'E')))
        return false;
    // For example, "-12.50" scans as digits 1250, fraction 2 and negative, giving -(1250 / 100) =
    // -12.5. Fifteen digits stay below 2^53, and fraction is at most 15, inside Powers.
    const double magnitude = static_cast<double>(decimal.digits) / Powers[decimal.fraction];
    value = decimal.negative ? -magnitude : magnitude;
    return true;
}

} // namespace

bool scanPlainDecimal(const char* p, const char* end, PlainDecimal& decimal) {
    decimal = PlainDecimal{};
    // The sign is taken only once. The scan stops at the first character that is neither a digit
    // nor the first '.', so "1.2.3" stops at the second dot with 1.2.
    decimal.negative = p < end && *p == '-';
    p += decimal.negative;
    int count = 0;
    bool point = false;
    for (; p < end; ++p) {
        if (*p >= '0' && *p <= '9') {
            if (++count > 15)
                return false;
            decimal.digits = decimal.digits * 10 + static_cast<uint64_t>(*p - '0');
            decimal.fraction += point;
        } else if (*p == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    decimal.stop = p;
    // At least one digit is needed: "." and "-" alone are no number.
    return count > 0;
}

double readDouble(const std::string& text) {
    const char* p = skipBlanks(text);
    if (double plain; readPlainDecimal(p, text.c_str() + text.size(), plain))
        return plain;
    double value = 0;
    const auto result = std::from_chars(p, text.c_str() + text.size(), value, std::chars_format::general);
    if (result.ec == std::errc::invalid_argument)
        throw std::invalid_argument("invalid stod argument");
    if (result.ec == std::errc::result_out_of_range)
        throw std::out_of_range("stod argument out of range");
    return value;
}

double readFiniteDouble(const std::string& text) {
    const double value = readDouble(text);
    // from_chars accepts the "inf" and "nan" spellings, so the finite check is kept apart from
    // readDouble.
    if (std::isnan(value))
        throw std::invalid_argument("invalid stod argument");
    if (std::isinf(value))
        throw std::out_of_range("stod argument out of range");
    return value;
}

int32_t readInt(const std::string& text) {
    int value = 0;
    const std::errc result = System::readInt(text, value);
    if (result == std::errc::invalid_argument)
        throw std::invalid_argument("invalid stoi argument");
    if (result == std::errc::result_out_of_range)
        throw std::out_of_range("stoi argument out of range");
    return value;
}

std::vector<std::pair<std::string, std::string>> readParamsFile(const std::wstring& path) {
    std::vector<std::pair<std::string, std::string>> pairs;
    // A missing or unreadable file gives an empty list, as an empty file does. Lines follow the
    // palette file rules (CR stripped, ';' comments, exactly one '='), and pairs keep file order
    // with repeated keys all kept.
    std::ifstream in(System::toUtf8(System::FileName::expanded(path)), std::ios::binary);
    if (!in)
        return pairs;
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        if (line.empty() || line[0] == ';')
            continue;
        const auto fields = System::split(line, '=');
        if (fields.size() != 2)
            continue;
        pairs.emplace_back(fields[0], fields[1]);
    }
    return pairs;
}

} // namespace Effect
