#version 150
// Every mesh point moved at once, one texel a point: the pass a movement whose code has
// variables runs each frame in place of drawing its mesh's many small triangles.
out vec4 fragColor;
uniform sampler2D points; // each point's place in z and w, one texel a point
uniform int firstRow; // where the effect's rows begin in the picture drawn
MOVEMENT_CODE
void main()
{
    fragColor = movedSources(texelFetch(points, ivec2(gl_FragCoord.xy) - ivec2(0, firstRow), 0).zw);
}
