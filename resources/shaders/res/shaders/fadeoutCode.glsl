// Fade-out's recolouring: each channel steps towards the target by the fade length and stops on it.
uniform float fadelen;
uniform vec3 color;
vec4 recoloured(vec4 d)
{
    vec3 c = d.rgb;
    vec3 above = vec3(greaterThan(c, color + fadelen));
    vec3 below = vec3(lessThan(c, color - fadelen));
    vec3 r = (c - fadelen) * above + (c + fadelen) * below + color * (1.0 - above - below);
    return vec4(r, 1.0);
}
