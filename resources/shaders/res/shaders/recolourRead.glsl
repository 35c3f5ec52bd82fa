// The recolouring's picture as it stands, or, with READ_THROUGH_BLEND, the blend of its two
// pictures (tex incoming, dest kept) as the blend's own opaque 8-bit picture would hold it,
// so the blend needs no pass of its own.
#if defined(READ_THROUGH_BLEND)
uniform sampler2D dest;
BLEND_CODE
STORED_CODE
vec4 incoming(vec2 p)
{
    return stored(blended(texture(tex, p), texture(dest, p), ivec2(gl_FragCoord.xy)));
}
#else
vec4 incoming(vec2 p)
{
    return texture(tex, p);
}
#endif
