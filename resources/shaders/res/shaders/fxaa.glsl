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

// The same filter on a picture read unfiltered and clamped at its edges, drawn at twice its
// size: a texel of 1/"avsRenderSize" is half the picture's. The corners then fall a quarter
// texel from the picture's texel edges, in two adjacent columns and rows, and so do the
// centre and the reads a sixth of the direction away (at most two thirds of a texel): those
// take the colours of the corners whose texels they fall in. The centre's luma is then one
// of the corners' and leaves the range of the lumas as the corners make it.
vec3 cornerAt(vec2 place, vec2 scale, vec2 second, vec3 nw, vec3 ne, vec3 sw, vec3 se)
{
    bvec2 far = greaterThanEqual(place * scale, second);
    return far.y ? (far.x ? se : sw) : (far.x ? ne : nw);
}

vec3 fxaaHalf(sampler2D t, vec2 uv, vec2 texel)
{
    vec3 cnw = texture(t, uv + vec2(-1.0, -1.0) * texel).rgb;
    vec3 cne = texture(t, uv + vec2(1.0, -1.0) * texel).rgb;
    vec3 csw = texture(t, uv + vec2(-1.0, 1.0) * texel).rgb;
    vec3 cse = texture(t, uv + vec2(1.0, 1.0) * texel).rgb;
    float nw = fxaaLuma(cnw);
    float ne = fxaaLuma(cne);
    float sw = fxaaLuma(csw);
    float se = fxaaLuma(cse);
    // Where the corners' second column and row start (at an edge both columns are one).
    vec2 scale = vec2(textureSize(t, 0));
    vec2 second = floor((uv + vec2(-1.0, -1.0) * texel) * scale) + 1.0;
    vec2 dir = fxaaStep(nw, ne, sw, se, texel);
    vec3 a = 0.5 * (cornerAt(uv - dir / 6.0, scale, second, cnw, cne, csw, cse)
                    + cornerAt(uv + dir / 6.0, scale, second, cnw, cne, csw, cse));
    return fxaaChoose(t, uv, dir, a, nw, nw, ne, sw, se);
}
