#version 150
layout(triangles) in;
layout(triangle_strip, max_vertices = 3) out;
flat in int point[];
flat out vec3 corners;
out vec3 weights;
void main()
{
    for (int k = 0; k < 3; ++k) {
        gl_Position = gl_in[k].gl_Position;
        corners = vec3(point[0], point[1], point[2]);
        weights = vec3(k == 0, k == 1, k == 2);
        EmitVertex();
    }
    EndPrimitive();
}
