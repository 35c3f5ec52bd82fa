#version 150
in vec2 tc;
out vec4 fragColor;
uniform sampler2D tex;
INVERT_CODE
RECOLOUR_READ
void main()
{
    fragColor = recoloured(incoming(tc));
}
