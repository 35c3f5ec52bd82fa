#version 150
// One triangle over the whole viewport; no vertex attributes.
out vec2 tc;
void main()
{
    int n = gl_VertexID;
    tc = vec2(float((2 * n) & 2), float(n & 2));
    gl_Position = vec4(tc * 2.0 - 1.0, 0.5, 1.0);
}
