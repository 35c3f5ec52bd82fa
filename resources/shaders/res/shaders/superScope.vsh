#version 150
// A scope point from its vertex number; the preset's point code is spliced in. The geometry
// stage turns the points into dots or a polyline.
UNIFORMS
uniform int colorPos;
uniform int colors[NUM_COLORS];
uniform int pointsCount;
uniform bool drawLines;
uniform bool initState;
uniform float sampleV;
uniform int randSeed;
uniform sampler2D tex;
out vec4 pointColor;

vec3 unpack(int c) { return vec3(float((c >> 16) & 255), float((c >> 8) & 255), float(c & 255)) / 255.0; }

// The two waveform rows of the audio block: channel 1, channel 2, or (between them, with
// linear filtering) their average.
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

// A hash of the vertex number and the frame's seed; each call in one vertex moves on.
float scopeRandStep = 0.0;
float rand(float seed)
{
    scopeRandStep = fract(scopeRandStep + 0.1);
    float v = float(gl_VertexID);
    vec2 p = vec2(v, v);
    float k = seed + scopeRandStep;
    return fract(tan(distance(p * 1.61803398874989484820459, p) * k * float(randSeed)) * v) * k;
}

float bnot(float v) { return v == 0.0 ? 1.0 : 0.0; }

void main()
{
    // Names of our own carry a prefix: the point code declares its variables beside them.
    vec3 scopeColour = unpack(colors[0]);
    if (!initState) {
        int scopeFrom = min(colorPos / 64, NUM_COLORS - 1);
        int scopeTo = scopeFrom + 1 >= NUM_COLORS ? 0 : scopeFrom + 1;
        scopeColour = mix(unpack(colors[scopeFrom]), unpack(colors[scopeTo]), float(colorPos % 64) / 64.0);
    }
    // A polyline repeats its first and last point as the neighbours of its end segments.
    int scopePoint = gl_VertexID;
    if (drawLines)
        scopePoint = min(max(scopePoint - 1, 0), pointsCount - 1);
    // One point alone sits at the start.
    float i = pointsCount > 1 ? float(scopePoint) / float(pointsCount - 1) : 0.0;
    float red = scopeColour.r, green = scopeColour.g, blue = scopeColour.b;
    float x = 0.0, y = 0.0;
    float skip = 0.0, linesize = 0.0;
    SHADER_CODE
    gl_Position = vec4(x, -y, 0.5, 1.0);
    pointColor = vec4(red, green, blue, 1.0);
}
