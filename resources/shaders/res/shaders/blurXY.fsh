#version 150
// Blends the incoming picture (source) with a kept one (dest) by a blend code.
in vec2 tc;
out vec4 fragColor;
uniform sampler2D source;
uniform sampler2D dest;
BLEND_CODE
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
STORED_CODE
vec4 incoming(vec2 p)
{
    return stored(recoloured(texture(source, p)));
}
#else
vec4 incoming(vec2 p)
{
    return texture(source, p);
}
#endif
void main()
{
    fragColor = blended(incoming(tc), texture(dest, tc), ivec2(gl_FragCoord.xy));
}
