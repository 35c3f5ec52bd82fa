// The preset's code moving one mesh point, shared by the mesh's vertex stage and the pass
// that moves every mesh point at once: the point's polar (d, r) or rectangular (x, y)
// coordinates, changed by the code, name where it takes its colour from (first source in
// x and y, second in z and w). `at` is the point's place on the picture, 0..1, y down.
uniform bool rectangularCoords;
uniform bool dynamic;
UNIFORMS
vec4 movedSources(vec2 at)
{
    const float pi = 3.14159265;
    float x = at.x * 2.0 - 1.0;
    float y = at.y * 2.0 - 1.0; // grows downward
    float d = length(vec2(0.8 * x, 0.6 * y));
    float r = atan(0.6 * y, 0.8 * x) + pi / 2.0;
    float alpha = 0.5;
    SHADER_CODE
    float q = r - pi / 2.0;
    vec2 polar = vec2(d * cos(q) * 0.625 + 0.5, 0.5 - d * sin(q) * (0.5 / 0.6));
    vec2 rectangular = vec2(0.5 * x + 0.5, 0.5 - 0.5 * y);
    return vec4(rectangularCoords ? rectangular : polar, dynamic ? polar : rectangular);
}
