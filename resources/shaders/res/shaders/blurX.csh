#version 430
// One row of the picture blurred across: each group caches GROUP_SIZE pixels of its row and
// writes the (GROUP_SIZE + 2 - 2 * KERNEL_RADIUS) of them whose whole kernel it holds.
// WARP_SIZE x WARPS_PER_GROUP invocations make a group.
layout(local_size_x = GROUP_SIZE, local_size_y = 1) in;
layout(binding = 0) uniform sampler2D source;
layout(rgba32f, binding = 1) writeonly uniform image2D result;
const int kRadius = KERNEL_RADIUS;
const float kernel[kRadius] = float[kRadius](KERNEL_VALUES);
shared vec3 cache[GROUP_SIZE];
void main()
{
    ivec2 size = textureSize(source, 0);
    int writes = GROUP_SIZE + 2 - 2 * kRadius;
    int t = int(gl_LocalInvocationID.x);
    int group = int(gl_WorkGroupID.x);
    int row = int(gl_WorkGroupID.y);
    int start = group * writes;
    cache[t] = texelFetch(source, ivec2(min(start + t, size.x - 1), row), 0).rgb;
    barrier();
    int column = start + t;
    if (column >= size.x || t > GROUP_SIZE - kRadius || (group > 0 && t < kRadius - 1))
        return;
    vec3 sum = kernel[0] * cache[t];
    for (int i = 1; i < kRadius; ++i)
        sum += kernel[i] * (cache[max(t - i, 0)] + cache[min(t + i, GROUP_SIZE - 1)]);
    imageStore(result, ivec2(column, row), vec4(sum, 1.0));
}
