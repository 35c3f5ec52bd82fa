#version 150
// A soft dot: coverage falls off with the distance from the centre.
in vec4 pointColor;
out vec4 fragColor;
uniform float alphaCutoffThreshold;
void main()
{
    vec2 p = gl_PointCoord * 2.0 - 1.0;
    float alpha = exp(-4.0 * dot(p, p));
    if (alpha < alphaCutoffThreshold)
        discard;
    fragColor = vec4(pointColor.rgb, alpha);
}
