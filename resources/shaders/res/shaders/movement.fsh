#version 150
// Moves the picture: the preset's code changes each point's polar (d, r) or rectangular
// (x, y) coordinates, which then name where the point takes its colour from.
in vec2 tc;
out vec4 fragColor;
uniform sampler2D tex;
uniform bool rectangularCoords;
uniform bool fxaaEnabled;
uniform vec2 avsRenderSize;
UNIFORMS
FXAA_FILTER
void main()
{
    const float pi = 3.14159265;
    float x = tc.x * 2.0 - 1.0;
    float y = 1.0 - tc.y * 2.0; // grows downward
    float d = length(vec2(0.8 * x, 0.6 * y));
    float r = atan(0.6 * y, 0.8 * x) + pi / 2.0;
    float alpha = 0.5;
    SHADER_CODE
    vec2 source;
    if (rectangularCoords) {
        source = vec2(0.5 * x + 0.5, 0.5 + 0.5 * y);
    } else {
        float q = r - pi / 2.0;
        source = vec2(d * cos(q) * 0.625 + 0.5, 0.5 + d * sin(q) * (0.5 / 0.6));
    }
    fragColor = vec4(fxaaEnabled ? fxaa(tex, source, 1.0 / avsRenderSize) : texture(tex, source).rgb, 0.99);
}
