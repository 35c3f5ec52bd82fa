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
