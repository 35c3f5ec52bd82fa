// Invert's recolouring: each channel turned over, or left, by the flag.
uniform bool invert;
vec4 recoloured(vec4 c)
{
    return vec4(invert ? 1.0 - c.rgb : c.rgb, 1.0);
}
