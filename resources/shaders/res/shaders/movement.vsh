#version 150
// Moves the picture over the radial mesh: the preset's code changes each vertex's polar
// (d, r) or rectangular (x, y) coordinates, which then name where it takes its colour from.
// The mesh itself stays where it is.
in vec2 posAttr;
in vec2 colAttr;
out vec2 source0;
out vec2 source1;
uniform bool rectangularCoords;
uniform bool dynamic;
UNIFORMS
void main()
{
    const float pi = 3.14159265;
    float x = colAttr.x * 2.0 - 1.0;
    float y = colAttr.y * 2.0 - 1.0; // grows downward
    float d = length(vec2(0.8 * x, 0.6 * y));
    float r = atan(0.6 * y, 0.8 * x) + pi / 2.0;
    float alpha = 0.5;
    SHADER_CODE
    float q = r - pi / 2.0;
    vec2 polar = vec2(d * cos(q) * 0.625 + 0.5, 0.5 - d * sin(q) * (0.5 / 0.6));
    vec2 rectangular = vec2(0.5 * x + 0.5, 0.5 - 0.5 * y);
    source0 = rectangularCoords ? rectangular : polar;
    source1 = dynamic ? polar : rectangular;
    gl_Position = vec4(posAttr, 0.0, 1.0);
}
