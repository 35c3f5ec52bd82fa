#version 150
// One blur pass as a fragment pass, for contexts without compute shaders: the kernel along
// texelStep, its ends clamped to the picture's edge.
in vec2 tc;
out vec4 fragColor;
uniform sampler2D source;
uniform vec2 texelStep;
const int kRadius = KERNEL_RADIUS;
const float kernel[kRadius] = float[kRadius](KERNEL_VALUES);
void main()
{
    vec3 sum = kernel[0] * texture(source, tc).rgb;
    for (int i = 1; i < kRadius; ++i)
        sum += kernel[i] * (texture(source, tc - texelStep * float(i)).rgb + texture(source, tc + texelStep * float(i)).rgb);
    fragColor = vec4(sum, 1.0);
}
