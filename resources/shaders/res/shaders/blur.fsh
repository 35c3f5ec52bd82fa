// A 3 × 3 Gaussian (sigma 0.7) over the waveform buffer; the result is opaque.
uniform sampler2D texture;
uniform highp vec2 resolution;
varying highp vec4 texc;

void main()
{
    float k0 = 0.39894 * exp(-0.5 / 0.49) / 0.7;
    float k1 = 0.39894 / 0.7;
    float z = k0 + k1 + k0;
    vec3 sum = vec3(0.0);
    for (int i = -1; i <= 1; ++i) {
        for (int j = -1; j <= 1; ++j) {
            float ki = i == 0 ? k1 : k0;
            float kj = j == 0 ? k1 : k0;
            vec2 at = (texc.st * resolution + vec2(float(i), float(j))) / resolution;
            sum += ki * kj * texture2D(texture, at).rgb;
        }
    }
    gl_FragColor = vec4(sum / (z * z), 1.0);
}
