#version 150
// Blends the incoming picture (source) with a kept one (dest) by a blend code.
in vec2 tc;
out vec4 fragColor;
uniform sampler2D source;
uniform sampler2D dest;
uniform int blend;
uniform float blendVal;
vec4 saturate(vec4 c) { return vec4(clamp(c.rgb, 0.0, 1.0), 1.0); }
// The incoming picture as it stands, or, in a variant with a recolouring defined, the source
// recoloured as the recolouring's own opaque 8-bit picture would hold it, so the recolouring
// needs no pass of its own.
#if defined(RECOLOUR_COLOR_MAP)
COLOR_MAP_CODE
#elif defined(RECOLOUR_INVERT)
INVERT_CODE
#elif defined(RECOLOUR_FADEOUT)
FADEOUT_CODE
#endif
#if defined(RECOLOUR_COLOR_MAP) || defined(RECOLOUR_INVERT) || defined(RECOLOUR_FADEOUT)
// 255 / 256, given as a uniform so that the compiler keeps the product as it stands.
uniform float storeScale;
#endif
vec4 incoming(vec2 p)
{
#if defined(RECOLOUR_COLOR_MAP) || defined(RECOLOUR_INVERT) || defined(RECOLOUR_FADEOUT)
    // Stored as a byte the way the rasteriser stores it (scaled by 255 / 256, rounded to the
    // nearest 256th), then read back as a texture reads a byte.
    vec3 c = clamp(recoloured(texture(source, p)).rgb, 0.0, 1.0) * storeScale;
    return vec4(roundEven(c * 256.0) * (1.0 / 255.0), 1.0);
#else
    return texture(source, p);
#endif
}
void main()
{
    vec4 s = incoming(tc);
    vec4 d = texture(dest, tc);
    ivec2 p = ivec2(gl_FragCoord.xy);
    if (blend == -1) fragColor = d;
    else if (blend == 0) fragColor = s;
    else if (blend == 1) fragColor = (s + d) * 0.5;
    else if (blend == 2) fragColor = saturate(s + d);
    else if (blend == 3) fragColor = ((p.x & 1) != (p.y & 1)) ? s : d;
    else if (blend == 4) fragColor = ((p.y & 1) == 0) ? s : d;
    else if (blend == 5) fragColor = saturate(d - s);
    else if (blend == 6) fragColor = saturate(s - d);
    else if (blend == 7) {
        ivec3 a = ivec3(s.rgb * 1023.0);
        ivec3 b = ivec3(d.rgb * 1023.0);
        fragColor = vec4(vec3(a ^ b) / 1023.0, 1.0);
    }
    else if (blend == 8) fragColor = max(s, d);
    else if (blend == 9) fragColor = min(s, d);
    else if (blend == 10) fragColor = s * d;
    else if (blend == 11) fragColor = s * blendVal + d * (1.0 - blendVal);
    else fragColor = vec4(0.0);
}
