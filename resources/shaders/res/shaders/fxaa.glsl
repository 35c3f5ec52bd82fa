// A compact FXAA: the picture at uv blurred along its edges, chosen by the lumas of the
// centre and its four diagonal neighbours one texel away.
vec3 fxaa(sampler2D t, vec2 uv, vec2 texel)
{
    const vec3 weights = vec3(0.299, 0.587, 0.114);
    float nw = dot(texture(t, uv + vec2(-1.0, -1.0) * texel).rgb, weights);
    float ne = dot(texture(t, uv + vec2(1.0, -1.0) * texel).rgb, weights);
    float sw = dot(texture(t, uv + vec2(-1.0, 1.0) * texel).rgb, weights);
    float se = dot(texture(t, uv + vec2(1.0, 1.0) * texel).rgb, weights);
    float m = dot(texture(t, uv).rgb, weights);
    vec2 dir = vec2(-((nw + ne) - (sw + se)), (nw + sw) - (ne + se));
    float reduce = max((nw + ne + sw + se) * 0.25 * (1.0 / 8.0), 1.0 / 128.0);
    dir = clamp(dir * (1.0 / (min(abs(dir.x), abs(dir.y)) + reduce)), vec2(-8.0), vec2(8.0)) * texel;
    vec3 a = 0.5 * (texture(t, uv - dir / 6.0).rgb + texture(t, uv + dir / 6.0).rgb);
    vec3 b = a * 0.5 + 0.25 * (texture(t, uv - dir * 0.5).rgb + texture(t, uv + dir * 0.5).rgb);
    float lb = dot(b, weights);
    float lowest = min(m, min(min(nw, ne), min(sw, se)));
    float highest = max(m, max(max(nw, ne), max(sw, se)));
    return (lb < lowest || lb > highest) ? a : b;
}

// The same filter on a picture read unfiltered and clamped at its edges, drawn at twice its
// size: a texel of 1/"avsRenderSize" is half the picture's. The corners then fall a quarter
// texel from the picture's texel edges, in two adjacent columns and rows, and so do the
// centre and the reads a sixth of the direction away (at most two thirds of a texel): those
// take the colours of the corners whose texels they fall in.
vec3 cornerAt(vec2 place, vec2 scale, vec2 second, vec3 nw, vec3 ne, vec3 sw, vec3 se)
{
    bvec2 far = greaterThanEqual(place * scale, second);
    return far.y ? (far.x ? se : sw) : (far.x ? ne : nw);
}

vec3 fxaaHalf(sampler2D t, vec2 uv, vec2 texel)
{
    const vec3 weights = vec3(0.299, 0.587, 0.114);
    vec3 cnw = texture(t, uv + vec2(-1.0, -1.0) * texel).rgb;
    vec3 cne = texture(t, uv + vec2(1.0, -1.0) * texel).rgb;
    vec3 csw = texture(t, uv + vec2(-1.0, 1.0) * texel).rgb;
    vec3 cse = texture(t, uv + vec2(1.0, 1.0) * texel).rgb;
    float nw = dot(cnw, weights);
    float ne = dot(cne, weights);
    float sw = dot(csw, weights);
    float se = dot(cse, weights);
    // Where the corners' second column and row start (at an edge both columns are one).
    vec2 scale = vec2(textureSize(t, 0));
    vec2 second = floor((uv + vec2(-1.0, -1.0) * texel) * scale) + 1.0;
    float m = dot(cornerAt(uv, scale, second, cnw, cne, csw, cse), weights);
    vec2 dir = vec2(-((nw + ne) - (sw + se)), (nw + sw) - (ne + se));
    float reduce = max((nw + ne + sw + se) * 0.25 * (1.0 / 8.0), 1.0 / 128.0);
    dir = clamp(dir * (1.0 / (min(abs(dir.x), abs(dir.y)) + reduce)), vec2(-8.0), vec2(8.0)) * texel;
    vec3 a = 0.5 * (cornerAt(uv - dir / 6.0, scale, second, cnw, cne, csw, cse)
                    + cornerAt(uv + dir / 6.0, scale, second, cnw, cne, csw, cse));
    vec3 b = a * 0.5 + 0.25 * (texture(t, uv - dir * 0.5).rgb + texture(t, uv + dir * 0.5).rgb);
    float lb = dot(b, weights);
    float lowest = min(m, min(min(nw, ne), min(sw, se)));
    float highest = max(m, max(max(nw, ne), max(sw, se)));
    return (lb < lowest || lb > highest) ? a : b;
}
