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
#if defined(THROUGH_LIST_END)
// The list end that reads this movement's picture, in a variant that draws the list end's
// pass: the moved colour as the movement's own 8-bit picture would hold it (drawn by source
// alpha over opaque black, or over nothing), blended with the list end's kept picture, so
// the movement needs no pass of its own.
uniform sampler2D dest;
LIST_END_BLEND
uniform float storeScale;
// What the movement's pass keeps of the picture under it: 0 one minus source alpha of opaque
// black, 1 the constant alpha "underAlpha" of it, 2 nothing.
uniform int underWeight;
uniform float underAlpha;
int storedByte(float v)
{
    return int(roundEven(clamp(v, 0.0, 1.0) * storeScale * 256.0));
}
// Bytes multiplied as the rasteriser multiplies them: a * b / 255, rounded.
ivec4 byteProduct(ivec4 a, ivec4 b)
{
    ivec4 ab = a * b;
    return (ab + (ab >> 8) + 128) >> 8;
}
vec4 storedMove(vec3 c)
{
    ivec4 s = ivec4(storedByte(c.r), storedByte(c.g), storedByte(c.b), storedByte(0.99));
    ivec4 under = ivec4(0, 0, 0, 255);
    int k = underWeight == 0 ? 255 - s.a : underWeight == 1 ? storedByte(underAlpha) : 0;
    ivec4 kept = min(byteProduct(s, ivec4(s.a)) + byteProduct(under, ivec4(k)), 255);
    return vec4(kept) * (1.0 / 255.0);
}
#endif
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
#if defined(THROUGH_LIST_END)
    fragColor = listEndBlended(storedMove(c), texture(dest, tc), pixel);
#else
    fragColor = vec4(c, 0.99);
#endif
}
