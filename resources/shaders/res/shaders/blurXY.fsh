#version 150
// Blends the incoming picture (source) with a kept one (dest) by a blend code.
in vec2 tc;
out vec4 fragColor;
uniform sampler2D source;
uniform sampler2D dest;
uniform int blend;
uniform float blendVal;
vec4 saturate(vec4 c) { return vec4(clamp(c.rgb, 0.0, 1.0), 1.0); }
void main()
{
    vec4 s = texture(source, tc);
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
