#version 430
// The picture blurred across and, on its own, down, the two added and clamped (alpha 1), in
// one pass: each invocation reads its pixel's row and column kernels straight from the
// texture (a position past an edge takes the edge pixel) and stores the sum, so neither
// blurred picture is kept and no combining pass follows. Stored straight into the effect's
// picture, or, where a render mode blends it in, into a float one that pass draws.
layout(local_size_x = GROUP_WIDTH, local_size_y = GROUP_HEIGHT) in;
layout(binding = 0) uniform sampler2D source;
layout(RESULT_FORMAT, binding = 1) writeonly uniform image2D result;
const int kRadius = KERNEL_RADIUS;
const float kernel[kRadius] = float[kRadius](KERNEL_VALUES);
ivec2 size;
vec3 across(ivec2 p, int k)
{
    return texelFetch(source, ivec2(clamp(p.x + k, 0, size.x - 1), p.y), 0).rgb;
}
vec3 down(ivec2 p, int k)
{
    return texelFetch(source, ivec2(p.x, clamp(p.y + k, 0, size.y - 1)), 0).rgb;
}
void main()
{
    size = textureSize(source, 0);
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (p.x >= size.x || p.y >= size.y)
        return;
    vec3 x = kernel[0] * across(p, 0);
    for (int i = 1; i < kRadius; ++i)
        x += kernel[i] * (across(p, -i) + across(p, i));
    vec3 y = kernel[0] * down(p, 0);
    for (int i = 1; i < kRadius; ++i)
        y += kernel[i] * (down(p, -i) + down(p, i));
    imageStore(result, p, vec4(clamp(x + y, 0.0, 1.0), 1.0));
}
