#version 430
// One row of the picture blurred across: each group covers GROUP_SIZE pixels of its row and
// writes the (GROUP_SIZE + 2 - 2 * KERNEL_RADIUS) of them whose whole kernel it holds.
// WARP_SIZE x WARPS_PER_GROUP invocations make a group. Each invocation reads its kernel's
// pixels straight from the texture, as the group's window of the row (a position past the
// window's ends takes its end pixel): no shared cache and no barrier, which a software
// rasteriser runs far faster, with the same sums.
layout(local_size_x = GROUP_SIZE, local_size_y = 1) in;
layout(binding = 0) uniform sampler2D source;
layout(rgba32f, binding = 1) writeonly uniform image2D result;
const int kRadius = KERNEL_RADIUS;
const float kernel[kRadius] = float[kRadius](KERNEL_VALUES);
ivec2 size;
int start;
int row;
vec3 cached(int k)
{
    return texelFetch(source, ivec2(min(start + clamp(k, 0, GROUP_SIZE - 1), size.x - 1), row), 0).rgb;
}
void main()
{
    size = textureSize(source, 0);
    int writes = GROUP_SIZE + 2 - 2 * kRadius;
    int t = int(gl_LocalInvocationID.x);
    int group = int(gl_WorkGroupID.x);
    row = int(gl_WorkGroupID.y);
    start = group * writes;
    int column = start + t;
    if (column >= size.x || t > GROUP_SIZE - kRadius || (group > 0 && t < kRadius - 1))
        return;
    vec3 sum = kernel[0] * cached(t);
    for (int i = 1; i < kRadius; ++i)
        sum += kernel[i] * (cached(t - i) + cached(t + i));
    imageStore(result, ivec2(column, row), vec4(sum, 1.0));
}
