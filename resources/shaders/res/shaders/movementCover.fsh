#version 150
// The corners' point numbers, or the pixel's weights for them; alpha marks a covered pixel.
flat in vec3 corners;
in vec3 weights;
out vec4 fragColor;
uniform bool cornersPart;
void main()
{
    fragColor = vec4(cornersPart ? corners : weights, 1.0);
}
