// A compact FXAA: the picture at uv blurred along its edges, chosen by the lumas of the
// centre and its four diagonal neighbours one texel away.
float fxaaLuma(vec3 colour)
{
    return dot(colour, vec3(0.299, 0.587, 0.114));
}

// The step along the edge the four diagonal lumas show, in the picture's coordinates.
vec2 fxaaStep(float nw, float ne, float sw, float se, vec2 texel)
{
    vec2 dir = vec2(-((nw + ne) - (sw + se)), (nw + sw) - (ne + se));
    float reduce = max((nw + ne + sw + se) * 0.25 * (1.0 / 8.0), 1.0 / 128.0);
    return clamp(dir * (1.0 / (min(abs(dir.x), abs(dir.y)) + reduce)), vec2(-8.0), vec2(8.0)) * texel;
}

// The wider blur b (a and the reads half a step away), or the near one a where b leaves the
// range of the five lumas.
vec3 fxaaChoose(sampler2D t, vec2 uv, vec2 dir, vec3 a, float m, float nw, float ne, float sw, float se)
{
    vec3 b = a * 0.5 + 0.25 * (texture(t, uv - dir * 0.5).rgb + texture(t, uv + dir * 0.5).rgb);
    float lb = fxaaLuma(b);
    float lowest = min(m, min(min(nw, ne), min(sw, se)));
    float highest = max(m, max(max(nw, ne), max(sw, se)));
    return (lb < lowest || lb > highest) ? a : b;
}

vec3 fxaa(sampler2D t, vec2 uv, vec2 texel)
{
    float nw = fxaaLuma(texture(t, uv + vec2(-1.0, -1.0) * texel).rgb);
    float ne = fxaaLuma(texture(t, uv + vec2(1.0, -1.0) * texel).rgb);
    float sw = fxaaLuma(texture(t, uv + vec2(-1.0, 1.0) * texel).rgb);
    float se = fxaaLuma(texture(t, uv + vec2(1.0, 1.0) * texel).rgb);
    float m = fxaaLuma(texture(t, uv).rgb);
    vec2 dir = fxaaStep(nw, ne, sw, se, texel);
    vec3 a = 0.5 * (texture(t, uv - dir / 6.0).rgb + texture(t, uv + dir / 6.0).rgb);
    return fxaaChoose(t, uv, dir, a, m, nw, ne, sw, se);
}

// The same filter on a picture drawn at twice its size, filtered linearly and clamped at its
// edges: a texel of 1/"avsRenderSize" is half the picture's. The centre, its four corners
// and the near reads a sixth of the direction away (at most two thirds of the picture's
// texel) then all fall within one texel of the centre's texel, so they are blended here
// from its 3 × 3 texels rather than each read from the picture; the lumas are blended from
// the texels' lumas. The far reads go to the picture.
float fxaaTent(float a, float b, float c, float u)
{
    return b + u * (u < 0.0 ? b - a : c - b);
}

vec3 fxaaTent(vec3 a, vec3 b, vec3 c, float u)
{
    return b + u * (u < 0.0 ? b - a : c - b);
}

// `u`: the place from the centre texel's middle, in texels, each component in −1 … 1.
float fxaaBetween(float l[9], vec2 u)
{
    return fxaaTent(fxaaTent(l[0], l[1], l[2], u.x), fxaaTent(l[3], l[4], l[5], u.x), fxaaTent(l[6], l[7], l[8], u.x), u.y);
}

vec3 fxaaBetween(vec3 p[9], vec2 u)
{
    return fxaaTent(fxaaTent(p[0], p[1], p[2], u.x), fxaaTent(p[3], p[4], p[5], u.x), fxaaTent(p[6], p[7], p[8], u.x), u.y);
}

vec3 fxaaHalf(sampler2D t, vec2 uv, vec2 texel)
{
    ivec2 last = textureSize(t, 0) - 1;
    vec2 size = vec2(textureSize(t, 0));
    ivec2 centre = ivec2(uv * size);
    vec3 p[9];
    float l[9];
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x) {
            int k = (y + 1) * 3 + x + 1;
            p[k] = texelFetch(t, clamp(centre + ivec2(x, y), ivec2(0), last), 0).rgb;
            l[k] = fxaaLuma(p[k]);
        }
    vec2 at = uv * size - 0.5 - vec2(centre);
    vec2 corner = texel * size;
    float nw = fxaaBetween(l, at + vec2(-1.0, -1.0) * corner);
    float ne = fxaaBetween(l, at + vec2(1.0, -1.0) * corner);
    float sw = fxaaBetween(l, at + vec2(-1.0, 1.0) * corner);
    float se = fxaaBetween(l, at + vec2(1.0, 1.0) * corner);
    float m = fxaaBetween(l, at);
    vec2 dir = fxaaStep(nw, ne, sw, se, texel);
    vec3 a = 0.5 * (fxaaBetween(p, at - dir * size / 6.0) + fxaaBetween(p, at + dir * size / 6.0));
    return fxaaChoose(t, uv, dir, a, m, nw, ne, sw, se);
}
