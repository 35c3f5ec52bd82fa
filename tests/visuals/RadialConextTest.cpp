#include "visuals/RadialConext.h"

#include <gtest/gtest.h>

#include <set>

using dj::visuals::RadialConext;

TEST(RadialConext, RingsGrowByDoublingThenKeepTheirCount)
{
    RadialConext mesh(QVector2D(1920, 1080));
    ASSERT_EQ(mesh.vertices().size(), 3);
    EXPECT_FLOAT_EQ(mesh.vertices()[1].x(), -0.50000006f * 0.5f);
    EXPECT_FLOAT_EQ(mesh.vertices()[2].y(), -0.86602545f * 0.5f);
    struct Ring {
        unsigned count;
        float radius;
    };
    const Ring rings[] = {{6, 0.741f}, {12, 1.138f}, {24, 1.778f}, {24, 2.797f}, {48, 0.0f}};
    for (const Ring& r : rings) {
        ASSERT_TRUE(mesh.expand());
        EXPECT_EQ(mesh.ringCount(), r.count);
        if (r.radius > 0) {
            EXPECT_NEAR(mesh.radius(), r.radius, 0.001);
        }
    }
    // The stored triangles are their candidates as first, third, second: the first kept one of
    // the first doubling is (o, n, n+1) = (0, 3, 4) stored as (0, 4, 3).
    EXPECT_EQ(mesh.indices().mid(3, 3), QList<unsigned int>({0, 4, 3}));
}

TEST(RadialConext, ASmallSurfaceStopsAtTheFirstRingOutsideIt)
{
    RadialConext mesh(QVector2D(2, 2));
    int expansions = 0;
    while (mesh.expand())
        ++expansions;
    EXPECT_EQ(expansions, 3) << "the fourth ring (radius " << mesh.radius() << ") has no corner on the surface";
    EXPECT_NEAR(mesh.radius(), 2.797f, 0.001);

    QList<QVector4D> vertices;
    QList<unsigned int> indices;
    mesh.produceResult(vertices, indices);
    EXPECT_EQ(indices.size(), mesh.indices().size());
    EXPECT_EQ(indices.size() % 3, 0);
    const std::set<unsigned int> used(mesh.indices().begin(), mesh.indices().end());
    EXPECT_EQ(size_t(vertices.size()), used.size()) << "every output vertex is used";
    EXPECT_LT(vertices.size(), mesh.vertices().size()) << "the outer ring's vertices are dropped";
    // Output order is the order of first use: the first triangle's corners are 0, 1, 2.
    EXPECT_EQ(indices.mid(0, 3), QList<unsigned int>({0, 1, 2}));
    for (const QVector4D& v : vertices) {
        // Clip position and the unmoved picture's coordinate agree: u = (x + 1) / 2, v = (1 - y) / 2.
        EXPECT_NEAR(v.z(), (v.x() + 1.0f) / 2.0f, 1e-6);
        EXPECT_NEAR(v.w(), (1.0f - v.y()) / 2.0f, 1e-6);
    }
}

TEST(RadialConext, AFullSurfaceIsCoveredToItsCorners)
{
    RadialConext mesh(QVector2D(640, 360));
    int rings = 0;
    while (mesh.expand() && rings < 10000)
        ++rings;
    QList<QVector4D> vertices;
    QList<unsigned int> indices;
    mesh.produceResult(vertices, indices);
    float reach = 0;
    for (const QVector4D& v : vertices)
        reach = std::max(reach, std::min(std::abs(v.x()), std::abs(v.y())));
    std::printf("640 x 360: %d rings, %lld vertices, %lld triangles\n", rings, static_cast<long long>(vertices.size()),
        static_cast<long long>(indices.size() / 3));
    EXPECT_GE(reach, 1.0f) << "some triangle reaches past a corner";
    // Far out no vertex covers more than about 121 square pixels.
    EXPECT_LT(double(640 * 360) / double(vertices.size()), 121.0);
}
