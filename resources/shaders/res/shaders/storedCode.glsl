// A colour as an opaque 8-bit picture stores it and a texture reads it back: scaled by
// 255 / 256 and rounded to the nearest 256th, as the rasteriser stores it. The scale is a
// uniform so that the compiler keeps the product as it stands.
uniform float storeScale;
vec4 stored(vec4 c)
{
    vec3 scaled = clamp(c.rgb, 0.0, 1.0) * storeScale;
    return vec4(roundEven(scaled * 256.0) * (1.0 / 255.0), 1.0);
}
