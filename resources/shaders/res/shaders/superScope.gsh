#version 150
// A dot: a screen-aligned square around the point, sizeInPixels across.
layout(points) in;
layout(triangle_strip, max_vertices = 4) out;
in vec4 pointColor[];
out vec4 dotColor;
out vec2 corner;
uniform float sizeInPixels;
uniform vec2 avsRenderSize;
uniform bool avsPixelParticles;

void main()
{
    vec4 centre = gl_in[0].gl_Position;
    vec2 extent = (avsPixelParticles ? vec2(1.0) : vec2(sizeInPixels)) / avsRenderSize * centre.w;
    for (int k = 0; k < 4; ++k) {
        corner = vec2(k % 2 == 0 ? -1.0 : 1.0, k < 2 ? -1.0 : 1.0);
        gl_Position = centre + vec4(corner * extent, 0.0, 0.0);
        dotColor = pointColor[0];
        EmitVertex();
    }
    EndPrimitive();
}
