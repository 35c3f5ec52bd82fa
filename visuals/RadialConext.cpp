/*
 * Builds a triangle mesh ring by ring around the origin and then packs it for drawing. The
 * constructor lays down one small triangle; expand works out the next radius and passes it to one
 * of two stitching methods, which append a full ring of vertices and join it to the ring before.
 * Both rely on the last m_ringCount entries of m_vertices being the outermost ring, so rings are
 * appended whole and in order. Triangles with no corner in the bounds are skipped, and
 * produceResult leaves out the vertices that no kept triangle uses.
 */
#include "visuals/RadialConext.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace dj::visuals {

namespace {

constexpr double kPi = 3.141592653589793;

// The annulus formula in the mixed precision the mesh is defined with.
float nextRadius(float r, float area)
{
    // The square is taken in float, the sum in double, and the root in float again. With r = 0.5
    // and area = 0.9375 this is 0.25 + 0.2984, so about 0.7405.
    const float r2 = r * r;
    return std::sqrt(float(double(r2) + double(area) / kPi));
}

} // namespace

float calcNextRadius(float r, float area)
{
    return nextRadius(r, area);
}

RadialConext::RadialConext(QVector2D size, QObject* parent)
    : QObject(parent)
    , m_size(size)
    , m_bounds(-double(size.x()) / 2.0, -double(size.y()) / 2.0, double(size.x()), double(size.y()))
{
    pushInitial(0.5f);
}

void RadialConext::pushInitial(float r)
{
    const float a = float(2.0 * kPi / 3.0);
    m_vertices.append(QVector2D(r, 0.0f));
    m_vertices.append(QVector2D(r * std::cos(a), r * std::sin(a)));
    m_vertices.append(QVector2D(r * std::cos(2.0f * a), r * std::sin(2.0f * a)));
    m_indices.append({0, 1, 2});
    m_radius = r;
    m_vertexArea = r * r;
    m_ringCount = 3;
}

void RadialConext::pushVertices(QList<QVector2D>& list, float radius, unsigned count) const
{
    // Angles start at 0 in each ring, so vertex i of an equal ring, or 2i of a doubled one, lines
    // up with inner vertex i.
    const float step = float(2.0 * kPi / double(float(count)));
    for (unsigned i = 0; i < count; ++i) {
        const float angle = float(i) * step;
        list.append(QVector2D(std::cos(angle) * radius, std::sin(angle) * radius));
    }
}

bool RadialConext::expand()
{
    // The area per vertex grows by a quarter with each ring from 0.25 and reaches its cap of 121
    // on the 28th call.
    m_vertexArea = std::min(m_maxEdge * m_maxEdge, m_vertexArea * 1.25f);
    const float newRadius = nextRadius(m_radius, float(m_ringCount) * m_vertexArea);
    const float spacing = float(double(newRadius) * 2.0 * kPi / double(m_ringCount));
    // A gap wider than the vertex spacing keeps the count; otherwise it doubles. On the first call
    // the gap is 0.24 and the spacing 1.55, so 3 vertices become 6.
    return newRadius - m_radius > spacing ? pushSameCount(newRadius) : pushDoubling(newRadius);
}

bool RadialConext::pushSameCount(float newRadius)
{
    const auto first = unsigned(m_vertices.size());
    const unsigned c = m_ringCount;
    const unsigned start = first - c;
    pushVertices(m_vertices, newRadius, c);
    bool kept = false;
    unsigned o = start;
    unsigned n = first;
    for (unsigned i = 0; i + 1 < c; ++i, ++o, ++n) {
        tryPushTriangle(o, n, n + 1, kept);
        tryPushTriangle(o, n + 1, o + 1, kept);
    }
    // The last quad wraps round to the first vertex of both rings.
    tryPushTriangle(o, n, first, kept);
    tryPushTriangle(o, first, start, kept);
    m_radius = newRadius;
    return kept;
}

bool RadialConext::pushDoubling(float newRadius)
{
    const auto first = unsigned(m_vertices.size());
    const unsigned c = m_ringCount;
    const unsigned start = first - c;
    pushVertices(m_vertices, newRadius, 2 * c);
    bool kept = false;
    // Each inner vertex gets three triangles, so an inner ring of 3 offers 9; the last three wrap
    // round after the loop.
    for (unsigned k = 0; k + 1 < c; ++k) {
        const unsigned o = start + k;
        const unsigned n = first + 2 * k;
        tryPushTriangle(o, n, n + 1, kept);
        tryPushTriangle(o, n + 1, o + 1, kept);
        tryPushTriangle(o + 1, n + 1, n + 2, kept);
    }
    const unsigned o = start + c - 1;
    const unsigned n = first + 2 * c - 2;
    tryPushTriangle(o, n, n + 1, kept);
    tryPushTriangle(o, n + 1, start, kept);
    tryPushTriangle(start, n + 1, first, kept);
    m_ringCount = 2 * c;
    m_radius = newRadius;
    return kept;
}

void RadialConext::tryPushTriangle(unsigned a, unsigned b, unsigned c, bool& kept)
{
    const auto inside = [this](unsigned i) {
        const QVector2D p = m_vertices.at(i);
        const double x = p.x(), y = p.y();
        return x >= m_bounds.left() && x <= m_bounds.left() + m_bounds.width() && y >= m_bounds.top()
            && y <= m_bounds.top() + m_bounds.height();
    };
    if (inside(a) || inside(b) || inside(c)) {
        // Swapping the last two corners reverses the winding the callers list.
        m_indices.append({a, c, b});
        kept = true;
    }
}

void RadialConext::produceResult(QList<QVector4D>& vertexData, QList<unsigned int>& indexData) const
{
    constexpr unsigned kNone = std::numeric_limits<unsigned>::max();
    QList<unsigned> remap(m_vertices.size(), kNone);
    indexData.reserve(m_indices.size());
    unsigned next = 0;
    if (m_indices.size() >= 3) {
        for (const unsigned i : m_indices) {
            // Vertices are numbered from 0 as the indices first meet them.
            if (remap[i] == kNone)
                remap[i] = next++;
            indexData.append(remap[i]);
        }
    }
    vertexData.resize(next);
    const float sx = 2.0f / m_size.x(), sy = 2.0f / m_size.y();
    const float ux = 1.0f / m_size.x(), uy = 1.0f / m_size.y();
    for (qsizetype v = 0; v < m_vertices.size(); ++v) {
        if (remap[v] == kNone)
            continue;
        const QVector2D p = m_vertices[v];
        // The v axis runs down while y runs up: the corner (w/2, h/2) becomes clip (1, 1) with u =
        // 1, v = 0.
        vertexData[remap[v]] = QVector4D(p.x() * sx, p.y() * sy, p.x() * ux + 0.5f, 0.5f - p.y() * uy);
    }
}

} // namespace dj::visuals
