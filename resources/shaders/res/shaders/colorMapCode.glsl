// The colour map's recolouring: one channel of each pixel through a 256-entry gradient,
// blended with the pixel.
uniform sampler2D map;
uniform int sourceChannel;
uniform int mapBlend;
uniform float mapBlendVal;
vec4 recoloured(vec4 d)
{
    float x = 0.0;
    if (sourceChannel == 0)
        x = d.r;
    else if (sourceChannel == 1)
        x = d.g;
    else if (sourceChannel == 2)
        x = d.b;
    else if (sourceChannel == 3)
        x = (d.r + d.g + d.b) / 2.0;
    else if (sourceChannel == 4)
        x = max(d.r, max(d.g, d.b));
    else if (sourceChannel == 5)
        x = (d.r + d.g + d.b) / 3.0;
    vec4 s = vec4(texture(map, vec2(x, 0.5)).rgb, 1.0);
    vec4 o;
    if (mapBlend == 0)
        o = s;
    else if (mapBlend == 1)
        o = vec4(clamp(s.rgb + d.rgb, 0.0, 1.0), 1.0);
    else if (mapBlend == 2)
        o = max(s, d);
    else if (mapBlend == 3)
        o = min(s, d);
    else if (mapBlend == 4)
        o = (s + d) / 2.0;
    else if (mapBlend == 5)
        o = vec4(clamp(s.rgb - d.rgb, 0.0, 1.0), 1.0);
    else if (mapBlend == 6)
        o = vec4(clamp(d.rgb - s.rgb, 0.0, 1.0), 1.0);
    else if (mapBlend == 7)
        o = s * d;
    else if (mapBlend == 8)
        o = vec4(vec3(ivec3(s.rgb * 1023.0) ^ ivec3(d.rgb * 1023.0)) / 1023.0, 1.0);
    else if (mapBlend == 9)
        o = s * mapBlendVal + d * (1.0 - mapBlendVal);
    else
        o = vec4(0.0);
    return o;
}
