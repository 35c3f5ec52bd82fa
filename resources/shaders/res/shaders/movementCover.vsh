#version 150
// The mesh's triangles as they cover the picture: which points each pixel lies between, and
// its weights for them, drawn once per size.
in vec2 posAttr;
flat out int point;
void main()
{
    point = gl_VertexID;
    gl_Position = vec4(posAttr, 0.0, 1.0);
}
