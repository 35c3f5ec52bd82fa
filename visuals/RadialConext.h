#pragma once

// The triangle mesh a movement warps the picture over: rings of vertices grown outward from
// the centre of the surface, finest near the centre (where polar movements distort most) and
// at most 121 square pixels a vertex farther out, without the triangles that cannot touch the
// surface. Geometry in surface pixels, origin at the centre, y up; single precision as the
// mesh has always been built, so that meshes match vertex for vertex.
#include <QList>
#include <QObject>
#include <QRectF>
#include <QVector2D>
#include <QVector4D>

namespace dj::visuals {

class RadialConext : public QObject {
public:
    explicit RadialConext(QVector2D size, QObject* parent = nullptr);

    // Adds one ring; true when one of its triangles was kept. Called until it returns false.
    bool expand();
    bool pushSameCount(float newRadius);
    bool pushDoubling(float newRadius);
    void tryPushTriangle(unsigned a, unsigned b, unsigned c, bool& kept);
    void pushVertices(QList<QVector2D>& list, float radius, unsigned count) const;
    // The compacted mesh: (clip x, clip y, u, v) per used vertex, in order of first use.
    void produceResult(QList<QVector4D>& vertexData, QList<unsigned int>& indexData) const;

    const QList<QVector2D>& vertices() const { return m_vertices; }
    const QList<unsigned int>& indices() const { return m_indices; }
    float radius() const { return m_radius; }
    unsigned ringCount() const { return m_ringCount; }

private:
    void pushInitial(float r);

    float m_initialRadius = 0.5f;
    float m_maxEdge = 11.0f;
    QList<QVector2D> m_vertices;
    QList<unsigned int> m_indices;
    QVector2D m_size;
    float m_vertexArea = 0.0f;
    float m_radius = 0.0f;
    unsigned m_ringCount = 0;
    QRectF m_bounds;
};

// The radius whose annulus around r holds `area`: sqrt(r² + area / π).
float calcNextRadius(float r, float area);

} // namespace dj::visuals
