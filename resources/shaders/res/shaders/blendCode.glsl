// The blend codes: the incoming picture (s) with a kept one (d) at pixel p.
uniform int blend;
uniform float blendVal;
vec4 saturate(vec4 c) { return vec4(clamp(c.rgb, 0.0, 1.0), 1.0); }
vec4 blended(vec4 s, vec4 d, ivec2 p)
{
    if (blend == -1) return d;
    else if (blend == 0) return s;
    else if (blend == 1) return (s + d) * 0.5;
    else if (blend == 2) return saturate(s + d);
    else if (blend == 3) return ((p.x & 1) != (p.y & 1)) ? s : d;
    else if (blend == 4) return ((p.y & 1) == 0) ? s : d;
    else if (blend == 5) return saturate(d - s);
    else if (blend == 6) return saturate(s - d);
    else if (blend == 7) {
        ivec3 a = ivec3(s.rgb * 1023.0);
        ivec3 b = ivec3(d.rgb * 1023.0);
        return vec4(vec3(a ^ b) / 1023.0, 1.0);
    }
    else if (blend == 8) return max(s, d);
    else if (blend == 9) return min(s, d);
    else if (blend == 10) return s * d;
    else if (blend == 11) return s * blendVal + d * (1.0 - blendVal);
    else return vec4(0.0);
}
