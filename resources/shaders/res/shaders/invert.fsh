#version 150
in vec2 tc;
out vec4 fragColor;
uniform sampler2D tex;
uniform bool invert;
void main()
{
    vec4 c = texture(tex, tc);
    fragColor = vec4(invert ? 1.0 - c.rgb : c.rgb, 1.0);
}
