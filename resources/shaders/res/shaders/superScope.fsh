#version 150
// A soft dot: coverage falls off with the distance from the centre.
in vec4 dotColor;
in vec2 corner;
out vec4 fragColor;
uniform float alphaCutoffThreshold;
uniform float smoothAlphaRange;
uniform float zeroAlphaDiscard;
uniform bool avsPixelParticles;
uniform bool lineModeAllowAlpha;

void main()
{
    if (avsPixelParticles) {
        fragColor = vec4(dotColor.rgb, 1.0);
        return;
    }
    float alpha = exp(-4.0 * dot(corner, corner));
    if (lineModeAllowAlpha) {
        alpha = smoothstep(alphaCutoffThreshold - smoothAlphaRange, alphaCutoffThreshold + smoothAlphaRange, alpha);
        if (alpha < zeroAlphaDiscard)
            discard;
        fragColor = vec4(dotColor.rgb * alpha, alpha);
        return;
    }
    if (alpha < alphaCutoffThreshold)
        discard;
    fragColor = vec4(dotColor.rgb, alpha);
}
