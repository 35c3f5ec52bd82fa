#version 150
// Maps one channel of each pixel through a 256-entry gradient and blends the result with it.
in vec2 tc;
out vec4 fragColor;
uniform sampler2D tex;
COLOR_MAP_CODE
RECOLOUR_READ
void main()
{
    fragColor = recoloured(incoming(tc));
}
