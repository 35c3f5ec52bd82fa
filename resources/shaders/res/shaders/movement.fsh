#version 150
// The moved picture: the texture where the mesh's code sent each point, or the even mix of
// both places with "blend" set. The places come from the map the mesh drew, pixel by pixel,
// or, for code with variables, from the moved mesh points the pixel lies between, weighted
// as the mesh's triangles cover the picture.
in vec2 tc;
out vec4 fragColor;
uniform sampler2D tex;
uniform sampler2D coordinates;
uniform bool blend;
uniform bool fxaaEnabled;
uniform vec2 avsRenderSize;
uniform bool interpolated;
uniform sampler2D corners;
uniform sampler2D weights;
uniform samplerBuffer movedPoints;
uniform int pointsRow;
const int kPointsWidth = POINTS_WIDTH;
vec4 moved(float point)
{
    int k = int(point);
    return texelFetch(movedPoints, pointsRow * kPointsWidth + k);
}
FXAA_FILTER
vec3 at(vec2 p)
{
    return fxaaEnabled ? fxaa(tex, p, 1.0 / avsRenderSize) : texture(tex, p).rgb;
}
void main()
{
    ivec2 pixel = ivec2(gl_FragCoord.xy);
    vec4 source = vec4(0.0);
    if (!interpolated) {
        source = texelFetch(coordinates, pixel, 0);
    } else {
        vec4 points = texelFetch(corners, pixel, 0);
        vec4 w = texelFetch(weights, pixel, 0);
        if (points.w > 0.5)
            source = w.x * moved(points.x) + w.y * moved(points.y) + w.z * moved(points.z);
    }
    vec3 c = blend ? 0.5 * (at(source.xy) + at(source.zw)) : at(source.xy);
    fragColor = vec4(c, 0.99);
}
