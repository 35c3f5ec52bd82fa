#version 150
// Coverage of a polyline segment by the distance from it: 1 on it, 1/64 at sizeInPixels.
in vec4 lineColor;
flat in vec2 segmentStart;
flat in vec2 segmentEnd;
in vec2 position;
out vec4 fragColor;
uniform float sizeInPixels;
uniform float alphaCutoffThreshold;
uniform float smoothAlphaRange;
uniform float zeroAlphaDiscard;
uniform bool lineModeAllowAlpha;

void main()
{
    vec2 d = segmentEnd - segmentStart;
    float length2 = dot(d, d);
    vec2 offset = position - segmentStart;
    if (length2 >= 1e-4)
        offset -= d * clamp(dot(offset, d) / length2, 0.0, 1.0);
    float distance2 = dot(offset, offset);
    float size2 = sizeInPixels * sizeInPixels;
    if (!(distance2 < size2))
        discard;
    float alpha = exp(-4.158883083 * distance2 / size2);
    if (lineModeAllowAlpha) {
        alpha = smoothstep(alphaCutoffThreshold - smoothAlphaRange, alphaCutoffThreshold + smoothAlphaRange, alpha);
        if (alpha < zeroAlphaDiscard)
            discard;
        fragColor = vec4(lineColor.rgb * alpha, alpha);
        return;
    }
    if (alpha < alphaCutoffThreshold)
        discard;
    fragColor = vec4(lineColor.rgb, alpha);
}
