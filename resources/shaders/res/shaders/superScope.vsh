#version 150
// A scope point from its vertex number; the preset's point code is spliced in.
UNIFORMS
uniform int colorPos;
uniform int colors[NUM_COLORS];
uniform int pointsCount;
uniform bool drawLines;
uniform bool initState;
uniform float sizeInPixels;
uniform int randSeed;
uniform sampler2D tex;
out vec4 pointColor;

vec3 unpack(int c) { return vec3(float((c >> 16) & 255), float((c >> 8) & 255), float(c & 255)) / 255.0; }

float getosc(float band, float width, float channel)
{
    float v = channel == 1.0 ? 0.625 : channel == 2.0 ? 0.875 : 0.75;
    float h = abs(width) / 2.0;
    int s = int(clamp(band - h, 0.0, 1.0) * 576.0);
    int e = int(clamp(band + h, 0.0, 1.0) * 576.0);
    if (e < s + 4)
        return texture(tex, vec2(float((s + e) / 2) / 576.0, v)).r;
    float sum = 0.0;
    for (int k = s; k < e; k += 2)
        sum += texture(tex, vec2(float(k) / 576.0, v)).r;
    return sum / float((e - s) / 2);
}

float bnot(float v) { return v == 0.0 ? 1.0 : 0.0; }

void main()
{
    vec3 c = vec3(0.0);
    if (!initState) {
        int p = colorPos / 64;
        float f = float(colorPos % 64) / 64.0;
        int q = p + 1 >= NUM_COLORS ? 0 : p + 1;
        c = mix(unpack(colors[min(p, NUM_COLORS - 1)]), unpack(colors[q]), f);
    }
    int id = gl_VertexID;
    if (drawLines)
        id = min(max(id - 1, 0), pointsCount - 1);
    float i = pointsCount > 1 ? float(id) / float(pointsCount - 1) : 0.0;
    float red = c.r, green = c.g, blue = c.b;
    float x = 0.0, y = 0.0;
    float skip = 0.0, linesize = 0.0;
    SHADER_CODE
    gl_Position = vec4(x, -y, 0.5, 1.0);
    gl_PointSize = sizeInPixels;
    pointColor = vec4(red, green, blue, 1.0);
}
