#version 150
// Every mesh point moved at once, one vertex a point, caught into a buffer by transform
// feedback: a movement whose code has variables runs this each frame in place of drawing its
// mesh's many small triangles, and nothing is rasterised.
uniform sampler2D points; // each point's place in z and w, one texel a point
const int kPointsWidth = POINTS_WIDTH;
out vec4 movedPoint;
MOVEMENT_CODE
void main()
{
    movedPoint = movedSources(texelFetch(points, ivec2(gl_VertexID % kPointsWidth, gl_VertexID / kPointsWidth), 0).zw);
}
