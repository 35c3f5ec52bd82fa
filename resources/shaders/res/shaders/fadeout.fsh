#version 150
in vec2 tc;
out vec4 fragColor;
uniform sampler2D tex;
uniform float fadelen;
uniform vec3 color;
// Each channel steps towards the target by the fade length and stops on it.
void main()
{
    vec3 c = texture(tex, tc).rgb;
    vec3 above = vec3(greaterThan(c, color + fadelen));
    vec3 below = vec3(lessThan(c, color - fadelen));
    vec3 r = (c - fadelen) * above + (c + fadelen) * below + color * (1.0 - above - below);
    fragColor = vec4(r, 1.0);
}
