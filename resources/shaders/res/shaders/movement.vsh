#version 150
// Moves the picture over the radial mesh: the preset's code changes each vertex's polar
// (d, r) or rectangular (x, y) coordinates, which then name where it takes its colour from.
// The mesh itself stays where it is.
in vec2 posAttr;
in vec2 colAttr;
out vec2 source0;
out vec2 source1;
MOVEMENT_CODE
void main()
{
    vec4 sources = movedSources(colAttr);
    source0 = sources.xy;
    source1 = sources.zw;
    gl_Position = vec4(posAttr, 0.0, 1.0);
}
