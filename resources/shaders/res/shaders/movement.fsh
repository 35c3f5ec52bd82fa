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
vec4 storedMove(vec3 c, int weight, float alpha)
{
    ivec4 s = ivec4(storedByte(c.r), storedByte(c.g), storedByte(c.b), storedByte(0.99));
    ivec4 under = ivec4(0, 0, 0, 255);
    int k = weight == 0 ? 255 - s.a : weight == 1 ? storedByte(alpha) : 0;
    ivec4 kept = min(byteProduct(s, ivec4(s.a)) + byteProduct(under, ivec4(k)), 255);
    return vec4(kept) * (1.0 / 255.0);
}
#endif
vec3 at(sampler2D picture, vec2 size, vec2 p)
{
    return fxaaEnabled ? fxaa(picture, p, 1.0 / size) : texture(picture, p).rgb;
}
// The colour a movement takes from `picture` at the pixel: from its map of places, or from
// its moved points from row `row` on.
vec3 movedColour(sampler2D picture, vec2 size, bool twoSources, bool fromPoints, sampler2D places, int row,
    ivec2 pixel)
{
    vec4 source = vec4(0.0);
    if (!fromPoints) {
        source = texelFetch(places, pixel, 0);
    } else {
        vec4 points = texelFetch(corners, pixel, 0);
        vec4 w = texelFetch(weights, pixel, 0);
        if (points.w > 0.5)
            source = w.x * texelFetch(movedPoints, row * kPointsWidth + int(points.x))
                + w.y * texelFetch(movedPoints, row * kPointsWidth + int(points.y))
                + w.z * texelFetch(movedPoints, row * kPointsWidth + int(points.z));
    }
    return twoSources ? 0.5 * (at(picture, size, source.xy) + at(picture, size, source.zw))
                      : at(picture, size, source.xy);
}
#if defined(KEPT_MOVED)
// The list end's kept picture is another movement's, which nothing else reads: worked out
// here as that movement's own pass would hold it.
uniform sampler2D keptTex;
uniform sampler2D keptCoordinates;
uniform vec2 keptRenderSize;
uniform int keptPointsRow;
uniform bool keptBlend;
uniform bool keptInterpolated;
uniform int keptUnderWeight;
uniform float keptUnderAlpha;
#endif
void main()
{
    ivec2 pixel = ivec2(gl_FragCoord.xy);
    vec3 c = movedColour(tex, avsRenderSize, blend, interpolated, coordinates, pointsRow, pixel);
#if defined(THROUGH_LIST_END)
#if defined(KEPT_MOVED)
    vec4 kept = storedMove(movedColour(keptTex, keptRenderSize, keptBlend, keptInterpolated, keptCoordinates,
        keptPointsRow, pixel), keptUnderWeight, keptUnderAlpha);
#else
    vec4 kept = texture(dest, tc);
#endif
    fragColor = listEndBlended(storedMove(c, underWeight, underAlpha), kept, pixel);
#else
    fragColor = vec4(c, 0.99);
#endif
}
