#version 150
in vec2 tc;
out vec4 fragColor;
uniform sampler2D tex;
FADEOUT_CODE
void main()
{
    fragColor = recoloured(texture(tex, tc));
}
