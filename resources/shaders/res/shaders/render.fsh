#version 150
// The final mix of the two visual decks.
in vec2 tc;
out vec4 fragColor;
uniform sampler2D leftTexture;
uniform sampler2D rightTexture;
uniform float crossfader;
uniform float leftVolume;
uniform float rightVolume;
uniform bool fxaaEnabled;
// Both decks show one picture: it is read once.
uniform bool samePicture;
uniform vec2 avsRenderSize;
FXAA_FILTER
void main()
{
    vec2 texel = 1.0 / avsRenderSize;
    vec4 l = vec4(fxaaEnabled ? fxaa(leftTexture, tc, texel) : texture(leftTexture, tc).rgb, 1.0);
    vec4 r = samePicture ? l : vec4(fxaaEnabled ? fxaa(rightTexture, tc, texel) : texture(rightTexture, tc).rgb, 1.0);
    fragColor = l * (1.0 - crossfader) * leftVolume + r * crossfader * rightVolume;
}
