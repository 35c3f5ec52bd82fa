// The detailed waveform: envelope from the waveform texture, colour from the band image,
// or from the stem images while stems are muted; the overview where nothing is computed.
uniform sampler2D texture;
uniform sampler2D textureFFT;
uniform sampler2D textureVocals;
uniform sampler2D fftVocals;
uniform sampler2D textureOthers;
uniform sampler2D fftOthers;
uniform sampler2D textureBass;
uniform sampler2D fftBass;
uniform sampler2D textureDrums;
uniform sampler2D fftDrums;
uniform sampler2D textureBlur;
uniform mediump vec4 stemsModes;
uniform highp vec2 resolution;
uniform highp float textureSize;
uniform mediump mat4 colorMatrix;
uniform highp float chunkStart;
uniform highp float chunkLength;
uniform highp float pixelSize;
uniform bool light;
uniform mediump float red2blue;
uniform mediump float green2blue;
uniform mediump float gain;
varying highp vec4 texc;

bool isEmpty(vec4 t)
{
    return t.r <= 0.0 && t.g <= 0.0 && t.b <= 0.0 && t.a <= 0.0;
}

float upperOf(vec4 t)
{
    return (t.r + 256.0 * t.g) / 256.0;
}

float lowerOf(vec4 t)
{
    return (t.b + 256.0 * t.a) / 256.0;
}

void main()
{
    highp float ph = 1.0 / resolution.y;
    highp float s = floor(texc.s / pixelSize) * pixelSize;
    highp float m = 1.0 / textureSize;
    highp vec2 at = vec2(mod(s, m) / m, floor(s / m) * m + m / 2.0);
    // Columns before or after the chunk hold nothing (the textures do not wrap around).
    bool inChunk = s >= 0.0 && s < 1.0;
    vec4 none4 = vec4(0.0);
    vec4 wave = inChunk ? texture2D(texture, at) : none4;
    vec4 band = inChunk ? texture2D(textureFFT, at) : none4;
    vec4 base = isEmpty(wave) ? vec4(0.0) : vec4(0.5);
    vec4 stems = base;
    vec4 colour = vec4(1.0, 0.0, 0.0, 1.0);
    vec4 w = stemsModes;
    bool allOff = w.x == 0.0 && w.y == 0.0 && w.z == 0.0 && w.w == 0.0;
    bool allOn = w.x == 1.0 && w.y == 1.0 && w.z == 1.0 && w.w == 1.0;
    if (allOn) {
        stems = wave;
        colour = band;
    } else if (!allOff) {
        float total = w.x + w.y + w.z + w.w;
        vec4 d0 = inChunk ? texture2D(textureVocals, at) : none4;
        vec4 d1 = inChunk ? texture2D(textureOthers, at) : none4;
        vec4 d2 = inChunk ? texture2D(textureBass, at) : none4;
        vec4 d3 = inChunk ? texture2D(textureDrums, at) : none4;
        vec4 ww = w;
        if (isEmpty(d0)) { d0 = base; ww.x = 0.0; }
        if (isEmpty(d1)) { d1 = base; ww.y = 0.0; }
        if (isEmpty(d2)) { d2 = base; ww.z = 0.0; }
        if (isEmpty(d3)) { d3 = base; ww.w = 0.0; }
        stems = base + ww.x * (d0 - base) + ww.y * (d1 - base) + ww.z * (d2 - base) + ww.w * (d3 - base);
        vec4 spread = vec4(upperOf(d0) - lowerOf(d0), upperOf(d1) - lowerOf(d1), upperOf(d2) - lowerOf(d2),
            upperOf(d3) - lowerOf(d3)) * ww;
        float c = spread.x + spread.y + spread.z + spread.w;
        if (c >= 0.001) {
            vec4 b0 = inChunk ? texture2D(fftVocals, at) : none4;
            vec4 b1 = inChunk ? texture2D(fftOthers, at) : none4;
            vec4 b2 = inChunk ? texture2D(fftBass, at) : none4;
            vec4 b3 = inChunk ? texture2D(fftDrums, at) : none4;
            vec4 mixed = (spread.x * b0 + spread.y * b1 + spread.z * b2 + spread.w * b3) / c;
            colour = band * total / 4.0 + (4.0 - total) / 4.0 * mixed;
        }
    }
    float maxWave = (upperOf(wave) - 0.5) * gain + 0.5;
    float minWave = (lowerOf(wave) - 0.5) * gain + 0.5;
    float maxStems = (upperOf(stems) - 0.5) * gain + 0.5;
    float minStems = (lowerOf(stems) - 0.5) * gain + 0.5;
    float active = (w.x != 0.0 ? 1.0 : 0.0) + (w.y != 0.0 ? 1.0 : 0.0) + (w.z != 0.0 ? 1.0 : 0.0)
        + (w.w != 0.0 ? 1.0 : 0.0);
    if (active >= 2.0) {
        maxStems = min(maxStems, maxWave);
        minStems = max(minStems, minWave);
    }
    if (maxWave - minWave < ph) {
        float grow = (ph - (maxWave - minWave)) / 2.0;
        maxWave += grow;
        minWave -= grow;
    }
    if (maxStems - minStems < ph) {
        float grow = (ph - (maxStems - minStems)) / 2.0;
        maxStems += grow;
        minStems -= grow;
    }
    highp float t = texc.t;
    vec4 background = light ? vec4(1.0, 1.0, 1.0, 0.0) : vec4(0.0);
    if (colour.a > 0.0 && t >= minStems && t <= maxStems) {
        float sum = colour.r + colour.g + colour.b;
        float b = sum > 0.5 ? 1.0 / colour.a : (1.0 / colour.a) * (0.5 + sum);
        vec4 result = vec4(colour.rgb * b, 1.0);
        if (sum > 0.5) {
            float red = (colour.r - 0.25) * 2.0 * (1.0 - red2blue) + red2blue;
            float green = (colour.g - 0.25) * 2.0 * (1.0 - green2blue) + green2blue;
            if (colour.a < 0.25)
                result = vec4(colour.r * red2blue * b, colour.g * green2blue * b, sum * b, 1.0);
            else if (colour.r >= 0.25 && colour.r < 0.75)
                result = vec4(colour.r * (0.5 + red / 2.0) * b, colour.g * (green + 0.5 - red / 2.0) * b,
                    (colour.b + colour.g * (1.0 - green)) * b, 1.0);
        }
        gl_FragColor = result * colorMatrix;
    } else if (colour.a > 0.0 && t >= minWave && t <= maxWave) {
        gl_FragColor = vec4(0.125, 0.125, 0.125, 1.0);
    } else if (colour.a > 0.0 && t >= minWave - ph && t <= maxWave + ph) {
        gl_FragColor = vec4(0.125, 0.125, 0.125, 1.0) * colorMatrix;
    } else if (colour.a <= 0.0) {
        highp float p = s * chunkLength + chunkStart;
        if (p >= 0.0 && p <= 1.0)
            gl_FragColor = texture2D(textureBlur, vec2(p, t)) * colorMatrix;
        else
            gl_FragColor = background;
    } else {
        gl_FragColor = background;
    }
}
